// The picture size of an mp4 file, read from its box structure (ISO/IEC 14496-12): moov, the first trak, its tkhd
// or else its first video sample entry. Boxes are skipped by seeking, so a large media box in front of moov costs
// nothing. Every box must fit its parent and be at least its header long, so a damaged or cut file ends the search
// instead of looping or reading out of bounds.
#include "studio/ar/VideoARItem.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Tulm::Studio::IntegrationUI {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Mp4Box {
    uint64_t content = 0; // where the content starts
    uint64_t end = 0;     // one past the box
    char type[4] = {};
};

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint64_t be64(const uint8_t* p) {
    return uint64_t(be32(p)) << 32 | be32(p + 4);
}

bool readAt(std::FILE* file, uint64_t at, void* out, size_t size) {
    return fseeko(file, off_t(at), SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}

// The box whose header starts at `at`, which must lie wholly before `limit`.
bool readBox(std::FILE* file, uint64_t at, uint64_t limit, Mp4Box& box) {
    uint8_t header[16];
    if (limit < at || limit - at < 8 || !readAt(file, at, header, 8)) {
        return false;
    }
    uint64_t size = be32(header);
    uint64_t headerSize = 8;
    if (size == 1) {
        if (limit - at < 16 || !readAt(file, at + 8, header + 8, 8)) {
            return false;
        }
        size = be64(header + 8);
        headerSize = 16;
    }
    // 0 (a box to the end of the file) is not looked into; a size below the header would move backwards.
    if (size < headerSize || size > limit - at) {
        return false;
    }
    std::memcpy(box.type, header + 4, 4);
    box.content = at + headerSize;
    box.end = at + size;
    return true;
}

// The first child of the given type between `begin` and `end`.
bool findBox(std::FILE* file, uint64_t begin, uint64_t end, const char* type, Mp4Box& found) {
    for (uint64_t at = begin; at < end;) {
        if (!readBox(file, at, end, found)) {
            return false;
        }
        if (std::memcmp(found.type, type, 4) == 0) {
            return true;
        }
        at = found.end;
    }
    return false;
}

// The track header's size; Zero when the header holds none, so that the sample entry is asked.
enum class Header { Size, Zero, Failed };

Header fromTrackHeader(std::FILE* file, const Mp4Box& tkhd, uint32_t& width, uint32_t& height) {
    uint8_t content[96];
    if (tkhd.end - tkhd.content < 84 || !readAt(file, tkhd.content, content, 1)) {
        return Header::Failed;
    }
    // Version 1 headers carry 64-bit times, which move the size 12 bytes on.
    const uint64_t sizeAt = content[0] == 1 ? 88 : 76;
    if (tkhd.end - tkhd.content < sizeAt + 8 || !readAt(file, tkhd.content, content, size_t(sizeAt + 8))) {
        return Header::Failed;
    }
    const uint32_t w = be32(content + sizeAt) >> 16;
    const uint32_t h = be32(content + sizeAt + 4) >> 16;
    if (w == 0 || h == 0) {
        return Header::Zero;
    }
    width = w;
    height = h;
    return Header::Size;
}

bool fromSampleEntry(std::FILE* file, const Mp4Box& trak, uint32_t& width, uint32_t& height) {
    Mp4Box mdia, minf, stbl, stsd;
    if (!findBox(file, trak.content, trak.end, "mdia", mdia) || !findBox(file, mdia.content, mdia.end, "minf", minf) ||
        !findBox(file, minf.content, minf.end, "stbl", stbl) || !findBox(file, stbl.content, stbl.end, "stsd", stsd)) {
        return false;
    }
    // Version and flags, the entry count, then the first entry: its header, 6 reserved bytes, the data reference
    // index, 16 bytes of pre-defined and reserved fields, and the width and height.
    uint8_t content[44];
    if (stsd.end - stsd.content < sizeof content || !readAt(file, stsd.content, content, sizeof content)) {
        return false;
    }
    const uint32_t w = uint32_t(content[40]) << 8 | content[41];
    const uint32_t h = uint32_t(content[42]) << 8 | content[43];
    if (w == 0 || h == 0) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

} // namespace

bool VideoARItem::probeVideoSize(const std::string& path, uint32_t& width, uint32_t& height) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        return false;
    }
    const off_t length = ftello(file.get());
    if (length < 0) {
        return false;
    }
    Mp4Box moov, trak, tkhd;
    if (!findBox(file.get(), 0, uint64_t(length), "moov", moov) ||
        !findBox(file.get(), moov.content, moov.end, "trak", trak) ||
        !findBox(file.get(), trak.content, trak.end, "tkhd", tkhd)) {
        return false;
    }
    switch (fromTrackHeader(file.get(), tkhd, width, height)) {
    case Header::Size:
        return true;
    case Header::Zero:
        return fromSampleEntry(file.get(), trak, width, height);
    case Header::Failed:
        break;
    }
    return false;
}

} // namespace Tulm::Studio::IntegrationUI
