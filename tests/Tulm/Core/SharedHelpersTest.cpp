// CRC-32, Base64, contained relative paths, the line-plane intersection and random colours.
#include "Tulm/Core/Base64.h"
#include "Tulm/Core/Color.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/MathUtils.h"
#include "Tulm/Core/RelativePath.h"
#include "Tulm/Core/StageStyle.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>

TEST(Crc32, CheckValueChainingAndEmptyInput) {
    const char* digits = "123456789";
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(Tulm::crc32(0, digits, 9), 0xCBF43926u);
    // The first argument is the checksum so far: the result for "12345" goes in, "6789" follows,
    // and the outcome equals that of one pass.
    EXPECT_EQ(Tulm::crc32(Tulm::crc32(0, digits, 5), digits + 5, 4), 0xCBF43926u);
    // No input leaves the running checksum as it was. A null pointer counts as no input, even with
    // a length of 10.
    EXPECT_EQ(Tulm::crc32(0x1234u, digits, 0), 0x1234u);
    EXPECT_EQ(Tulm::crc32(0x1234u, nullptr, 10), 0x1234u);
}

// Dots inside a name are harmless, as in "a..b"; only a whole ".." part climbs. "a/.." fails too,
// because it ends at the folder itself and not below it. The explicit length 3 keeps the embedded
// NUL, which would otherwise end the text at "a", a path that passes.
TEST(RelativePath, OnlyPathsBelowTheFolderPass) {
    const struct {
        std::string_view path;
        bool contained;
    } cases[] = {
        {"a.glb", true},
        {"models/tree 1.glb", true},
        {"./a/b", true},
        {"a..b/..c", true},
        {"\xc3\x84.glb", true},
        {"", false},
        {"/etc/passwd", false},
        {"..", false},
        {"../x.glb", false},
        {"a/../../x", false},
        {"a/..", false},
        {std::string_view("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tulm::isContainedRelativePath(c.path), c.contained) << c.path;
    }
}

TEST(Crc32, EqualsZlibOnRandomBuffersInRandomPieces) {
    std::mt19937 rng(42);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> buffer(rng() % 20000 + 1);
        for (auto& b : buffer) {
            b = static_cast<uint8_t>(rng());
        }
        const uLong expected = ::crc32(0L, buffer.data(), static_cast<uInt>(buffer.size()));
        uint32_t crc = 0;
        size_t offset = 0;
        while (offset < buffer.size()) {
            // Pieces are 0 to 36 bytes long. An empty one changes neither checksum nor offset, so
            // the loop simply draws again.
            const size_t piece = std::min<size_t>(buffer.size() - offset, rng() % 37);
            crc = Tulm::crc32(crc, buffer.data() + offset, piece);
            offset += piece;
        }
        ASSERT_EQ(crc, expected) << "round " << round;
    }
}

TEST(Base64, Rfc4648VectorsAndDecoding) {
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Tulm::Base64::encode(c.plain, strlen(c.plain)), c.encoded) << c.plain;
        auto decoded = Tulm::Base64::decode(c.encoded);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.plain) << c.encoded;
    }
    const uint8_t zero = 0;
    EXPECT_EQ(Tulm::Base64::encode(&zero, 1), "AA==");
    uint8_t sixteen[16] = {};
    // Sixteen bytes are five groups of three and one byte over: 5 * 4 characters, then two more
    // and "==", 24 in all.
    const std::string uuidText = Tulm::Base64::encode(sixteen, 16);
    EXPECT_EQ(uuidText.size(), 24u);
    EXPECT_EQ(uuidText.substr(22), "==");
    // Decoding stops at the first character outside the alphabet; an unpadded text decodes the same.
    EXPECT_EQ(Tulm::Base64::decode("Zm9v!YmFy").size(), 3u);
    EXPECT_EQ(Tulm::Base64::decode("Zm8"), Tulm::Base64::decode("Zm8="));
    // Exactly so many bytes, or nothing written.
    uint8_t three[3] = {7, 7, 7};
    // "Zm8=" holds only the two bytes of "fo", so asking for three fails, and the 7 shows that the
    // output was not touched.
    EXPECT_FALSE(Tulm::Base64::decodeExactly("Zm8=", three, 3));
    EXPECT_EQ(three[0], 7);
    EXPECT_TRUE(Tulm::Base64::decodeExactly("Zm9v", three, 3));
    EXPECT_EQ(std::string(three, three + 3), "foo");
}

TEST(MathUtils, IntersectLinePlane) {
    using filament::math::double3;
    double3 hit{9, 9, 9};
    // The first two arguments are points on the line, the last two a point of the plane and its
    // normal. The plane y = 0 lies outside the stretch from y = 1 to y = 2, yet the extended line
    // meets it, giving 4.
    EXPECT_EQ(Tulm::intersectLinePlane({0, 1, 0}, {0, 2, 0}, {0, 0, 0}, {0, 1, 0}, &hit), 4);
    EXPECT_EQ(hit, double3(0, 0, 0));
    hit = {9, 9, 9};
    // A line at constant y = 1 runs parallel to the plane: the result is 2 and `hit` keeps its old
    // value.
    EXPECT_EQ(Tulm::intersectLinePlane({0, 1, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}, &hit), 2);
    EXPECT_EQ(hit, double3(9, 9, 9));
    // The result is the same with no place to store the point, and the normal need not have unit
    // length.
    EXPECT_EQ(Tulm::intersectLinePlane({1, 5, 1}, {1, 3, 1}, {0, 2, 0}, {0, 2, 0}, nullptr), 4);
}

TEST(Color, RandomColoursAreOpaqueWithFullValue) {
    std::srand(7);
    for (int i = 0; i < 200; ++i) {
        const uint32_t c = Tulm::randomColor();
        EXPECT_EQ(c >> 24, 0xFFu);
        // Red sits in the lowest byte and alpha in the highest.
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        EXPECT_EQ(std::max({r, g, b}), 255u);
        // Saturation below 0.6 keeps the smallest channel well above zero.
        EXPECT_GE(std::min({r, g, b}), 255u * 0.39);
    }
}

TEST(StageStyle, HsvRoundTripAndLayerColours) {
    using filament::math::float3;
    // Red, blue and green each lead once, since the hue depends on which channel is largest. The
    // grey has no spread between channels and so no hue to divide out.
    for (float3 c : {float3{1.0f, 0.5f, 0.25f}, float3{0.25f, 0.75f, 1.0f}, float3{0.75f, 1.0f, 0.25f},
                     float3{0.5f, 0.5f, 0.5f}}) {
        const float3 back = Tulm::StageStyle::hsvToRgb(Tulm::StageStyle::rgbToHsv(c));
        EXPECT_NEAR(back.r, c.r, 1e-5f);
        EXPECT_NEAR(back.g, c.g, 1e-5f);
        EXPECT_NEAR(back.b, c.b, 1e-5f);
    }
    for (int i = 0; i < 50; ++i) {
        // Each round starts from a new randomizer, so this checks first colours. In hsv, y is the
        // saturation and z the value; the small margins absorb float error from converting back.
        const float3 hsv = Tulm::StageStyle::rgbToHsv(Tulm::StageStyle::NextColor(Tulm::StageStyle::MakeRandomizer()));
        EXPECT_GE(hsv.y, 0.65f - 1e-4f);
        EXPECT_LT(hsv.y, 0.8f + 1e-4f);
        EXPECT_NEAR(hsv.z, 1.0f, 1e-5f);
    }
}
