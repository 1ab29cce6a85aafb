// Artery-font files come from outside (POI atlases, project assets): any bytes. The reader must fail without
// reading past the buffer, and whatever it accepts must write back to the same bytes. The UTF-8 decoder runs over
// the same bytes, bounded and as a NUL-terminated text.
#include "Tulm/Text/ArteryFont.h"
#include "Tulm/Text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "ArteryFontFuzz: %s\n", what);
        std::abort();
    }
}

void decodeAll(const char* text, const char* end) {
    const char* p = text;
    while (end ? p < end : *p != 0) {
        uint32_t c = 0;
        const uint32_t taken = Tulm::Impl::decodeUtf8(c, p, end);
        if (c == 0 || taken == 0) {
            return;
        }
        check(c <= 0xFFFF, "a code point above U+FFFF");
        p += taken;
        check(!end || p <= end, "decoding passed the end");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Tulm::ArteryFont font;
    if (font.parse(data, size)) {
        const std::vector<uint8_t> written = font.write();
        check(written.size() <= size && std::memcmp(written.data(), data, written.size()) == 0,
              "an accepted file does not write back to its bytes");
    }
    const char* text = reinterpret_cast<const char*>(data);
    decodeAll(text, text + size);
    const std::string terminated(text, size);
    decodeAll(terminated.c_str(), nullptr);
    return 0;
}
