#include "Tulm/Carto/CartoPackage.h"

#include "EmbeddedResources.h"

namespace Tulm::Carto {

namespace {

constexpr size_t TABLE_SIZE = CartoPackage::ENTRY_COUNT * 8;

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

std::span<const uint8_t> CartoPackage::bytes() {
    return EmbeddedResources::find("carto/carto.pkg");
}

size_t CartoPackage::blockSize() {
    const size_t total = bytes().size();
    return total >= TABLE_SIZE ? total - TABLE_SIZE : 0;
}

CartoPackage::Record CartoPackage::record(uint32_t index) {
    const std::span<const uint8_t> all = bytes();
    if (index >= ENTRY_COUNT || all.size() < TABLE_SIZE) {
        return {0, 0};
    }
    const uint8_t* p = all.data() + blockSize() + size_t(index) * 8;
    return {readLE32(p), readLE32(p + 4)};
}

std::span<const uint8_t> CartoPackage::entry(uint32_t index) {
    const Record r = record(index);
    if (r.size == 0 || uint64_t(r.offset) + r.size > blockSize()) {
        return {};
    }
    return bytes().subspan(r.offset, r.size);
}

} // namespace Tulm::Carto
