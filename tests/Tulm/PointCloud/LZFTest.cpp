// LZF blocks: liblzf's own compressor is the reference writer.
#include "Tulm/PointCloud/LZF.h"

#include <gtest/gtest.h>

#ifdef VELMORA_HAVE_LIBLZF
#include <lzf.h>
#endif

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

using Tulm::PointCloudFileFormat::lzfDecompress;

// Round trip: each buffer is packed by liblzf and must come back byte for byte, and the returned
// count must equal the plain size, since 0 is the failure result.
TEST(LZF, InflatesBlocksOfTheReferenceCompressor) {
#ifndef VELMORA_HAVE_LIBLZF
    GTEST_SKIP() << "liblzf-dev is not installed";
#else
    // The fixed seed repeats the same sizes and noise on every run, so the round number in a
    // failure message is enough to reproduce it.
    std::mt19937 rng(7);
    // Point-like data (repeating columns), runs, text and noise, from 1 byte up.
    for (int round = 0; round < 40; ++round) {
        const size_t size = round == 0 ? 1 : rng() % 200000 + 1;
        std::vector<uint8_t> plain(size);
        const int kind = round % 4;
        for (size_t i = 0; i < size; ++i) {
            // The text has 17 characters, so i % 17 stays short of its terminating zero.
            plain[i] = kind == 0   ? static_cast<uint8_t>((i % 16) * 7 + (i / 4096))
                       : kind == 1 ? static_cast<uint8_t>(i / 1000)
                       : kind == 2 ? static_cast<uint8_t>("point cloud data "[i % 17])
                                   : static_cast<uint8_t>(rng());
        }
        // Noise hardly packs and grows by a control byte per literal run of at most 32 bytes; the
        // spare room keeps lzf_compress from returning 0 for lack of space.
        std::vector<uint8_t> packed(size + size / 16 + 64);
        const unsigned packedSize = lzf_compress(plain.data(), unsigned(size), packed.data(), unsigned(packed.size()));
        ASSERT_GT(packedSize, 0u) << round;
        std::vector<uint8_t> out(size);
        ASSERT_EQ(lzfDecompress(packed.data(), packedSize, out.data(), out.size()), size) << round;
        ASSERT_EQ(out, plain) << round;
        // One byte less room is too small.
        errno = 0;
        EXPECT_EQ(lzfDecompress(packed.data(), packedSize, out.data(), size - 1), 0u) << round;
        EXPECT_EQ(errno, E2BIG) << round;
    }
#endif
}

TEST(LZF, LiteralsBackReferencesAndCorruptInput) {
    uint8_t out[16] = {};
    const uint8_t literal[] = {2, 'a', 'b', 'c'};
    EXPECT_EQ(lzfDecompress(literal, sizeof(literal), out, sizeof(out)), 3u);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);

    // "ab" then a back-reference of length 1 + 2 at distance 2, overlapping its own output: "ababa".
    const uint8_t overlap[] = {1, 'a', 'b', 1 << 5, 1};
    // The third output byte is copied from the first, but the fifth comes from the third, which
    // this same reference has just written, so a block copy that ignores the overlap could give
    // wrong bytes.
    EXPECT_EQ(lzfDecompress(overlap, sizeof(overlap), out, sizeof(out)), 5u);
    EXPECT_EQ(std::memcmp(out, "ababa", 5), 0);

    const struct {
        const char* name;
        std::vector<uint8_t> input;
        // Room offered to the decoder, at most the 16 bytes of out. In the last case the length is
        // 7 + 200 + 2 = 209, with 14 bytes left.
        size_t capacity;
        int error;
    } failures[] = {
        {"back-reference before the start", {0, 'a', 1 << 5, 5}, 16, EINVAL},
        {"back-reference as the first item", {1 << 5, 0}, 16, EINVAL},
        {"literal longer than the room", {4, 'a', 'b', 'c', 'd', 'e'}, 3, E2BIG},
        {"literal cut short", {4, 'a', 'b'}, 16, EINVAL},
        {"back-reference without distance", {0, 'a', 1 << 5}, 16, EINVAL},
        {"long back-reference without its length byte", {0, 'a', 7 << 5}, 16, EINVAL},
        {"back-reference longer than the room", {1, 'a', 'b', 7 << 5, 200, 1}, 16, E2BIG},
    };
    for (const auto& f : failures) {
        // Cleared so that a code left by the previous case can't satisfy the check.
        errno = 0;
        EXPECT_EQ(lzfDecompress(f.input.data(), f.input.size(), out, f.capacity), 0u) << f.name;
        EXPECT_EQ(errno, f.error) << f.name;
    }
}
