#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Tulm::Carto {

// The carto package the program carries: its map and AR assets in one block, followed by a table of one
// little-endian (offset, size) record per entry, entries back to back in table order. Entries are addressed by
// index; an entry the build leaves empty has size 0. Any thread (it only reads the embedded bytes).
class CartoPackage {
public:
    static constexpr uint32_t ENTRY_COUNT = 14;
    // The entries the program reads.
    static constexpr uint32_t NINE_SLICE_MATERIAL = 3;
    static constexpr uint32_t POI_ATLAS = 6;
    static constexpr uint32_t INFO_PANEL_STYLES = 8;
    static constexpr uint32_t FRAME_NINE_SLICE = 9;
    static constexpr uint32_t FRAME_202 = 10;
    static constexpr uint32_t FRAME_203 = 11;
    static constexpr uint32_t FRAME_204 = 12;
    static constexpr uint32_t FRAME_200 = 13;

    struct Record {
        uint32_t offset;
        uint32_t size;
    };

    // The embedded package, table included; empty when the build carries none.
    static std::span<const uint8_t> bytes();
    // Size of the block in front of the table.
    static size_t blockSize();
    // Record `index` of the table; {0, 0} for an index out of range or a table that does not fit the block.
    static Record record(uint32_t index);
    // The bytes of entry `index`; empty when it is absent or its record does not lie inside the block.
    static std::span<const uint8_t> entry(uint32_t index);
};

} // namespace Tulm::Carto
