// Texture functions under Xvfb: images uploaded by the image loader read back with their own bytes, a 16-bit
// file as its 8-bit version, and uploads hand their bytes back once the engine is done with them.
#include "SharedContext.h"
#include "TextureFixtures.h"

#include "Tulm/Resource/LoaderImage.h"
#include "Tulm/Resource/TextureFunctions.h"

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>
#include <filament/Texture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Gives each test its own context, swap chain and renderer, and takes them down again afterwards,
// so no texture or window state carries over from one test to the next.
class Texture : public ::testing::Test {
protected:
    void SetUp() override {
        context = new Tulm::Context(nullptr, 1);
        // GTEST_SKIP returns from SetUp at once, leaving chain and renderer null. TearDown still
        // runs after a skip, which is why it asks for the engine again before destroying anything.
        if (!context->getEngine()) {
            GTEST_SKIP() << "no OpenGL display";
        }
        installResourceServices(*context);
        filament::Engine& engine = *context->getEngine();
        chain = engine.createSwapChain(8, 8, filament::SwapChain::CONFIG_READABLE);
        renderer = engine.createRenderer();
        context->setCurrentWindowSlots(nullptr, chain, renderer, nullptr, nullptr);
    }
    void TearDown() override {
        if (context->getEngine()) {
            // The slots are cleared first so that the context never points at a destroyed chain or
            // renderer. The context goes last, because the engine is reached through it.
            context->setCurrentWindowSlots(nullptr, nullptr, nullptr, nullptr, nullptr);
            context->getEngine()->destroy(renderer);
            context->getEngine()->destroy(chain);
        }
        delete context;
    }

    // Returns the base level's bytes, four channels per pixel and last row first. The pixel buffer
    // belongs to the callback's caller, so its contents are copied out.
    std::vector<uint8_t> readBack(filament::Texture* texture) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(Tulm::readTexture(
            context, texture,
            [&](uint32_t, uint32_t, uint32_t channels, std::unique_ptr<uint8_t[]>& pixels, size_t size) {
                EXPECT_EQ(channels, 4u);
                out.assign(pixels.get(), pixels.get() + size);
            },
            true));
        // The callback holds `out` by reference, so pending engine work is finished before that
        // local goes out of scope.
        context->getEngine()->flushAndWait();
        return out;
    }

    Tulm::Context* context = nullptr;
    filament::SwapChain* chain = nullptr;
    filament::Renderer* renderer = nullptr;
};

// Packs two unrelated patterns into one sample, so that taking the wrong byte shows up. For x = 1,
// y = 2, c = 3 the high byte is 37 + 22 + 15 = 74 (0x4A) and the low byte is 91 + 3 = 94 (0x5E),
// giving 0x4A5E.
uint16_t sample(uint32_t x, uint32_t y, int c) {
    return uint16_t(((x * 37u + y * 11u + uint32_t(c) * 5u) & 0xFF) << 8 | ((x * 91u + uint32_t(c)) & 0xFF));
}

TEST_F(Texture, ASixteenBitImageReadsBackAsItsHighBytes) {
    Tulm::LoaderImage loader(context);
    const Tulm::ResourceLoader::Options linear;
    const std::vector<uint8_t> wide = texfix::png(8, 4, 6, 16, sample);
    const std::vector<uint8_t> narrow = texfix::png(8, 4, 6, 8, sample);
    std::unique_ptr<Tulm::Resource> a(loader.load(wide.data(), wide.size(), &linear));
    std::unique_ptr<Tulm::Resource> b(loader.load(narrow.data(), narrow.size(), &linear));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<uint8_t> pa = readBack(a->texture());
    const std::vector<uint8_t> pb = readBack(b->texture());
    ASSERT_EQ(pa.size(), 8u * 4u * 4u);
    EXPECT_EQ(pa, pb);
    // Comparing the two images alone would miss an error common to both, so each byte is also
    // checked against its source. For x = 2, y = 1, c = 3 the index is (8 + 2) * 4 + 3 = 43, and
    // the expected value is the high byte of sample(2, 2, 3), which is 111.
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The read-back starts at the image's last row.
                EXPECT_EQ(pa[(y * 8 + x) * 4 + uint32_t(c)], uint8_t(sample(x, 3 - y, c) >> 8)) << x << "," << y;
            }
        }
    }
}

TEST_F(Texture, UploadsHandTheirBytesBackAndMipmappedTexturesKeepTheirBase) {
    filament::Texture* texture = Tulm::createTexture2D(context, 16, 16, 4, 4, false);
    ASSERT_EQ(texture->getLevels(), 4u);
    // The upload takes over this block and the callback below frees it, so the test must not touch
    // its contents after the call.
    auto* bytes = static_cast<uint8_t*>(std::malloc(16 * 16 * 4));
    // Alpha is 255 and the other bytes count up modulo 256. A row is 64 bytes, so the pattern
    // repeats every four rows, while neighbouring rows differ enough to reveal a wrong row order.
    for (int i = 0; i < 16 * 16 * 4; ++i) {
        bytes[i] = uint8_t(i % 4 == 3 ? 255 : i);
    }
    // A second copy is needed for the later comparison, since the original is freed during the
    // upload.
    std::vector<uint8_t> copy(bytes, bytes + 16 * 16 * 4);
    int returned = 0;
    Tulm::uploadTexture(
        context, texture, bytes, copy.size(),
        [&](void* data, size_t size) {
            EXPECT_EQ(data, bytes);
            EXPECT_EQ(size, copy.size());
            ++returned;
            std::free(data);
        },
        true);
    // Checked with no flush in between: with the last argument true, the callback has run exactly
    // once by the time uploadTexture returns.
    EXPECT_EQ(returned, 1);
    // The base level survives the mipmap generation (rows arrive last row first).
    std::vector<uint8_t> flipped;
    // Builds the expected read-back by copying whole rows of 16 * 4 = 64 bytes, beginning with row
    // 15 at offset 960.
    for (int row = 15; row >= 0; --row) {
        flipped.insert(flipped.end(), copy.begin() + row * 64, copy.begin() + row * 64 + 64);
    }
    EXPECT_EQ(readBack(texture), flipped);
    context->getEngine()->destroy(texture);

    // Formats by channel count.
    struct Case {
        uint32_t channels;
        bool srgb;
        filament::Texture::InternalFormat format;
    };
    using F = filament::Texture::InternalFormat;
    // The sRGB flag changes the format for three and four channels only. One and two channels stay
    // linear, and a count outside 1 to 4, here 7, falls back to R8.
    const Case cases[] = {{1, true, F::R8}, {2, true, F::RG8}, {3, false, F::RGB8}, {3, true, F::SRGB8},
                          {4, false, F::RGBA8}, {4, true, F::SRGB8_A8}, {7, true, F::R8}};
    for (const Case& c : cases) {
        // Asking for 0 levels yields a texture with one level, as checked below.
        filament::Texture* t = Tulm::createTexture2D(context, 4, 4, c.channels, 0, c.srgb);
        EXPECT_EQ(t->getFormat(), c.format) << c.channels;
        EXPECT_EQ(t->getLevels(), 1u);
        context->getEngine()->destroy(t);
    }
    // A null texture is refused with false, so a caller can test the result instead of the
    // pointer.
    EXPECT_FALSE(Tulm::readTexture(context, nullptr, [](uint32_t, uint32_t, uint32_t, std::unique_ptr<uint8_t[]>&,
                                                        size_t) {}, false));
}

} // namespace
