// Text from a TrueType font: the table copy, character to glyph, line layout and glyph outlines.
//
// Fonts come from outside, so every read of a copied table is checked against that table's length: a read past
// it fails the lookup (glyph 0, advance 0) or the glyph (nothing drawn), never the program. Composite glyphs are
// followed at most kMaxCompositeDepth deep and within a budget of components and points per drawn glyph, so a
// font whose composites refer to themselves or fan out cannot recurse or work without end.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Core/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Tulm::Carto {

namespace {

// Indexes kTableTags as well as the tables and lengths of the font, so the order here and in the
// tag list must stay the same.
enum TableIndex { kCmap, kGlyf, kHead, kHhea, kHmtx, kLoca, kMaxp, kOs2, kTableCount };
constexpr char kTableTags[kTableCount][5] = {"cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "OS/2"};

constexpr int kMaxCompositeDepth = 8;
constexpr int kMaxComponents = 256;
constexpr int kMaxGlyphPoints = 65536;
// Raises a quadratic curve to a cubic: both cubic handles lie two thirds of the way from an end
// point to the quadratic control point.
constexpr float kTwoThirds = 0.6666667f;

// Big-endian reads inside one table. A read outside gives 0 and marks the reader failed.
class TableReader {
public:
    TableReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    // Compares by subtraction, since offset + length could wrap round for a huge offset and pass.
    bool has(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
    uint8_t u8(uint64_t offset) { return has(offset, 1) ? data_[offset] : fail(); }
    uint16_t u16(uint64_t offset) {
        if (!has(offset, 2))
            return fail();
        return uint16_t((data_[offset] << 8) | data_[offset + 1]);
    }
    int16_t i16(uint64_t offset) { return int16_t(u16(offset)); }
    uint32_t u32(uint64_t offset) {
        if (!has(offset, 4))
            return fail();
        const uint8_t* p = data_ + offset;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    // Signed fixed point with 14 fraction bits: 0x4000 gives 1.0 and 0xC000 gives -1.0.
    float f2dot14(uint64_t offset) { return float(i16(offset)) / 16384.0f; }
    bool failed() const { return failed_; }
    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    // The mark is never cleared, so callers can make a run of reads and test failed() once at the
    // end.
    uint8_t fail() {
        failed_ = true;
        return 0;
    }

    const uint8_t* data_;
    uint64_t size_;
    bool failed_ = false;
};

// One character from UTF-8; malformed sequences give U+FFFD. A bad lead byte is consumed (so the text always
// advances); a missing continuation byte is left for the next character.
uint32_t decodeCharacter(const char*& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned b0 = s[0];
    if (b0 < 0x80) {
        text += 1;
        return b0;
    }
    int length;
    uint32_t c;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07;
    } else {
        text += 1;
        return 0xFFFD;
    }
    text += 1;
    for (int k = 1; k < length; ++k) {
        // The terminating 0 is no continuation byte either, so a sequence cut off by the end of
        // the string stops on the terminator and not past it. A good pair such as C3 A9 gives (3
        // << 6) | 0x29 = 0xE9.
        const unsigned b = static_cast<unsigned char>(*text);
        if ((b & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (b & 0x3F);
        text += 1;
    }
    return c;
}

} // namespace

// Checks the file and copies the needed tables into one buffer. font_ is reset first and assigned
// in the last step, so a failure at any check leaves an empty font, neither the previous one nor a
// half-filled one.
void Canvas::loadFont(const uint8_t* data, int size) {
    font_ = Font{};
    const auto failure = [](const char* what, auto detail) {
        Logger::warn("Canvas::setFont() -> {} : {}", what, detail);
    };
    // Bytes 4 and 5 are read below. This also stops a negative size before it is cast to unsigned.
    if (size <= 5) {
        failure("font too short", size);
        return;
    }
    if (std::memcmp(data, "\x00\x01\x00\x00", 4) != 0 && std::memcmp(data, "true", 4) != 0) {
        failure("not a TrueType font", size);
        return;
    }
    const uint32_t numTables = (uint32_t(data[4]) << 8) | data[5];
    // A 12-byte header followed by 16 bytes per table: 10 tables need 172 bytes. With the whole
    // directory inside the file, the tag and record reads in the loop stay in bounds.
    const uint64_t directory = 12 + 16 * uint64_t(numTables);
    if (uint64_t(size) < directory) {
        failure("table directory cut off", numTables);
        return;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + directory);
    Font font;
    bool found[kTableCount] = {};
    TableReader file(data, uint64_t(size));
    for (uint32_t t = 0; t < numTables; ++t) {
        const uint64_t record = 12 + 16 * uint64_t(t);
        const uint64_t offset = file.u32(record + 8), length = file.u32(record + 12);
        // The sum of two 32-bit values cannot wrap in 64 bits. The test covers every record, so a
        // bad table that is not needed here still rejects the font.
        if (offset + length > uint64_t(size)) {
            // The tag comes from the file: only printable characters go into the log.
            std::string tag(reinterpret_cast<const char*>(data + record), 4);
            for (char& ch : tag)
                if (ch < 0x20 || ch > 0x7E)
                    ch = '?';
            failure("table outside the file", tag);
            return;
        }
        for (int k = 0; k < kTableCount; ++k) {
            if (std::memcmp(data + record, kTableTags[k], 4) != 0)
                continue;
            // Positions are kept relative to the copy, not to the file. If a tag occurs twice, the
            // later table is the one used.
            font.tables[k] = int32_t(bytes->size());
            font.lengths[k] = uint32_t(length);
            bytes->insert(bytes->end(), data + offset, data + offset + length);
            found[k] = true;
        }
    }
    for (int k = 0; k < kTableCount; ++k) {
        if (!found[k]) {
            failure("missing table", kTableTags[k]);
            return;
        }
    }
    // Readers hold raw pointers into bytes, so they may be made only after the last insert, which
    // can move the buffer.
    const auto table = [&](int k) { return TableReader(bytes->data() + font.tables[k], font.lengths[k]); };
    // The fields read later must lie inside their tables, and the em size must not be 0.
    TableReader head = table(kHead), hhea = table(kHhea), os2 = table(kOs2);
    font.unitsPerEm = head.u16(18);
    font.longLoca = head.i16(50) != 0;
    font.numberOfHMetrics = hhea.u16(34);
    font.ascender = os2.i16(68);
    font.descender = os2.i16(70);
    if (head.failed() || hhea.failed() || os2.failed()) {
        failure("table too short", head.failed() ? "head" : hhea.failed() ? "hhea" : "OS/2");
        return;
    }
    if (font.unitsPerEm == 0) {
        failure("unitsPerEm is 0", 0);
        return;
    }
    // The subtable is chosen once: the last Unicode full-repertoire format 12, else the last Unicode BMP format 4,
    // else the last format 0.
    TableReader cmap = table(kCmap);
    int64_t best12 = -1, best4 = -1, best0 = -1;
    const uint32_t records = cmap.u16(2);
    // A broken record ends the search but not the load: a subtable found before it is still used.
    for (uint32_t k = 0; k < records && !cmap.failed(); ++k) {
        const uint16_t platform = cmap.u16(4 + 8 * k), encoding = cmap.u16(6 + 8 * k);
        const uint32_t offset = cmap.u32(8 + 8 * k);
        if (cmap.failed() || !cmap.has(offset, 2))
            break;
        const uint16_t format = cmap.u16(offset);
        if (platform == 3 && encoding == 10 && format == 12)
            best12 = offset;
        if (platform == 3 && encoding == 1 && format == 4)
            best4 = offset;
        if (format == 0)
            best0 = offset;
    }
    if (best12 >= 0)
        font.cmapSubtable = int32_t(best12), font.cmapFormat = 12;
    else if (best4 >= 0)
        font.cmapSubtable = int32_t(best4), font.cmapFormat = 4;
    else if (best0 >= 0)
        font.cmapSubtable = int32_t(best0), font.cmapFormat = 0;
    font.data = std::move(bytes);
    font_ = std::move(font);
}

// Null data or size 0 keeps the font already loaded and changes just its size. A pixelSize of 16
// with 2048 units per em gives a scale of 0.0078125, and all layout in font units is multiplied by
// it.
bool Canvas::setFont(const uint8_t* data, int size, float pixelSize) {
    if (data && size != 0)
        loadFont(data, size);
    if (!font_.loaded())
        return false;
    font_.scale = pixelSize / float(font_.unitsPerEm);
    return true;
}

// Moves text past one character before anything can return, even with no font loaded, so the loops
// over a string come to an end.
uint32_t Canvas::glyphForCharacter(const char*& text) const {
    uint32_t c = decodeCharacter(text);
    // Tab, line feed and the other controls from 9 to 13 are laid out as a space.
    if (c >= 9 && c <= 13)
        c = 32;
    if (!font_.loaded() || font_.cmapSubtable < 0)
        return 0;
    TableReader cmap(font_.data->data() + font_.tables[kCmap], font_.lengths[kCmap]);
    const uint64_t base = uint64_t(font_.cmapSubtable);
    if (font_.cmapFormat == 12) {
        const uint32_t groups = cmap.u32(base + 12);
        for (uint64_t g = 0; g < groups; ++g) {
            const uint64_t at = base + 16 + 12 * g;
            // The group count comes from the font, so the search ends where the table does,
            // whatever the count says.
            if (!cmap.has(at, 12))
                return 0;
            const uint32_t first = cmap.u32(at), last = cmap.u32(at + 4), glyph = cmap.u32(at + 8);
            // Glyphs run in step with the characters of a group: with first 65, last 90 and glyph
            // 36, character 67 gives 38.
            if (first <= c && c <= last)
                return glyph + (c - first);
        }
        return 0;
    }
    if (font_.cmapFormat == 4) {
        // The field holds twice the number of segments, which is the byte length of each of the
        // four parallel arrays. Two padding bytes separate the end codes from the start codes,
        // hence 14 for the first array and 16 for the others.
        const uint32_t segX2 = cmap.u16(base + 6);
        for (uint32_t s = 0; s < segX2 / 2; ++s) {
            const uint32_t end = cmap.u16(base + 14 + 2 * s);
            const uint32_t start = cmap.u16(base + 16 + segX2 + 2 * s);
            const uint32_t delta = cmap.u16(base + 16 + 2 * segX2 + 2 * s);
            const uint64_t rangeAt = base + 16 + 3 * uint64_t(segX2) + 2 * s;
            const uint32_t range = cmap.u16(rangeAt);
            if (cmap.failed())
                return 0;
            if (start <= c && c <= end) {
                // The delta works modulo 65536, which allows negative shifts: character 65 with
                // delta 65507 gives 65572 & 0xFFFF = 36.
                if (range == 0)
                    return (c + delta) & 0xFFFF;
                // A nonzero range is a byte distance counted from the place where it is stored
                // itself. Glyph 0 found there means no glyph, so the delta must not be added to
                // it.
                const uint32_t g = cmap.u16(rangeAt + range + 2 * uint64_t(c - start));
                return g == 0 || cmap.failed() ? 0 : (g + delta) & 0xFFFF;
            }
        }
        return 0;
    }
    return c <= 255 ? cmap.u8(base + 6 + c) : 0;
}

int32_t Canvas::advanceWidth(uint32_t glyph) const {
    if (!font_.loaded() || font_.numberOfHMetrics == 0)
        return 0;
    TableReader hmtx(font_.data->data() + font_.tables[kHmtx], font_.lengths[kHmtx]);
    // Glyphs beyond the last metrics record share its advance. The test for 0 records above keeps
    // the subtraction from going negative.
    const uint32_t index = std::min<uint32_t>(glyph, uint32_t(font_.numberOfHMetrics - 1));
    return hmtx.u16(4 * uint64_t(index));
}

float Canvas::measureText(const char* utf8) const {
    if (!utf8 || !font_.loaded())
        return 0.0f;
    // Adds whole font units and scales once at the end, so long texts gather no rounding error.
    int64_t sum = 0;
    for (const char* s = utf8; *s;)
        sum += advanceWidth(glyphForCharacter(s));
    return font_.scale * float(sum);
}

void Canvas::fillText(const char* utf8, float x, float y, float maxWidth) {
    addTextPath(utf8, false, x, y, maxWidth);
    renderPolygons(fillPaint_, false);
}

// addTextPath leaves the glyph outlines in polylines_, strokeLines turns them into stroke outlines
// in the same place, and only then can they be rendered.
void Canvas::strokeText(const char* utf8, float x, float y, float maxWidth) {
    addTextPath(utf8, true, x, y, maxWidth);
    strokeLines();
    renderPolygons(strokePaint_, false);
}

// Replaces polylines_ with the device outlines of the text. They are cleared before the early
// return, so a call with nothing to draw does not render what an earlier one left. The negated
// test rejects a maxWidth of NaN as well as 0 and below.
void Canvas::addTextPath(const char* utf8, bool stroking, float x, float y, float maxWidth) {
    const float tau = stroking ? strokeTolerance() : -1.0f;
    polylines_.clear();
    polylineSubpaths_.clear();
    if (!(maxWidth > 0.0f) || !utf8 || !font_.loaded())
        return;
    const float scale = font_.scale;
    float q = 1.0f, width = 0.0f;
    // Measuring walks the whole text, so it is skipped when neither the squeeze nor the alignment
    // needs the width.
    if (maxWidth != 1e30f || textAlign != TextAlign::left) {
        width = measureText(utf8);
        // At most 1, so text is squeezed and never stretched: a width of 200 in a maxWidth of 100
        // gives 0.5, a width of 50 gives 1.
        q = maxWidth / std::max(maxWidth, width);
    }
    if (textAlign == TextAlign::center)
        x -= 0.5f * width * q;
    else if (textAlign == TextAlign::right)
        x -= width * q;
    const float asc = float(font_.ascender), desc = float(font_.descender);
    const float size = scale * float(font_.unitsPerEm);
    // Scales ascent and descent so that together they span the font size. With 1500, -500 and size
    // 20, u is 0.01: top moves y by 15, middle by 5 and bottom by -5.
    const float u = size / (asc - desc);
    switch (textBaseline) {
    case TextBaseline::top:
        y += asc * u;
        break;
    case TextBaseline::middle:
        y += 0.5f * (asc + desc) * u;
        break;
    case TextBaseline::bottom:
        y += desc * u;
        break;
    case TextBaseline::hanging:
        y += 0.6f * size;
        break;
    default:
        break;
    }
    const Transform forward = forward_, inverse = inverse_;
    int64_t pen = 0;
    for (const char* s = utf8; *s;) {
        const uint32_t glyph = glyphForCharacter(s);
        // forward_ is replaced for the length of the loop so that apply() takes font units
        // straight to the device. The scale is negative in y because font outlines have y pointing
        // up. The pen stays in whole font units, and q narrows both the glyph and its position.
        forward_ = multiply(forward, {q * scale, 0, 0, -scale, x + float(pen) * q * scale, y});
        const size_t points = polylines_.size(), subpaths = polylineSubpaths_.size();
        // Both budgets start afresh for each character and are shared by all components below it.
        int components = kMaxComponents, glyphPoints = kMaxGlyphPoints;
        if (!addGlyphOutline(glyph, tau, 0, components, glyphPoints)) {
            // A damaged glyph draws nothing at all, not a part of itself.
            polylines_.resize(points);
            polylineSubpaths_.resize(subpaths);
        }
        pen += advanceWidth(glyph);
    }
    // Has to come before strokeLines(), which maps these points back with the transform of the
    // canvas.
    forward_ = forward;
    inverse_ = inverse;
}

// Adds one glyph, calling itself for the parts of a composite. False means damaged or over budget
// and travels up to addTextPath, which removes whatever was added.
bool Canvas::addGlyphOutline(uint32_t glyph, float tau, int depth, int& components, int& points) {
    if (depth > kMaxCompositeDepth || --components < 0)
        return false;
    TableReader loca(font_.data->data() + font_.tables[kLoca], font_.lengths[kLoca]);
    uint64_t start, end;
    // A glyph lies between its own offset and the next one. The short form stores half the offset,
    // so 300 stands for byte 600.
    if (font_.longLoca) {
        start = loca.u32(4 * uint64_t(glyph));
        end = loca.u32(4 * uint64_t(glyph) + 4);
    } else {
        start = 2 * uint64_t(loca.u16(2 * uint64_t(glyph)));
        end = 2 * uint64_t(loca.u16(2 * uint64_t(glyph) + 2));
    }
    if (loca.failed())
        return false;
    // A glyph without outline, such as a space, is valid and draws nothing.
    if (start == end)
        return true;
    if (start > end || end > font_.lengths[kGlyf])
        return false;
    const uint8_t* data = font_.data->data() + font_.tables[kGlyf] + start;
    // Bounded by this glyph and not by the whole table, so a damaged record cannot read into its
    // neighbour.
    TableReader record(data, end - start);
    const int contours = record.i16(0);
    if (record.failed())
        return false;
    if (contours >= 0)
        return addSimpleGlyph(data, uint32_t(end - start), contours, tau, points);

    // Skips the contour count and the bounding box. Each pass moves on by at least 6 bytes and a
    // read past the end fails, so the loop ends even if the flag for more components stays set.
    uint64_t at = 10;
    uint32_t flags;
    do {
        flags = record.u16(at) & 0xFF;
        const uint32_t component = record.u16(at + 2);
        at += 4;
        float dx, dy;
        if (flags & 0x01) {
            dx = record.i16(at), dy = record.i16(at + 2);
            at += 4;
        } else {
            dx = int8_t(record.u8(at)), dy = int8_t(record.u8(at + 1));
            at += 2;
        }
        Transform m{1, 0, 0, 1, 0, 0};
        if (flags & 0x08) {
            m.a = m.d = record.f2dot14(at);
            at += 2;
        } else if (flags & 0x40) {
            m.a = record.f2dot14(at), m.d = record.f2dot14(at + 2);
            at += 4;
        } else if (flags & 0x80) {
            m.a = record.f2dot14(at), m.b = record.f2dot14(at + 2);
            m.c = record.f2dot14(at + 4), m.d = record.f2dot14(at + 6);
            at += 8;
        }
        if (record.failed())
            return false;
        // Components placed by matching points are not supported: the glyph ends with what it has so far.
        if (!(flags & 0x02))
            return true;
        const Transform parent = forward_;
        // The component's own matrix acts first and the offset after it, so dx and dy are in the
        // parent's units and are not scaled by m.
        forward_ = multiply(multiply(parent, {1, 0, 0, 1, dx, dy}), m);
        const bool ok = addGlyphOutline(component, tau, depth + 1, components, points);
        // Restored before the result is looked at, so a failed component does not leave its matrix
        // behind.
        forward_ = parent;
        if (!ok)
            return false;
    } while (flags & 0x20);
    return true;
}

bool Canvas::addSimpleGlyph(const uint8_t* data, uint32_t size, int contours, float tau, int& budget) {
    if (contours == 0)
        return true;
    TableReader g(data, size);
    int32_t last = -1;
    for (int k = 0; k < contours; ++k) {
        const int32_t endPoint = g.u16(10 + 2 * uint64_t(k));
        // End points must rise strictly. This gives every contour at least one point and keeps the
        // later walk over first to lastPoint inside count.
        if (endPoint <= last)
            return false;
        last = endPoint;
    }
    const uint32_t count = uint32_t(last) + 1;
    // Charged before the buffers are sized, so composites that repeat a large glyph run out here.
    budget -= int(count);
    if (g.failed() || budget < 0)
        return false;
    uint64_t at = 10 + 2 * uint64_t(contours);
    at += 2 + uint64_t(g.u16(at)); // past the instructions
    glyphFlags_.resize(count);
    glyphPoints_.resize(count);
    // A repeat count may claim more points than there are, hence the second test of p in the inner
    // loop. After a failed read the remaining flags can be left over from another glyph, which
    // does no harm: the failed() test after the coordinates drops the result.
    for (uint32_t p = 0; p < count && !g.failed();) {
        const uint8_t flag = g.u8(at++);
        uint32_t repeat = 1;
        if (flag & 0x08)
            repeat += g.u8(at++);
        for (; repeat > 0 && p < count; --repeat)
            glyphFlags_[p++] = flag;
    }
    // Coordinates are running sums of deltas of 0, 1 or 2 bytes as the flags say.
    int64_t x = 0, y = 0;
    for (uint32_t p = 0; p < count; ++p) {
        const uint8_t flag = glyphFlags_[p];
        // For a one-byte delta, 0x10 is the sign: byte 5 adds 5 if it is set and subtracts 5 if
        // not. Without 0x02 the same bit means that x is unchanged and no bytes are stored.
        if (flag & 0x02) {
            const int64_t delta = g.u8(at++);
            x += (flag & 0x10) ? delta : -delta;
        } else if (!(flag & 0x10)) {
            x += g.i16(at);
            at += 2;
        }
        glyphPoints_[p].x = float(x);
    }
    for (uint32_t p = 0; p < count; ++p) {
        const uint8_t flag = glyphFlags_[p];
        if (flag & 0x04) {
            const int64_t delta = g.u8(at++);
            y += (flag & 0x20) ? delta : -delta;
        } else if (!(flag & 0x20)) {
            y += g.i16(at);
            at += 2;
        }
        // All x deltas are stored before the first y delta, so x waits in font units until here,
        // where the complete point can go to device space.
        const Point d = apply(glyphPoints_[p].x, float(y));
        glyphPoints_[p] = {d.x, d.y, (flag & 0x01) != 0};
    }
    if (g.failed())
        return false;

    const auto mid = [](Point a, Point b) { return Point{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; };
    const auto quad = [&](Point o, Point c, Point n) {
        flattenCubic(o, {o.x + (c.x - o.x) * kTwoThirds, o.y + (c.y - o.y) * kTwoThirds},
                     {n.x + (c.x - n.x) * kTwoThirds, n.y + (c.y - n.y) * kTwoThirds}, n, tau);
    };
    // Two off-curve points in a row imply an on-curve point halfway between them. O is the
    // on-curve point reached so far, F the first one put out, L the previous point as stored and J
    // the first as stored. For on P0, off P1, off P2, on P3 the loop draws P0 to mid(P1, P2) round
    // P1, then on to P3 round P2.
    uint32_t first = 0;
    for (int k = 0; k < contours; ++k) {
        const uint32_t lastPoint = g.u16(10 + 2 * uint64_t(k));
        const size_t before = polylines_.size();
        const Point J{glyphPoints_[first].x, glyphPoints_[first].y};
        const bool firstOn = glyphPoints_[first].onCurve;
        bool output = false;
        Point F{0, 0}, O{0, 0};
        if (firstOn) {
            polylines_.push_back(J);
            F = O = J;
            output = true;
        }
        Point L = J;
        bool lOn = firstOn;
        for (uint32_t t = first + 1; t <= lastPoint; ++t) {
            const Point T{glyphPoints_[t].x, glyphPoints_[t].y};
            const bool tOn = glyphPoints_[t].onCurve;
            const Point N = tOn ? T : mid(L, T);
            // An off-curve point after an on-curve one draws nothing yet; its curve waits for the
            // next point. If the contour starts off the curve, the first N becomes the start, and
            // the curve round J is left for the closing step.
            if ((tOn && lOn) || !output) {
                polylines_.push_back(N);
                if (!output)
                    F = N;
                output = true;
                O = N;
            } else if (!lOn) {
                quad(O, L, N);
                O = N;
            }
            L = T;
            lOn = tOn;
        }
        first = lastPoint + 1;
        if (!output)
            continue; // a lone off-curve point outlines nothing
        // Closes the contour. If just one of the two ends is off the curve, it is the control
        // point of a single curve back to F. If both are, a midpoint is implied between them and
        // two curves are needed. If neither is, pushing F below draws the straight side.
        if (firstOn != lOn) {
            quad(O, lOn ? J : L, F);
        } else if (!firstOn) {
            const Point M = mid(J, L);
            quad(O, L, M);
            quad(M, J, F);
        }
        polylines_.push_back(F);
        polylineSubpaths_.push_back({polylines_.size() - before, true});
    }
    return true;
}

} // namespace Tulm::Carto
