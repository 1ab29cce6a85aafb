/*
 * Converts a font between its in-memory form and a binary container made of a fixed header,
 * metadata, variants, images, appendices and a footer with a checksum. Parsing walks the buffer
 * once from front to back through a Reader whose failure is sticky, and compares the bytes each
 * section used with the length the header gave. Writing builds the sections first, because the
 * header in front of them holds their lengths. Field offsets and padding are spelled out
 * separately on the two sides, so a change to one needs the same change in the other.
 */
#include "Tulm/Text/ArteryFont.h"

#include "Tulm/Core/Crc32.h"

#include <cstring>
#include <limits>

namespace Tulm {

namespace {

constexpr char TAG[16] = {'A', 'R', 'T', 'E', 'R', 'Y', '/', 'F', 'O', 'N', 'T', 0, 0, 0, 0, 0};

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
uint64_t padded(uint64_t n) {
    return (n + 3) & ~uint64_t(3);
}

// Bounded reading: every step fails once the buffer would be passed, and stays failed.
class Reader {
public:
    Reader(const uint8_t* data, uint64_t size) : data(data), size(size) {}

    bool take(uint64_t n, const uint8_t*& out) {
        // Since offset never passes size, the subtraction cannot wrap, whereas offset + n could
        // for a large n.
        if (failed || n > size - offset) {
            failed = true;
            return false;
        }
        out = data + offset;
        offset += n;
        return true;
    }
    bool word(uint32_t& value) {
        const uint8_t* p = nullptr;
        if (!take(4, p)) {
            return false;
        }
        // Built byte by byte, so neither the host's byte order nor the alignment of the buffer
        // matters.
        value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return true;
    }
    // A count or length: its top bit set fails, as the format's readers take them as signed 32-bit values.
    bool count(uint32_t& value) { return word(value) && checkSigned(value); }
    bool checkSigned(uint32_t value) {
        if (value & 0x80000000u) {
            failed = true;
        }
        return !failed;
    }
    // A text block of length n: n bytes, a terminator, padding to a multiple of 4; nothing for n = 0.
    bool text(uint32_t length, std::string& out) {
        out.clear();
        if (length == 0) {
            return !failed;
        }
        const uint8_t* p = nullptr;
        // The terminator counts before rounding: length 3 takes 4 bytes, length 4 takes 8.
        // Terminator and padding are passed over without a look at their values.
        if (!take(padded(uint64_t(length) + 1), p)) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(p), length);
        return true;
    }
    // Unlike text, a block has no terminator, so 4 bytes of data take exactly 4. The padding is
    // consumed but not copied to the output.
    bool block(uint32_t length, std::vector<uint8_t>& out) {
        const uint8_t* p = nullptr;
        if (!take(padded(length), p)) {
            return false;
        }
        out.assign(p, p + length);
        return true;
    }
    // Copies the records as raw memory, so T must have the stored layout and the host must be
    // little-endian. The bytes are taken before the resize, so a count too large for the buffer
    // fails without allocating. No padding follows, as the record sizes in use, 48 and 16, are
    // multiples of 4.
    template <typename T> bool records(uint32_t n, std::vector<T>& out) {
        const uint8_t* p = nullptr;
        if (uint64_t(n) * sizeof(T) > std::numeric_limits<uint32_t>::max() || !take(uint64_t(n) * sizeof(T), p)) {
            failed = true;
            return false;
        }
        out.resize(n);
        if (n) {
            std::memcpy(out.data(), p, uint64_t(n) * sizeof(T));
        }
        return true;
    }

    // Bytes consumed so far. The parser takes differences of it to check section lengths and uses
    // it to find the range of the checksum.
    uint64_t offset = 0;
    bool failed = false;

private:
    const uint8_t* data;
    uint64_t size;
};

// Has no bounds check: p must lie in a block that Reader::take has already handed out.
void wordAt(const uint8_t* p, uint32_t& value) {
    value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Padding here is measured from the start of the output, while Reader pads each item's own length.
// The two agree as long as each item starts at a multiple of 4, so anything new written in between
// must keep that alignment.
class Writer {
public:
    void word(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        out.insert(out.end(), b, b + 4);
    }
    void real(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        word(v);
    }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
    void pad() { zeros(padded(out.size()) - out.size()); }
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void text(const std::string& s) {
        // Not even a terminator is written, matching Reader::text, which consumes nothing for
        // length 0.
        if (s.empty()) {
            return;
        }
        bytes(s.data(), s.size());
        zeros(1);
        pad();
    }
    void block(const std::vector<uint8_t>& d) {
        bytes(d.data(), d.size());
        pad();
    }
    std::vector<uint8_t> out;
};

// The writing side of Reader::checkSigned: a value with the top bit set would be refused on
// reading.
bool fits(uint64_t n) {
    return n < 0x80000000u;
}

} // namespace

// Types without a case, such as 0 and 3, give 255.
uint32_t ArteryFont::atlasKindOf(uint32_t imageType) {
    switch (imageType) {
    case 1: return 3;
    case 2: return 0;
    case 4: return 4;
    case 5: return 5;
    case 6: return 1;
    case 7: return 2;
    default: return 255;
    }
}

bool ArteryFont::parse(const void* bytes, uint64_t size) {
    variants.clear();
    images.clear();
    appendices.clear();
    metadata.clear();
    if (!bytes) {
        return false;
    }
    Reader r(static_cast<const uint8_t*>(bytes), size);
    const uint8_t* header = nullptr;
    // A buffer shorter than the header is refused before the comparison reads it. All 16 bytes
    // must match, including the zeros after the letters.
    if (!r.take(HEADER_SIZE, header) || std::memcmp(header, TAG, 16) != 0) {
        return false;
    }
    uint32_t magic, realType, metadataLength, variantCount, variantsLength, imageCount, imagesLength,
        appendixCount, appendicesLength;
    // Header bytes 20 to 27, 32 to 47 and 80 to 111 are not looked at, though the checksum covers
    // them.
    wordAt(header + 16, magic);
    wordAt(header + 28, realType);
    wordAt(header + 48, metadataFormat);
    wordAt(header + 52, metadataLength);
    wordAt(header + 56, variantCount);
    wordAt(header + 60, variantsLength);
    wordAt(header + 64, imageCount);
    wordAt(header + 68, imagesLength);
    wordAt(header + 72, appendixCount);
    wordAt(header + 76, appendicesLength);
    if (magic != MAGIC || realType != REAL_TYPE_FLOAT) {
        return false;
    }
    for (uint32_t v : {metadataLength, variantCount, variantsLength, imageCount, imagesLength, appendixCount,
                       appendicesLength}) {
        if (!r.checkSigned(v)) {
            return false;
        }
    }
    // Each variant, image and appendix takes at least its header: counts beyond the buffer fail before any
    // allocation.
    const uint64_t left = size - r.offset;
    // The products need 64 bits: 0x7FFFFFFF variants of 192 bytes would wrap in 32. Each section
    // is tested alone against the remaining bytes; the bounded reads below catch a file too short
    // for all of them together.
    if (uint64_t(variantCount) * VARIANT_HEADER_SIZE > left || uint64_t(imageCount) * IMAGE_HEADER_SIZE > left ||
        uint64_t(appendixCount) * 8 > left) {
        return false;
    }
    if (!r.text(metadataLength, metadata)) {
        return false;
    }

    uint64_t start = r.offset;
    variants.resize(variantCount);
    for (Variant& variant : variants) {
        const uint8_t* h = nullptr;
        if (!r.take(VARIANT_HEADER_SIZE, h)) {
            return false;
        }
        for (int i = 0; i < 6; ++i) {
            wordAt(h + 4 * i, variant.words[i]);
        }
        // The six words end at byte 24 and the next 24 bytes are skipped. The 32 floats fill bytes
        // 48 to 175, right up to the name length.
        std::memcpy(variant.metrics, h + 48, sizeof(variant.metrics));
        uint32_t nameLength, variantMetadataLength, glyphCount, kerningCount;
        wordAt(h + 176, nameLength);
        wordAt(h + 180, variantMetadataLength);
        wordAt(h + 184, glyphCount);
        wordAt(h + 188, kerningCount);
        for (uint32_t v : {nameLength, variantMetadataLength, glyphCount, kerningCount}) {
            if (!r.checkSigned(v)) {
                return false;
            }
        }
        if (!r.text(nameLength, variant.name) || !r.text(variantMetadataLength, variant.metadata) ||
            !r.records(glyphCount, variant.glyphs) || !r.records(kerningCount, variant.kerning)) {
            return false;
        }
    }
    // Catches counts that parse cleanly but disagree with the section length in the header.
    if (r.offset - start != variantsLength) {
        return false;
    }

    start = r.offset;
    images.resize(imageCount);
    for (Image& image : images) {
        const uint8_t* h = nullptr;
        if (!r.take(IMAGE_HEADER_SIZE, h)) {
            return false;
        }
        // Eleven words fill bytes 0 to 43; bytes 44 to 55 are skipped.
        for (int i = 0; i < Image::WORD_COUNT; ++i) {
            wordAt(h + 4 * i, image.words[i]);
        }
        uint32_t imageMetadataLength, dataLength;
        wordAt(h + 56, imageMetadataLength);
        wordAt(h + 60, dataLength);
        // wordAt does not test the top bit, so both lengths are checked before they size a read.
        if (!r.checkSigned(imageMetadataLength) || !r.checkSigned(dataLength) ||
            !r.text(imageMetadataLength, image.metadata) || !r.block(dataLength, image.data)) {
            return false;
        }
    }
    if (r.offset - start != imagesLength) {
        return false;
    }

    start = r.offset;
    appendices.resize(appendixCount);
    for (Appendix& appendix : appendices) {
        uint32_t appendixMetadataLength, dataLength;
        if (!r.count(appendixMetadataLength) || !r.count(dataLength) ||
            !r.text(appendixMetadataLength, appendix.metadata) || !r.block(dataLength, appendix.data)) {
            return false;
        }
    }
    if (r.offset - start != appendicesLength) {
        return false;
    }

    const uint64_t footerOffset = r.offset;
    const uint8_t* footer = nullptr;
    if (!r.take(FOOTER_SIZE, footer)) {
        return false;
    }
    uint32_t footerMagic, totalLength, checksum;
    wordAt(footer + 4, footerMagic);
    wordAt(footer + 24, totalLength);
    wordAt(footer + 28, checksum);
    if (footerMagic != FOOTER_MAGIC) {
        return false;
    }
    // The stored value is the CRC register without its final complement.
    const uint32_t crc = ~Tulm::crc32(0, bytes, footerOffset + 28);
    // With the footer at offset 1000, the checksum covers 1028 bytes, all but itself, and the
    // stored length must be 1032. Bytes after the footer are ignored, so the buffer may be longer
    // than the file.
    return checksum == crc && uint64_t(totalLength) == footerOffset + FOOTER_SIZE;
}

// Sizes are tested with fits before they are narrowed to 32 bits, and a failure at any point
// returns an empty vector, never a partial file.
std::vector<uint8_t> ArteryFont::write() const {
    if (!fits(metadata.size()) || !fits(variants.size()) || !fits(images.size()) || !fits(appendices.size())) {
        return {};
    }
    Writer body;
    body.text(metadata);
    const size_t variantsStart = body.out.size();
    for (const Variant& v : variants) {
        // The arrays are limited by bytes, not by count: at 48 bytes each, 44,739,242 glyphs still
        // fit and one more does not.
        if (!fits(v.name.size()) || !fits(v.metadata.size()) || !fits(uint64_t(v.glyphs.size()) * sizeof(Glyph)) ||
            !fits(uint64_t(v.kerning.size()) * sizeof(KerningPair))) {
            return {};
        }
        for (uint32_t w : v.words) {
            body.word(w);
        }
        // Fills bytes 24 to 47, so that the metrics start at byte 48, where parse reads them.
        body.zeros(24);
        for (float m : v.metrics) {
            body.real(m);
        }
        body.word(uint32_t(v.name.size()));
        body.word(uint32_t(v.metadata.size()));
        body.word(uint32_t(v.glyphs.size()));
        body.word(uint32_t(v.kerning.size()));
        body.text(v.name);
        body.text(v.metadata);
        body.bytes(v.glyphs.data(), v.glyphs.size() * sizeof(Glyph));
        body.bytes(v.kerning.data(), v.kerning.size() * sizeof(KerningPair));
    }
    const size_t variantsLength = body.out.size() - variantsStart;
    const size_t imagesStart = body.out.size();
    for (const Image& image : images) {
        if (!fits(image.metadata.size()) || !fits(image.data.size())) {
            return {};
        }
        for (uint32_t w : image.words) {
            body.word(w);
        }
        // Brings the 44 bytes of words to 56, the offset of the two lengths.
        body.zeros(12);
        body.word(uint32_t(image.metadata.size()));
        body.word(uint32_t(image.data.size()));
        body.text(image.metadata);
        body.block(image.data);
    }
    const size_t imagesLength = body.out.size() - imagesStart;
    const size_t appendicesStart = body.out.size();
    for (const Appendix& appendix : appendices) {
        if (!fits(appendix.metadata.size()) || !fits(appendix.data.size())) {
            return {};
        }
        body.word(uint32_t(appendix.metadata.size()));
        body.word(uint32_t(appendix.data.size()));
        body.text(appendix.metadata);
        body.block(appendix.data);
    }
    const size_t appendicesLength = body.out.size() - appendicesStart;
    const uint64_t total = HEADER_SIZE + body.out.size() + FOOTER_SIZE;
    // The total may use all 32 bits, since parse compares it as an unsigned value, while the
    // section lengths must stay below the top bit.
    if (!fits(variantsLength) || !fits(imagesLength) || !fits(appendicesLength) || total > 0xFFFFFFFFu) {
        return {};
    }

    Writer file;
    file.bytes(TAG, 16);
    file.word(MAGIC);
    file.word(1);
    file.word(0);
    file.word(REAL_TYPE_FLOAT);
    file.zeros(16);
    file.word(metadataFormat);
    file.word(uint32_t(metadata.size()));
    file.word(uint32_t(variants.size()));
    file.word(uint32_t(variantsLength));
    file.word(uint32_t(images.size()));
    file.word(uint32_t(imagesLength));
    file.word(uint32_t(appendices.size()));
    file.word(uint32_t(appendicesLength));
    // Completes the header: 80 bytes are written by now, and 32 more make HEADER_SIZE.
    file.zeros(32);
    file.out.reserve(total);
    file.bytes(body.out.data(), body.out.size());
    file.word(0);
    file.word(FOOTER_MAGIC);
    file.zeros(16);
    file.word(uint32_t(total));
    // Must come last: the checksum runs over everything written so far, total length included, and
    // is appended after it is computed.
    file.word(~Tulm::crc32(0, file.out.data(), file.out.size()));
    // A member is not moved from implicitly on return, so without the move the whole file would be
    // copied.
    return std::move(file.out);
}

} // namespace Tulm
