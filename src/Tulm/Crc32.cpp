/*
 * Computes a table-driven CRC-32, eight bytes per step and then byte by byte for the tail. The
 * tables are built on first use and only read afterwards.
 */
#include "Tulm/Crc32.h"

#include <cstring>
#include <mutex>

namespace Tulm {

namespace {

// Eight tables for slice-by-8: the checksum runs over whole asset files and node content buffers.
struct CrcTables {
    uint32_t t[8][256];
};

const CrcTables& tables() {
    static CrcTables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c >> 1) ^ ((c & 1u) ? 0xEDB88320u : 0u);
            }
            tables.t[0][i] = c;
        }
        // Entry t[k][i] is the effect of byte i followed by k zero bytes, so each table is derived
        // from the one before it.
        for (int k = 1; k < 8; ++k) {
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t prev = tables.t[k - 1][i];
                tables.t[k][i] = tables.t[0][prev & 0xFF] ^ (prev >> 8);
            }
        }
    });
    return tables;
}

// Assembling the bytes by shifts gives the same value on any byte order and needs no alignment.
inline uint32_t loadLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// The inversions on entry and exit cancel between calls, so passing one call's result as
// `previous` continues the checksum over the next piece.
uint32_t crc32(uint32_t previous, const void* data, uint64_t length) {
    if (!data || length == 0) {
        return previous;
    }
    const auto& T = tables().t;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~previous;
    while (length >= 8) {
        const uint32_t one = loadLittle32(p) ^ c;
        const uint32_t two = loadLittle32(p + 4);
        // The first byte has seven bytes after it in the block and so uses T[7]; the last uses
        // T[0].
        c = T[7][one & 0xFF] ^ T[6][(one >> 8) & 0xFF] ^ T[5][(one >> 16) & 0xFF] ^ T[4][one >> 24] ^
            T[3][two & 0xFF] ^ T[2][(two >> 8) & 0xFF] ^ T[1][(two >> 16) & 0xFF] ^ T[0][two >> 24];
        p += 8;
        length -= 8;
    }
    while (length--) {
        c = T[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

} // namespace Tulm
