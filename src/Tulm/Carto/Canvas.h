#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm::Carto {

// A software 2D vector canvas with the drawing model of the HTML canvas 2D context: a drawing state with a save
// stack, a current path mapped through an affine transform, fill, stroke and clip, solid, gradient and image
// paints, shadows, text from a TrueType font, and 8-bit RGBA transfer in and out. Coverage is the exact area of
// the shape in each pixel (no sampling), kept as sorted runs. Pixels are linear-light premultiplied RGBA floats;
// sRGB appears only at the edges (colour setters, images, getImageData). Needs nothing but the C math library.
// One thread uses a canvas at a time; separate canvases are independent.
class Canvas {
public:
    // Plain int32 codes in the state; the wrappers give them names without scoping clashes (two kinds of round).
    struct LineCap {
        enum Value : int32_t { butt = 0, square = 1, round = 2 };
    };
    struct LineJoin {
        enum Value : int32_t { miter = 0, bevel = 1, round = 2 };
    };
    struct TextAlign {
        enum Value : int32_t { left = 0, right = 1, center = 2 };
    };
    struct TextBaseline {
        enum Value : int32_t { alphabetic = 0, top = 1, middle = 2, bottom = 3, hanging = 4 };
    };
    // Any nonzero slot selects the stroke paint.
    struct PaintSlot {
        enum Value : int32_t { fill = 0, stroke = 1 };
    };
    struct PaintType {
        enum Value : int32_t { solid = 0, linearGradient = 1, radialGradient = 2, pattern = 3 };
    };
    // Bit 0: no repetition along y; bit 1: none along x.
    struct Repetition {
        enum Value : int32_t { repeat = 0, repeatX = 1, repeatY = 2, noRepeat = 3 };
    };
    // Bits 0-1 pick the source factor (0, Da, 1, 1 - Da), bits 2-3 the destination factor (0, aS, 1, 1 - aS).
    struct CompositeOperation {
        enum Value : int32_t {
            clear = 0,
            sourceIn = 1,
            copy = 2,
            sourceOut = 3,
            destinationIn = 4,
            destinationAtop = 7,
            destination = 8,
            lighter = 10,
            destinationOver = 11,
            destinationOut = 12,
            sourceAtop = 13,
            sourceOver = 14,
            exclusiveOr = 15,
        };
    };

    struct Paint {
        int32_t type = PaintType::solid;
        // Solid: one premultiplied colour. Gradients: one straight (not premultiplied) colour per stop. Pattern:
        // the premultiplied texels row by row. All linear light.
        std::vector<float> colors;
        std::vector<float> stopOffsets;
        float x0 = 0.0f, y0 = 0.0f;
        float x1 = 0.0f, y1 = 0.0f;
        float r0 = 0.0f, r1 = 0.0f;
        int32_t patternWidth = 0, patternHeight = 0;
        int32_t repetition = Repetition::repeat;
    };

    struct SubpathInfo {
        uint64_t count = 0;
        bool closed = false;
    };

    // A change of coverage at pixel (x, y): the coverage of a pixel is the sum of the deltas of its row up to it.
    struct Run {
        uint16_t x = 0;
        uint16_t y = 0;
        float delta = 0.0f;
    };

    // Sizes outside 1..maxSize give an empty canvas on which every call does nothing.
    static constexpr int maxSize = 16384;

    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    int32_t globalCompositeOperation = CompositeOperation::sourceOver;
    float shadowOffsetX = 0.0f; // device pixels
    float shadowOffsetY = 0.0f;
    int32_t lineCap = LineCap::butt;
    int32_t lineJoin = LineJoin::miter;
    float lineDashOffset = 0.0f;
    int32_t textAlign = TextAlign::left;
    int32_t textBaseline = TextBaseline::alphabetic;

    // State setters ignore invalid values and keep the old one.
    void setGlobalAlpha(float alpha);
    void setShadowColor(float r, float g, float b, float a);
    void setShadowBlur(float blur);
    void setLineWidth(float width);
    void setMiterLimit(float limit);
    void setLineDash(const float* segments, int count);
    void save();
    void restore();

    // Transform (radians); each one maps user space to device space, the new matrix applied first.
    void scale(float x, float y);
    void rotate(float angle);
    void translate(float x, float y);
    void transform(float a, float b, float c, float d, float e, float f);
    void setTransform(float a, float b, float c, float d, float e, float f);

    // Path building in user space; points are stored in device space through the transform in force.
    void beginPath();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void quadraticCurveTo(float cx, float cy, float x, float y);
    void bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void arc(float x, float y, float radius, float startAngle, float endAngle, bool counterclockwise = false);
    void arcTo(float x1, float y1, float x2, float y2, float radius);
    void rectangle(float x, float y, float width, float height);
    void closePath();
    // (x, y) in canvas pixels; nonzero rule, points on an edge are inside.
    bool isPointInPath(float x, float y);

    // Paints; colours are sRGB components 0..1.
    void setColor(int slot, float r, float g, float b, float a);
    void setLinearGradient(int slot, float x0, float y0, float x1, float y1);
    void setRadialGradient(int slot, float x0, float y0, float r0, float x1, float y1, float r1);
    void addColorStop(int slot, float offset, float r, float g, float b, float a);
    void setPattern(int slot, const uint8_t* rgba, int width, int height, int stride, int repetition);

    // Drawing with the current state. Images are RGBA8 rows `stride` bytes apart.
    void fill();
    void stroke();
    void clip();
    void fillRectangle(float x, float y, float width, float height);
    void strokeRectangle(float x, float y, float width, float height);
    void clearRectangle(float x, float y, float width, float height);
    void drawImage(const uint8_t* rgba, int width, int height, int stride, float x, float y, float dw, float dh);
    // Canvas pixels, untouched by the transform; outside parts read as zeros and are not written.
    void getImageData(uint8_t* rgba, int width, int height, int stride, int x, int y) const;
    void putImageData(const uint8_t* rgba, int width, int height, int stride, int x, int y);

    // Text on one line with the font's advance widths. `setFont` with null data only resizes the loaded font.
    bool setFont(const uint8_t* data, int size, float pixelSize);
    void fillText(const char* utf8, float x, float y, float maxWidth = 1e30f);
    void strokeText(const char* utf8, float x, float y, float maxWidth = 1e30f);
    float measureText(const char* utf8) const;

private:
    struct Point {
        float x, y;
    };
    struct Transform {
        float a, b, c, d, e, f;
    };
    // The copied tables of the loaded font with what the text code reads of them, checked once at load.
    struct Font {
        std::shared_ptr<const std::vector<uint8_t>> data; // offset table, records, then the eight tables
        int32_t tables[8] = {};                           // cmap, glyf, head, hhea, hmtx, loca, maxp, OS/2
        uint32_t lengths[8] = {};
        float scale = 0.0f; // pixels per font unit
        int32_t unitsPerEm = 0;
        bool longLoca = false;
        int32_t numberOfHMetrics = 0;
        int32_t ascender = 0, descender = 0;
        int32_t cmapSubtable = -1; // offset of the chosen subtable inside cmap, -1 for none
        int32_t cmapFormat = 0;
        bool loaded() const { return data != nullptr; }
    };
    struct SavedState;
    struct GlyphPoint {
        float x, y;
        bool onCurve;
    };

    static Transform multiply(const Transform& m, const Transform& n);
    Point apply(float x, float y) const;
    Point toUser(const Point& p) const;
    void setForward(const Transform& t);
    float determinant() const;

    // Paths and flattening.
    void flattenPath(bool stroking);
    float strokeTolerance() const;
    void flattenCubic(Point p0, Point p1, Point p2, Point p3, float tau);
    void subdivideCubic(Point p0, Point p1, Point p2, Point p3, int depth, float tau);

    // Rasterization and compositing.
    void rasterizeLines(float extra, float ox, float oy);
    void addRunsForEdge(float x0, float y0, float x1, float y1);
    void sortRuns();
    void renderPolygons(Paint& paint, bool clampTexels);
    void renderShadow(Paint& paint, bool clampTexels);
    void samplePaint(Paint& paint, float x, float y, bool clampTexels, float out[4]);
    static void filterTaps(const float* colors, int pw, int ph, bool clampTexels, float uc, float vc, float kx,
                           float ky, int i0, int i1, int j0, int j1, float* wx, int32_t* cx, float out[4]);
    bool sampleTranslatedPattern(Paint& paint, bool clampTexels, int y, int x0, int n, float* out) const;
    void compositeSpan(Paint& paint, bool clampTexels, int y, int x0, int x1, float shape, float mask);
    void setImagePaint(Paint& paint, const uint8_t* rgba, int width, int height, int stride, int repetition);
    void setRectanglePolyline(float x, float y, float w, float h);

    // Strokes.
    void strokeLines();
    void dashLines();
    void addHalfStroke(uint64_t first, uint64_t last, bool closed);

    // Text.
    uint32_t glyphForCharacter(const char*& text) const;
    int32_t advanceWidth(uint32_t glyph) const;
    void addTextPath(const char* utf8, bool stroking, float x, float y, float maxWidth);
    bool addGlyphOutline(uint32_t glyph, float tau, int depth, int& components, int& points);
    bool addSimpleGlyph(const uint8_t* glyph, uint32_t size, int contours, float tau, int& points);
    void loadFont(const uint8_t* data, int size);

    int32_t width_ = 0;
    int32_t height_ = 0;
    Transform forward_{1, 0, 0, 1, 0, 0};
    Transform inverse_{1, 0, 0, 1, 0, 0};
    float globalAlpha_ = 1.0f;
    float shadowColor_[4] = {0, 0, 0, 0}; // linear, premultiplied
    float shadowBlur_ = 0.0f;
    std::vector<float> shadowScratch_;
    float lineWidth_ = 1.0f;
    float miterLimit_ = 10.0f;
    std::vector<float> lineDash_;
    Paint fillPaint_, strokePaint_, imagePaint_;
    std::vector<Point> pathPoints_;
    std::vector<SubpathInfo> pathSubpaths_;
    std::vector<Point> polylines_;
    std::vector<SubpathInfo> polylineSubpaths_;
    std::vector<Point> scratchPolylines_;
    std::vector<SubpathInfo> scratchSubpaths_;
    std::vector<Run> runs_;
    std::vector<Run> clipMask_;
    Font font_;
    std::unique_ptr<float[]> pixels_;
    std::unique_ptr<SavedState> saved_;

    // Working memory reused between calls.
    std::vector<double> clipA_, clipB_;
    std::vector<float> filterWeights_;
    std::vector<int32_t> filterColumns_;
    std::vector<float> spanColors_;
    std::vector<Run> sortedRuns_;
    std::vector<uint32_t> rowStarts_, rowFill_;
    std::vector<GlyphPoint> glyphPoints_;
    std::vector<uint8_t> glyphFlags_;
};

} // namespace Tulm::Carto
