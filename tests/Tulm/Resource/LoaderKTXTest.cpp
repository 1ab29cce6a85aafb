// KTX environments made by cmgen: the texture and its harmonics load; short, zero and missing harmonics and
// damaged containers behave as the loader promises.
#include "SharedContext.h"
#include "TextureFixtures.h"

#include "Tulm/Resource/LoaderKTX.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Each test gets a newly made environment, and the file read into memory serves as the intact base
// that the tests below alter in copies.
class LoaderKTX : public ::testing::Test {
protected:
    // Skipping or failing an ASSERT in SetUp keeps gtest from running the test body, so the tests
    // may rely on a non-empty deploy path and a non-empty ibl without checking again.
    void SetUp() override {
        deploy = texfix::cmgenEnvironment(folder.path().string());
        if (deploy.empty()) {
            GTEST_SKIP() << "cmgen (libfilament-tools) is not installed";
        }
        ibl = texfix::read(deploy + "/env_ibl.ktx");
        ASSERT_FALSE(ibl.empty());
    }

    ScratchFolder folder;
    std::string deploy;
    std::vector<uint8_t> ibl;
    Tulm::LoaderKTX loader{sharedContext()};
};

TEST_F(LoaderKTX, CmgenEnvironmentLoadsWithItsHarmonics) {
    std::unique_ptr<Tulm::Resource> r(loader.load(deploy + "/env_ibl.ktx", nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type(), Tulm::Resource::TEXTURE);
    ASSERT_NE(r->texture(), nullptr);
    EXPECT_EQ(r->texture()->getTarget(), filament::Texture::Sampler::SAMPLER_CUBEMAP);
    EXPECT_EQ(r->texture()->getWidth(0), 16u);
    EXPECT_GT(r->texture()->getLevels(), 1u);

    // sh.txt is cmgen's own listing of the same coefficients.
    std::ifstream listing(deploy + "/sh.txt");
    std::stringstream text;
    text << listing.rdbuf();
    std::vector<float> expected;
    for (std::string line; std::getline(text, line);) {
        // Only the text after the first "(" is parsed. Each number is followed by a read of one
        // character, so "(1, 2, 3)" gives 1, 2 and 3: the commas and the ")" are swallowed, and
        // the next number read fails and ends the loop.
        const size_t open = line.find('(');
        if (open == std::string::npos) {
            continue;
        }
        std::istringstream numbers(line.substr(open + 1));
        float v;
        char comma;
        while (numbers >> v) {
            expected.push_back(v);
            numbers >> comma;
        }
    }
    ASSERT_EQ(expected.size(), 27u);
    // 27 floats of 4 bytes each make 108 bytes. The name is matched with its case, so "SH" has
    // size 0 here and a null answer further down.
    EXPECT_EQ(r->dataSize("sh"), 108u);
    EXPECT_EQ(r->dataSize("SH"), 0u);
    float sh[27] = {};
    // On success getData answers the very buffer it was given, so comparing with sh tests both the
    // result and the destination.
    ASSERT_EQ(r->getData("sh", sh), sh);
    for (int i = 0; i < 27; ++i) {
        // The tolerance is absolute for small values and relative above 1: an expected 0.2 may be
        // off by 1e-4, an expected 5 by 5e-4. The listing is decimal text, so exact equality would
        // ask too much.
        EXPECT_NEAR(sh[i], expected[size_t(i)], 1e-4f * std::max(1.0f, std::abs(expected[size_t(i)]))) << i;
    }
    EXPECT_EQ(r->getData("SH", sh), nullptr);

    std::unique_ptr<Tulm::Resource> sky(loader.load(deploy + "/env_skybox.ktx", nullptr));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->getData("sh", sh), nullptr) << "the sky box carries no harmonics";
}

TEST_F(LoaderKTX, HarmonicsAreReadUpToTheFirstTextThatIsNotANumber) {
    std::string twenty;
    // Gives "1.5 2.5 ... 20.5 ". The trailing space matters: it keeps "oops" apart from the last
    // number and lets two copies join into 40 separate numbers.
    for (int i = 1; i <= 20; ++i) {
        twenty += std::to_string(i) + ".5 ";
    }
    // Here count is how many leading values must come from the text; the places after it must read
    // as zero.
    struct Case {
        const char* name;
        std::string text;
        bool present;
        int count;
    };
    // The second row holds 27 readable numbers, yet counts as no harmonics because each equals
    // zero, the -0 included. The last row offers 40 numbers, of which 27 are kept.
    const Case cases[] = {
        {"twenty then text", twenty + "oops 1 2 3", true, 20},
        {"all zero", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -0", false, 0},
        {"empty", "", false, 0},
        {"more than 27", twenty + twenty, true, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = texfix::withHarmonics(ibl, c.text.c_str());
        std::unique_ptr<Tulm::Resource> r(loader.load(bytes.data(), bytes.size(), nullptr));
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->texture(), nullptr);
        float sh[27];
        // No case text contains -9, so it tells a place that was never written from one that was
        // filled with zero.
        std::fill(std::begin(sh), std::end(sh), -9.0f);
        const void* got = r->getData("sh", sh);
        EXPECT_EQ(got != nullptr, c.present);
        if (!got) {
            EXPECT_EQ(sh[0], -9.0f) << "nothing written";
            continue;
        }
        for (int i = 0; i < 27; ++i) {
            // Index 19 expects 20.5. Index 20 expects 1.5 in the 40-number case, where the text
            // starts over, but 0 in the case that stops after twenty. Halves are exact in a float,
            // so plain equality works.
            EXPECT_EQ(sh[i], i < c.count ? float(i % 20 + 1) + 0.5f : 0.0f) << i;
        }
    }
    // No entry at all: a texture with reflections only.
    const std::vector<uint8_t> bare = texfix::withHarmonics(ibl, nullptr);
    std::unique_ptr<Tulm::Resource> r(loader.load(bare.data(), bare.size(), nullptr));
    ASSERT_NE(r, nullptr);
    float sh[27];
    EXPECT_EQ(r->getData("sh", sh), nullptr);
}

TEST_F(LoaderKTX, DamagedContainersLoadAsNothing) {
    // Overwrites four bytes of a fresh copy in the machine's own byte order. The base stays
    // intact, so each case carries one kind of damage; the offset must leave four bytes before the
    // end.
    auto edited = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = ibl;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The fixed offsets lie in the 64-byte KTX header. The first image size follows the key-value
    // block, whose length is the word at 60: with a block of 100 bytes it would sit at 164.
    // Cutting the file to 40 bytes ends it inside the header.
    std::vector<Case> cases = {
        {"truncated header", std::vector<uint8_t>(ibl.begin(), ibl.begin() + 40)},
        {"truncated images", std::vector<uint8_t>(ibl.begin(), ibl.end() - 10)},
        {"wrong identifier", edited(0, 0x12345678)},
        {"other byte order", edited(12, 0x01020304)},
        {"key-value block past the end", edited(60, 0x7FFFFFF0)},
        {"level count past the images", edited(56, 12)},
        {"three faces", edited(52, 3)},
        {"image size past the end", edited(64 + texfix::word(ibl, 60), 0xFFFFFF00)},
        {"image smaller than its level", edited(64 + texfix::word(ibl, 60), 4)},
        {"unknown pixel type", edited(16, 0x9999)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Tulm::Resource> r(loader.load(c.bytes.data(), c.bytes.size(), nullptr));
        EXPECT_EQ(r, nullptr);
    }
    EXPECT_EQ(loader.load(nullptr, 100, nullptr), nullptr);
    EXPECT_EQ(loader.load((folder / "missing.ktx").string(), nullptr), nullptr);
}

TEST_F(LoaderKTX, AReleasedTextureOutlivesItsResource) {
    filament::Texture* texture = nullptr;
    {
        std::unique_ptr<Tulm::Resource> r(loader.load(ibl.data(), ibl.size(), nullptr));
        ASSERT_NE(r, nullptr);
        // The pointer has to be fetched before the release, because the resource answers null
        // afterwards and the test would have nothing left to destroy.
        texture = r->texture();
        r->releaseTexture();
        EXPECT_EQ(r->texture(), nullptr);
    }
    // Still the engine's: destroying it now succeeds exactly once.
    EXPECT_TRUE(sharedContext()->getEngine()->destroy(texture));
}

} // namespace
