// Canvas text from TrueType fonts: FreeType is the reference for advances and outlines, fontTools makes the small
// and the damaged fonts (tests/data/carto/make_fonts.py), Debian's DejaVu and Noto fonts are the real material.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Carto/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <array>
#include <cmath>

using Tulm::Carto::Canvas;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLinearB = "/usr/share/fonts/truetype/noto/NotoSansLinearB-Regular.ttf";

// The fonts of make_fonts.py, made once per run; empty when fontTools is missing.
const std::string& madeFonts() {
    static const std::string folder = [] {
        if (!CanvasTest::pythonHas("fontTools"))
            return std::string();
        const std::string out = CanvasTest::scratchFolder() + "/fonts";
        const std::string command = "mkdir -p '" + out + "' && /usr/bin/python3 '" +
                                    CanvasTest::dataPath("make_fonts.py") + "' '" + out + "'" +
                                    (CanvasTest::fileExists(kDejaVu) ? std::string(" '") + kDejaVu + "'" : "");
        return std::system(command.c_str()) == 0 ? out : std::string();
    }();
    return folder;
}

// FreeType's view of one font file: advances and outlines in font units, no hinting.
class FreeTypeFont {
public:
    explicit FreeTypeFont(const std::string& path) {
        if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
            face_ = nullptr;
    }
    ~FreeTypeFont() {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    bool ok() const { return face_ != nullptr; }
    int unitsPerEm() const { return face_->units_per_EM; }
    unsigned glyph(uint32_t c) const { return FT_Get_Char_Index(face_, c); }

    long advance(uint32_t c) const {
        FT_Fixed advance = 0;
        FT_Get_Advance(face_, glyph(c), FT_LOAD_NO_SCALE, &advance);
        return long(advance);
    }

    // The glyph's outline as a canvas path at pen position (x, y), pixelSize pixels per em, then filled.
    void fill(Canvas& canvas, uint32_t c, float x, float y, float pixelSize) const {
        ASSERT_EQ(FT_Load_Glyph(face_, glyph(c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const float scale = pixelSize / float(unitsPerEm());
        canvas.save();
        canvas.setTransform(scale, 0, 0, -scale, x, y);
        canvas.beginPath();
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user) {
            static_cast<Canvas*>(user)->moveTo(float(to->x), float(to->y));
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user) {
            static_cast<Canvas*>(user)->lineTo(float(to->x), float(to->y));
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
            static_cast<Canvas*>(user)->quadraticCurveTo(float(c->x), float(c->y), float(to->x), float(to->y));
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
            static_cast<Canvas*>(user)->bezierCurveTo(float(c1->x), float(c1->y), float(c2->x), float(c2->y),
                                                      float(to->x), float(to->y));
            return 0;
        };
        FT_Outline_Decompose(&face_->glyph->outline, &funcs, &canvas);
        canvas.restore();
        canvas.fill();
        canvas.beginPath();
    }

    // FreeType's own anti-aliased rendering of the glyph with its origin at integer (x, y).
    std::vector<uint8_t> render(int width, int height, uint32_t c, int x, int y, int pixelSize) const {
        std::vector<uint8_t> out(size_t(width) * height);
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize));
        if (FT_Load_Glyph(face_, glyph(c), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            return out;
        const FT_Bitmap& b = face_->glyph->bitmap;
        for (unsigned i = 0; i < b.rows; ++i)
            for (unsigned j = 0; j < b.width; ++j) {
                const int px = x + face_->glyph->bitmap_left + int(j), py = y - face_->glyph->bitmap_top + int(i);
                if (px >= 0 && py >= 0 && px < width && py < height)
                    out[size_t(py) * width + px] = b.buffer[i * b.pitch + j];
            }
        return out;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

struct Difference {
    int maximum = 0;
    double mean = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.maximum = std::max(d.maximum, diff);
        if (a[i] || b[i]) {
            sum += diff;
            ++n;
        }
    }
    d.mean = n ? sum / n : 0;
    return d;
}

bool loadFont(Canvas& canvas, const std::string& path, float pixelSize) {
    const std::vector<uint8_t> bytes = CanvasTest::readFile(path);
    return canvas.setFont(bytes.data(), int(bytes.size()), pixelSize);
}

class CanvasText : public ::testing::Test {
protected:
    void requireFile(const char* path, const char* package) {
        if (!CanvasTest::fileExists(path))
            GTEST_SKIP() << path << " is missing (" << package << ")";
    }
    void requireMadeFonts() {
        if (madeFonts().empty())
            GTEST_SKIP() << "python3-fonttools is not installed";
    }
};

// Rows and columns covered (alpha above half) of the whole canvas: {minX, minY, maxX + 1, maxY + 1}.
std::array<int, 4> inkBox(const Canvas& canvas) {
    const std::vector<uint8_t> a = CanvasTest::alpha(canvas);
    std::array<int, 4> box{canvas.width(), canvas.height(), 0, 0};
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (a[size_t(y) * canvas.width() + x] > 128) {
                box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
            }
    return box;
}

} // namespace

TEST_F(CanvasText, MeasureTextIsFreeTypesSumOfAdvances) {
    requireFile(kDejaVu, "fonts-dejavu-core");
    const FreeTypeFont ft(kDejaVu);
    ASSERT_TRUE(ft.ok());
    Canvas canvas(8, 8);
    ASSERT_TRUE(loadFont(canvas, kDejaVu, 20));
    struct Case {
        const char* utf8;
        std::vector<uint32_t> characters;
    };
    const Case cases[] = {
        {"Hello, World", {'H', 'e', 'l', 'l', 'o', ',', ' ', 'W', 'o', 'r', 'l', 'd'}},
        {"W\xC3\xB6rld \xC3\xA7\xE2\x82\xAC", {'W', 0xF6, 'r', 'l', 'd', ' ', 0xE7, 0x20AC}},
        {"a\tb\nc", {'a', ' ', 'b', ' ', 'c'}}, // tab and line feed measure as spaces
        {"\xC3\x28", {0xFFFD, '('}},            // a lead byte without its continuation
        {"\xFF"
         "a",
         {0xFFFD, 'a'}},                 // a byte that leads nothing
        {"\xE2\x82", {0xFFFD}},          // cut at the end of the text
        {"\xF0\x9F\x98\x80", {0x1F600}}, // outside DejaVu: the missing glyph's advance
        {"", {}},
    };
    for (const Case& c : cases) {
        long sum = 0;
        for (uint32_t ch : c.characters)
            sum += ft.advance(ch);
        EXPECT_NEAR(canvas.measureText(c.utf8), 20.0 * sum / ft.unitsPerEm(), 1e-3) << c.utf8;
    }
    EXPECT_EQ(canvas.measureText(nullptr), 0.0f);
    const float at20 = canvas.measureText("Hello");
    ASSERT_TRUE(canvas.setFont(nullptr, 0, 40)); // resizes the loaded font
    EXPECT_NEAR(canvas.measureText("Hello"), 2 * at20, 1e-3);
    // Transform-independent.
    canvas.scale(3, 3);
    EXPECT_NEAR(canvas.measureText("Hello"), 2 * at20, 1e-3);
}

TEST_F(CanvasText, GlyphOutlinesMatchFreeType) {
    requireFile(kDejaVu, "fonts-dejavu-core");
    const FreeTypeFont ft(kDejaVu);
    ASSERT_TRUE(ft.ok());
    // é and Ç are composites in DejaVu Sans; & and g have curves of every kind.
    const std::pair<const char*, uint32_t> glyphs[] = {
        {"A", 'A'}, {"g", 'g'}, {"&", '&'}, {"\xC3\xA9", 0xE9}, {"\xC3\x87", 0xC7}, {"\xEF\xBF\xBD", 0xFFFD}};
    for (const auto& [utf8, code] : glyphs) {
        SCOPED_TRACE(utf8);
        Canvas ours(64, 72), reference(64, 72);
        ASSERT_TRUE(loadFont(ours, kDejaVu, 48));
        ours.fillText(utf8, 8, 56);
        ft.fill(reference, code, 8, 56, 48);
        // The same quadratic pieces, split where each contour starts: a few steps at most.
        const Difference outline = compare(CanvasTest::alpha(ours), CanvasTest::alpha(reference));
        EXPECT_LE(outline.maximum, 6);
        EXPECT_LE(outline.mean, 0.5);
        EXPECT_GT(CanvasTest::coveredArea(ours), 100.0);
        // FreeType's own rasterizer, on its 1/64-pixel grid: the same shape within a few steps.
        const Difference rendered = compare(CanvasTest::alpha(ours), ft.render(64, 72, code, 8, 56, 48));
        EXPECT_LE(rendered.maximum, 40);
        EXPECT_LE(rendered.mean, 4.0);
    }
}

TEST_F(CanvasText, SupplementaryPlaneGlyphThroughCmap12) {
    requireFile(kLinearB, "fonts-noto-core");
    const FreeTypeFont ft(kLinearB);
    ASSERT_TRUE(ft.ok());
    ASSERT_NE(ft.glyph(0x10000), 0u);
    Canvas ours(64, 64), reference(64, 64), missing(64, 64);
    ASSERT_TRUE(loadFont(ours, kLinearB, 40));
    ours.fillText("\xF0\x90\x80\x80", 8, 48); // U+10000
    ft.fill(reference, 0x10000, 8, 48, 40);
    EXPECT_LE(compare(CanvasTest::alpha(ours), CanvasTest::alpha(reference)).maximum, 2);
    EXPECT_GT(CanvasTest::coveredArea(ours), 50.0);
    ft.fill(missing, 0x10FFFD, 8, 48, 40); // glyph 0: a different picture
    EXPECT_GT(compare(CanvasTest::alpha(ours), CanvasTest::alpha(missing)).maximum, 128);
    EXPECT_NEAR(ours.measureText("\xF0\x90\x80\x80"), 40.0 * ft.advance(0x10000) / ft.unitsPerEm(), 1e-3);
}

TEST_F(CanvasText, MalformedUtf8DrawsTheReplacementGlyph) {
    requireFile(kDejaVu, "fonts-dejavu-core");
    Canvas bad(96, 48), good(96, 48);
    ASSERT_TRUE(loadFont(bad, kDejaVu, 32));
    ASSERT_TRUE(loadFont(good, kDejaVu, 32));
    bad.fillText("\xC3\x28", 4, 36);
    good.fillText("\xEF\xBF\xBD(", 4, 36);
    EXPECT_EQ(CanvasTest::alpha(bad), CanvasTest::alpha(good));
}

TEST_F(CanvasText, SetFontKeepsOnlyAGoodFont) {
    requireFile(kDejaVu, "fonts-dejavu-core");
    requireMadeFonts();
    Canvas canvas(8, 8);
    EXPECT_FALSE(canvas.setFont(nullptr, 0, 20)); // nothing loaded yet
    const std::vector<uint8_t> dejavu = CanvasTest::readFile(kDejaVu);
    EXPECT_FALSE(canvas.setFont(dejavu.data(), 5, 20));
    ASSERT_TRUE(canvas.setFont(dejavu.data(), int(dejavu.size()), 20));
    const float width = canvas.measureText("abc");
    std::vector<uint8_t> copy = dejavu;
    copy[0] = 'X';
    EXPECT_FALSE(canvas.setFont(copy.data(), int(copy.size()), 20)); // not a TrueType font: and the old one goes
    EXPECT_EQ(canvas.measureText("abc"), 0.0f);
    EXPECT_FALSE(canvas.setFont(nullptr, 0, 20));
    // The font is copied: the caller's bytes may go.
    {
        std::vector<uint8_t> transient = dejavu;
        ASSERT_TRUE(canvas.setFont(transient.data(), int(transient.size()), 20));
        std::fill(transient.begin(), transient.end(), 0);
    }
    EXPECT_NEAR(canvas.measureText("abc"), width, 1e-4);

    for (const char* name : {"no_os2.ttf", "truncated.ttf"}) {
        SCOPED_TRACE(name);
        Canvas broken(8, 8);
        EXPECT_FALSE(loadFont(broken, madeFonts() + "/" + name, 20));
        EXPECT_FALSE(broken.setFont(nullptr, 0, 20));
        broken.fillText("abc", 0, 8);
        EXPECT_EQ(broken.measureText("abc"), 0.0f);
    }
}

TEST_F(CanvasText, DamagedTablesDrawNothingRatherThanReadOutside) {
    requireFile(kDejaVu, "fonts-dejavu-core");
    requireMadeFonts();
    std::string all;
    for (int c = 32; c < 127; ++c)
        all += char(c);
    all += "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD\xF0\x9F\x98\x80\xEE\x80\x80"; // é € U+FFFD U+1F600 U+E000
    for (const char* name : {"short_glyf.ttf", "bad_cmap.ttf"}) {
        SCOPED_TRACE(name);
        Canvas canvas(512, 64);
        ASSERT_TRUE(loadFont(canvas, madeFonts() + "/" + name, 12));
        canvas.fillText(all.c_str(), 0, 40);
        canvas.strokeText(all.c_str(), 0, 56);
        EXPECT_GT(canvas.measureText(all.c_str()), 0.0f);
    }
    // Glyphs in the half of glyf that is left still draw; the ones past it draw nothing.
    Canvas cut(64, 64), whole(64, 64);
    ASSERT_TRUE(loadFont(cut, madeFonts() + "/short_glyf.ttf", 40));
    ASSERT_TRUE(loadFont(whole, kDejaVu, 40));
    cut.fillText("A", 8, 48);
    whole.fillText("A", 8, 48);
    EXPECT_EQ(CanvasTest::alpha(cut), CanvasTest::alpha(whole));
    Canvas late(64, 64);
    ASSERT_TRUE(loadFont(late, madeFonts() + "/short_glyf.ttf", 40));
    late.fillText("\xEF\xBF\xBD", 8, 48); // near the end of DejaVu's glyph order
    EXPECT_EQ(CanvasTest::coveredArea(late), 0.0);
}

TEST_F(CanvasText, EndlessCompositesFailCleanly) {
    requireMadeFonts();
    const std::string hostile = madeFonts() + "/hostile.ttf";
    const auto area = [&](const char* text) {
        Canvas canvas(256, 100);
        EXPECT_TRUE(loadFont(canvas, hostile, 100));
        canvas.fillText(text, 0, 80);
        return CanvasTest::coveredArea(canvas);
    };
    const double square = 50 * 70; // 'B': 500 x 700 units at 0.1 pixel per unit
    EXPECT_NEAR(area("B"), square, 0.5);
    EXPECT_EQ(area("S"), 0.0);            // a composite of itself
    EXPECT_EQ(area("C"), 0.0);            // two composites of each other
    EXPECT_EQ(area("F"), 0.0);            // a billion leaves
    EXPECT_NEAR(area("SB"), square, 0.5); // a failed glyph still advances
    EXPECT_NEAR(area("P"), square, 0.5);  // ends at the component placed by matching points
}

TEST_F(CanvasText, ContoursOfEveryStartAndScaledComponents) {
    requireMadeFonts();
    const std::string shapes = madeFonts() + "/shapes.ttf";
    const FreeTypeFont ft(shapes);
    ASSERT_TRUE(ft.ok());
    for (char c : {'B', 'O', 'Q', 'H'}) {
        SCOPED_TRACE(c);
        Canvas ours(80, 100), reference(80, 100);
        ASSERT_TRUE(loadFont(ours, shapes, 100));
        const char text[2] = {c, 0};
        ours.fillText(text, 10, 90);
        ft.fill(reference, uint32_t(c), 10, 90, 100);
        EXPECT_LE(compare(CanvasTest::alpha(ours), CanvasTest::alpha(reference)).maximum, 2);
        EXPECT_GT(CanvasTest::coveredArea(ours), 100.0);
    }
    // 'H' is 'B' at half size moved by (100, 100) units: 25 x 35 pixels from (20, 45) to (45, 80).
    Canvas h(80, 100);
    ASSERT_TRUE(loadFont(h, shapes, 100));
    h.fillText("H", 10, 90);
    EXPECT_NEAR(CanvasTest::coveredArea(h), 25 * 35, 0.5);
    EXPECT_EQ(inkBox(h), (std::array<int, 4>{20, 45, 45, 80}));
}

TEST_F(CanvasText, AlignmentBaselinesAndSqueeze) {
    requireMadeFonts();
    const std::string shapes = madeFonts() + "/shapes.ttf";
    // 'B' at 100 pixels per em: 50 x 70 pixels, advance 60; ascender 80 and descender -20 pixels.
    struct Case {
        int align, baseline;
        float x, y, maxWidth;
        std::array<int, 4> box;
    };
    using A = Canvas::TextAlign;
    using L = Canvas::TextBaseline;
    const Case cases[] = {
        {A::left, L::alphabetic, 10, 80, 1e30f, {10, 10, 60, 80}},
        {A::right, L::alphabetic, 100, 80, 1e30f, {40, 10, 90, 80}},
        {A::center, L::alphabetic, 100, 80, 1e30f, {70, 10, 120, 80}},
        {A::left, L::top, 10, 10, 1e30f, {10, 20, 60, 90}},     // the ascender line at y
        {A::left, L::bottom, 10, 90, 1e30f, {10, 0, 60, 70}},   // the descender line at y
        {A::left, L::middle, 10, 50, 1e30f, {10, 10, 60, 80}},  // half way between, 30 above the baseline
        {A::left, L::hanging, 10, 20, 1e30f, {10, 10, 60, 80}}, // 0.6 em below y
        {A::left, L::alphabetic, 10, 80, 30, {10, 10, 35, 80}}, // squeezed to half the width
        {A::right, L::alphabetic, 100, 80, 30, {70, 10, 95, 80}},
        {A::left, L::alphabetic, 10, 80, 120, {10, 10, 60, 80}}, // wider than needed: not stretched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "align " << c.align << " baseline " << c.baseline << " max " << c.maxWidth);
        Canvas canvas(140, 100);
        ASSERT_TRUE(loadFont(canvas, shapes, 100));
        canvas.textAlign = c.align;
        canvas.textBaseline = c.baseline;
        canvas.fillText("B", c.x, c.y, c.maxWidth);
        EXPECT_EQ(inkBox(canvas), c.box);
    }
    Canvas none(140, 100);
    ASSERT_TRUE(loadFont(none, shapes, 100));
    none.fillText("B", 10, 80, 0);
    none.fillText(nullptr, 10, 80);
    EXPECT_EQ(CanvasTest::coveredArea(none), 0.0);
}

TEST_F(CanvasText, StrokeTextOutlinesAndFillTextKeepsThePath) {
    requireMadeFonts();
    const std::string shapes = madeFonts() + "/shapes.ttf";
    Canvas canvas(100, 100);
    ASSERT_TRUE(loadFont(canvas, shapes, 100));
    canvas.setLineWidth(2);
    canvas.strokeText("B", 10, 80);
    EXPECT_NEAR(CanvasTest::coveredArea(canvas), 52 * 72 - 48 * 68, 1.0); // a frame 2 pixels wide
    Canvas path(100, 100);
    ASSERT_TRUE(loadFont(path, shapes, 100));
    path.rectangle(70, 0, 10, 10);
    path.fillText("B", 10, 80);
    path.fill();
    EXPECT_NEAR(CanvasTest::coveredArea(path), 50 * 70 + 100, 0.5);
}

TEST_F(CanvasText, RandomlyDamagedFontsNeverCrash) {
    requireMadeFonts();
    // Bytes changed at random in small real fonts: whatever the tables then claim, every call returns, and under
    // AddressSanitizer no read leaves the font.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const char* name : {"shapes.ttf", "hostile.ttf"}) {
        const std::vector<uint8_t> original = CanvasTest::readFile(madeFonts() + "/" + name);
        ASSERT_FALSE(original.empty());
        int loaded = 0;
        for (int round = 0; round < 800; ++round) {
            std::vector<uint8_t> bytes = original;
            const int changes = 1 + int(next() % 8);
            for (int k = 0; k < changes; ++k)
                bytes[next() % bytes.size()] = uint8_t(next());
            if (next() % 4 == 0)
                bytes.resize(next() % bytes.size());
            Canvas canvas(64, 32);
            if (!canvas.setFont(bytes.data(), int(bytes.size()), 24))
                continue;
            ++loaded;
            canvas.fillText("BOQHSCFP\xC3\xA9", 2, 24);
            canvas.strokeText("BOQH", 2, 24);
            canvas.measureText("BOQHSCFP");
        }
        EXPECT_GT(loaded, 50) << name; // most damage leaves a loadable font to draw with
    }
}
