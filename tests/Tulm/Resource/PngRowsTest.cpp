// The band-at-a-time PNG decoder against stb_image as the oracle: images written by stb_image_write (which picks
// every filter type) in each channel count and in shapes that end a band early, Debian's own PNG pictures, and the
// images it must refuse or stop reading.
#include "Tulm/Resource/PngRows.h"

#include "EmbeddedResources.h"
#include "ScopedLogLevel.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Tulm::PngRows;

// Write callback for stb_image_write. The context is the vector given to stbi_write_png_to_func,
// and data is appended, so it does not matter in how many pieces the file arrives.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A picture with smooth parts (which the Up, Average and Paeth filters suit) and noise (None, Sub).
std::vector<uint8_t> picture(int w, int h, int channels, uint32_t seed) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(channels));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Interleaved rows without padding: in a picture 7 wide with 2 channels, x 3, y 1,
                // channel 1 is at (1 * 7 + 3) * 2 + 1 = 21.
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c);
                // Rows 0, 3, 6 and so on are noise. The others are slopes that wrap at 256, so x
                // 40, y 1, channel 0 gives 283 - 256 = 27.
                pixels[i] = y % 3 == 0 ? uint8_t(random()) : uint8_t(x * 7 + y * 3 + c * 50);
            }
        }
    }
    return pixels;
}

std::vector<uint8_t> png(int w, int h, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(append, &out, w, h, channels, pixels.data(), w * channels);
    return out;
}

// What stb_image decodes, widened to `channels` as it does.
std::vector<uint8_t> oracle(const std::vector<uint8_t>& file, int channels) {
    int w = 0, h = 0, n = 0;
    // n receives the file's own channel count, but the output has the requested count per pixel,
    // which is what the size below must use.
    stbi_uc* decoded = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, channels);
    // Stays empty when stb_image cannot decode the file, and so cannot equal a decoded picture.
    std::vector<uint8_t> out;
    if (decoded) {
        out.assign(decoded, decoded + size_t(w) * size_t(h) * size_t(channels));
        stbi_image_free(decoded);
    }
    return out;
}

// Ours, in bands of `band` rows.
std::vector<uint8_t> decode(const std::vector<uint8_t>& file, int outChannels, int band) {
    PngRows rows;
    // Not an ASSERT, here or in the loop: those macros return without a value and do not compile
    // in a function that returns a vector.
    EXPECT_TRUE(rows.open(file.data(), file.size()));
    const size_t rowBytes = size_t(rows.width()) * size_t(outChannels);
    std::vector<uint8_t> out(rowBytes * size_t(rows.height()));
    size_t at = 0;
    while (rows.rowsLeft() > 0) {
        // The band may be larger than what is left, and out has room for the picture's rows alone,
        // so read() must stop at the last row: 17 rows in bands of 4 come as 4, 4, 4, 4 and 1.
        const int got = rows.read(out.data() + at, band, outChannels);
        // Without this way out, a decoder that makes no progress would keep the loop running for
        // ever.
        if (got <= 0) {
            ADD_FAILURE() << "read " << got << " with " << rows.rowsLeft() << " rows left";
            break;
        }
        at += size_t(got) * rowBytes;
    }
    // A finished picture answers 0, as distinct from the -1 of a damaged one.
    EXPECT_EQ(rows.read(out.data(), 1, outChannels), 0) << "nothing after the last row";
    return out;
}

TEST(PngRows, EveryChannelCountAndFilterDecodesAsStbImageDoes) {
    struct Case {
        int width, height, channels;
    };
    // Bands of 1000 exceed each height here, and bands of 4 end short on the heights 1, 5, 17 and
    // 9.
    const Case cases[] = {{1, 1, 1}, {7, 5, 2}, {300, 17, 3}, {64, 64, 4}, {513, 9, 1}, {3, 300, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " + std::to_string(c.channels));
        const std::vector<uint8_t> file = png(c.width, c.height, c.channels, picture(c.width, c.height, c.channels, 7));
        PngRows rows;
        ASSERT_TRUE(rows.open(file.data(), file.size()));
        EXPECT_EQ(rows.width(), c.width);
        EXPECT_EQ(rows.height(), c.height);
        EXPECT_EQ(rows.channels(), c.channels);
        for (int band : {1, 4, 1000}) {
            EXPECT_EQ(decode(file, c.channels, band), oracle(file, c.channels)) << "bands of " << band;
            EXPECT_EQ(decode(file, 4, band), oracle(file, 4)) << "widened, bands of " << band;
        }
    }
}

TEST(PngRows, DebiansOwnPicturesDecodeAsStbImageDoesOrAreLeftToIt) {
    size_t decoded = 0;
    for (const char* path : {"/usr/share/pixmaps/debian-logo.png", "/usr/share/pixmaps/openbox.png",
                             "/usr/share/doc/libogg-dev/html/multiplex1.png"}) {
        if (!std::filesystem::exists(path)) {
            continue;
        }
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators copy the raw bytes, where formatted reading would skip white
        // space.
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        PngRows rows;
        if (!rows.open(file.data(), file.size())) {
            // Palette, 16-bit or interlaced pictures are for the whole-image decoder.
            const uint8_t depth = file[24], type = file[25], interlace = file[28];
            // A refusal is accepted only when the header gives a reason for it, so the decoder
            // cannot pass by refusing everything.
            EXPECT_TRUE(depth != 8 || type == 3 || interlace != 0) << "refused an image it takes";
            continue;
        }
        EXPECT_EQ(decode(file, rows.channels(), 16), oracle(file, rows.channels()));
        EXPECT_EQ(decode(file, 4, 16), oracle(file, 4));
        ++decoded;
    }
    // Reports a skip when nothing was compared, so that a machine without the pictures does not
    // count as a pass.
    if (decoded == 0) {
        GTEST_SKIP() << "none of Debian's sample pictures is an 8-bit picture this decoder takes";
    }
}

TEST(PngRows, TheBuiltInFontsPagesDecodeAsStbImageDoes) {
    for (const char* name : {"fonts/default_mtsdf_16_8.arfont", "fonts/remixicon.arfont"}) {
        SCOPED_TRACE(name);
        const auto bytes = Tulm::EmbeddedResources::find(name);
        ASSERT_FALSE(bytes.empty());
        // The page is the PNG image inside the artery-font file, to its end.
        static const uint8_t signature[] = {0x89, 'P', 'N', 'G'};
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
        // Checked before the copy is made, which would be empty without a match.
        ASSERT_NE(at, bytes.end());
        const std::vector<uint8_t> file(at, bytes.end());
        PngRows rows;
        ASSERT_TRUE(rows.open(file.data(), file.size()));
        EXPECT_GE(rows.width(), 2048);
        EXPECT_EQ(decode(file, rows.channels(), 256), oracle(file, rows.channels()));
    }
}

// Two kinds of failure are told apart: what the header or the chunk layout rules out is refused by
// open(), while bad image data comes out of read() as -1.
TEST(PngRows, WhatItDoesNotTakeIsRefusedAndADamagedStreamStopsTheReading) {
    ScopedLogLevel quiet(Tulm::Logger::FATAL);
    const std::vector<uint8_t> good = png(40, 30, 3, picture(40, 30, 3, 11));
    // IHDR fields: width at 16, height at 20, depth 24, colour type 25, interlace 28.
    const auto with = [&](size_t at, uint8_t value) {
        // Changes a copy, so the good file stays whole for the later cases.
        std::vector<uint8_t> file = good;
        file[at] = value;
        return file;
    };
    struct Refused {
        const char* name;
        std::vector<uint8_t> file;
    };
    // The width is big-endian, so 0x7F at byte 17 turns 40 into 0x7F0028, or 8323112. Byte 33
    // follows 8 signature bytes and 25 of IHDR and is the top byte of the next chunk's length, so
    // 0x7F there claims about 2 GB.
    const Refused refused[] = {
        {"empty", {}},
        {"not a PNG", with(1, 'Q')},
        {"16 bits a channel", with(24, 16)},
        {"a palette image", with(25, 3)},
        {"interlaced", with(28, 1)},
        {"a side beyond any the studio draws", with(17, 0x7F)},
        {"a chunk longer than the file", with(33, 0x7F)},
        {"the header alone", std::vector<uint8_t>(good.begin(), good.begin() + 33)},
    };
    for (const Refused& r : refused) {
        PngRows rows;
        EXPECT_FALSE(rows.open(r.file.data(), r.file.size())) << r.name;
    }
    // Image data cut short, or not deflate at all: the reading stops with -1, and stays stopped.
    std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    // An empty IEND chunk: four length bytes, the type and its checksum, 12 bytes in all. The
    // array holds a 13th, the literal's closing zero, which is left out below.
    const char end[] = "\0\0\0\0IEND\xAE\x42\x60\x82";
    cut.insert(cut.end(), end, end + 12);
    // Taken by value, as the second file is altered in the loop and must not change the good one.
    for (std::vector<uint8_t> file : {cut, good}) {
        if (file == good) {
            // The image data's first byte, past the chunk's length and type (IHDR ends at 33).
            file[33 + 8] ^= 0xFF;
        }
        PngRows rows;
        // A file that open() already refuses has no rows to ask for.
        if (!rows.open(file.data(), file.size())) {
            continue;
        }
        std::vector<uint8_t> out(size_t(40) * 30 * 3);
        int got = 0;
        // Each band overwrites the start of out, as only the result counts here. The loop ends on
        // 0 or -1 and the check after it accepts just -1, so a picture read to its end would fail
        // the test.
        while ((got = rows.read(out.data(), 5, 3)) > 0) {
        }
        EXPECT_EQ(got, -1);
        EXPECT_EQ(rows.read(out.data(), 5, 3), -1);
    }
}

} // namespace
