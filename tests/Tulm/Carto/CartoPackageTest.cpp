/*
 * Checks how a packed set of entries is laid out, then what those entries hold. The first test
 * walks the record table, and the second reads mainly the leading bytes of entries, without
 * decoding the images. Sizes are asserted before raw bytes are indexed, so a short entry ends the
 * test instead of being read past its end.
 */
#include "Tulm/Carto/CartoPackage.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

using Tulm::Carto::CartoPackage;

namespace {

uint32_t readBE32(const uint8_t* p) {
    // Each byte is widened before its shift, because a byte of 128 or more shifted by 24 would not
    // fit a signed int. The bytes 00 00 04 00 give 1024.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

TEST(CartoPackage, TableRecordsLieBackToBackAndFillTheBlock) {
    ASSERT_FALSE(CartoPackage::bytes().empty());
    EXPECT_EQ(CartoPackage::bytes().size(), CartoPackage::blockSize() + CartoPackage::ENTRY_COUNT * 8);
    uint32_t next = 0;
    for (uint32_t i = 0; i < CartoPackage::ENTRY_COUNT; ++i) {
        const CartoPackage::Record r = CartoPackage::record(i);
        // Equality rules out both gaps and overlaps; an empty entry has size 0 and leaves `next`
        // where it was.
        EXPECT_EQ(r.offset, next) << "entry " << i;
        next = r.offset + r.size;
    }
    EXPECT_EQ(next, CartoPackage::blockSize());
    const CartoPackage::Record outside = CartoPackage::record(CartoPackage::ENTRY_COUNT);
    EXPECT_EQ(outside.offset, 0u);
    EXPECT_EQ(outside.size, 0u);
    EXPECT_TRUE(CartoPackage::entry(99).empty());
}

TEST(CartoPackage, EntriesHoldTheMaterialTheSheetAndTheFrames) {
    // Carried empty: the unused materials and model.
    for (uint32_t i : {0u, 1u, 2u, 4u, 5u, 7u}) {
        EXPECT_TRUE(CartoPackage::entry(i).empty()) << "entry " << i;
    }
    // A Filament material package opens with its chunk tag.
    const auto material = CartoPackage::entry(CartoPackage::NINE_SLICE_MATERIAL);
    ASSERT_GT(material.size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(material.data()), 8), "SREV_TAM");

    // The built-in POI atlas is an artery-font file (its content is the POI atlas tests').
    const auto atlas = CartoPackage::entry(CartoPackage::POI_ATLAS);
    ASSERT_GT(atlas.size(), 112u);
    // The explicit length keeps the terminating zero as the twelfth byte; without it the string
    // would stop after eleven and never match.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(atlas.data()), 12), std::string("ARTERY/FONT\0", 12));

    const auto sheet = CartoPackage::entry(CartoPackage::INFO_PANEL_STYLES);
    const auto json = nlohmann::json::parse(sheet.begin(), sheet.end(), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    ASSERT_EQ(json["styles"].size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(json["styles"][i]["type"], 200 + int(i));
    }

    struct Frame {
        uint32_t entry;
        uint32_t width, height;
    };
    const Frame frames[] = {{9, 180, 180}, {10, 1024, 336}, {11, 1024, 749}, {12, 1024, 749}, {13, 1024, 512}};
    for (const Frame& f : frames) {
        const auto png = CartoPackage::entry(f.entry);
        // The 8-byte signature and the complete IHDR chunk (4 length, 4 tag, 13 data, 4 checksum)
        // take 33 bytes, which covers the offsets read below.
        ASSERT_GT(png.size(), 33u) << "entry " << f.entry;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()), 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data() + 12), 4), "IHDR");
        EXPECT_EQ(readBE32(png.data() + 16), f.width) << "entry " << f.entry;
        EXPECT_EQ(readBE32(png.data() + 20), f.height) << "entry " << f.entry;
        EXPECT_EQ(png[24], 8) << "8-bit samples";
        EXPECT_EQ(png[25], 6) << "RGBA";
    }
}
