// Coverage of filled and stroked shapes against cairo (python3-cairo) drawing the same shapes.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Carto/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

using Tulm::Carto::Canvas;

namespace {

constexpr double kPi = 3.14159265358979;

// A circle as the atlas builder draws it: 16 cubics of pi/8 with handles of 0.13132188 r.
void circle(Canvas& canvas, float cx, float cy, float r) {
    canvas.beginPath();
    canvas.lineTo(cx + r, cy);
    const float k = 0.13132188f * r;
    for (int i = 0; i < 16; ++i) {
        const float a = float(i * kPi / 8), b = float((i + 1) * kPi / 8);
        const float px = cx + r * std::cos(a), py = cy + r * std::sin(a);
        const float qx = cx + r * std::cos(b), qy = cy + r * std::sin(b);
        canvas.bezierCurveTo(px - k * std::sin(a), py + k * std::cos(a), qx + k * std::sin(b), qy - k * std::cos(b), qx,
                             qy);
    }
}

struct Difference {
    int maximum = 0;     // over all pixels
    double meanEdge = 0; // over pixels where either side is partly covered
    double area = 0;     // ours minus cairo's, in pixels
    int interior = 0;    // pixels fully in or out for cairo that differ from ours by more than 1
};

Difference compare(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& cairo) {
    Difference d;
    int edges = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int diff = std::abs(int(ours[i]) - int(cairo[i]));
        d.maximum = std::max(d.maximum, diff);
        d.area += (int(ours[i]) - int(cairo[i])) / 255.0;
        if ((cairo[i] == 0 || cairo[i] == 255) && (ours[i] == 0 || ours[i] == 255)) {
            d.interior += diff > 1;
        } else {
            d.meanEdge += diff;
            ++edges;
        }
    }
    if (edges)
        d.meanEdge /= edges;
    return d;
}

// Coverage of a disc (width 0) or a ring of the given width, by 16 x 16 samples per pixel near the boundary.
std::vector<uint8_t> exactCircle(int size, float cx, float r, float width) {
    std::vector<uint8_t> out(size_t(size) * size);
    const auto inside = [&](double x, double y) {
        const double d = std::hypot(x - cx, y - cx);
        return width == 0 ? d <= r : std::fabs(d - r) <= width * 0.5;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cx);
            if (std::fabs(d - r) > width * 0.5 + 1.5) {
                out[size_t(y) * size + x] = inside(x + 0.5, y + 0.5) ? 255 : 0;
                continue;
            }
            int n = 0;
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j)
                    n += inside(x + (i + 0.5) / 16, y + (j + 0.5) / 16);
            out[size_t(y) * size + x] = uint8_t(std::lround(n * 255.0 / 256.0));
        }
    return out;
}

class CanvasCairo : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanvasTest::pythonHas("cairo"))
            GTEST_SKIP() << "python3-cairo is not installed";
    }

    static std::vector<uint8_t> cairo(const std::string& commands) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(CanvasTest::runPython("cairo_shapes.py", "", commands, out));
        return out;
    }
};

} // namespace

TEST_F(CanvasCairo, CirclesFilledAndStrokedMatchCairo) {
    struct Case {
        int size;
        float width; // 0: filled
    };
    std::vector<Case> cases;
    std::ostringstream commands;
    for (int size : {64, 96, 128, 192, 256})
        for (float width : {0.0f, 1.5f, 6.0f}) {
            cases.push_back({size, width});
            const float c = size * 0.5f, r = size * 0.5f - 5.0f;
            commands << "size " << size << ' ' << size << "\narc " << c << ' ' << c << ' ' << r << " 0 6.283185307\n";
            if (width == 0.0f)
                commands << "fill\n";
            else
                commands << "width " << width << "\nstroke\n";
        }
    const std::vector<uint8_t> all = cairo(commands.str());
    size_t offset = 0;
    for (const Case& k : cases) {
        const int size = k.size;
        const float width = k.width;
        SCOPED_TRACE(::testing::Message() << "size " << size << " stroke width " << width);
        const float c = size * 0.5f, r = size * 0.5f - 5.0f;
        Canvas canvas(size, size);
        circle(canvas, c, c, r);
        if (width == 0.0f) {
            canvas.fill();
        } else {
            canvas.setLineWidth(width);
            canvas.stroke();
        }
        ASSERT_GE(all.size(), offset + size_t(size * size));
        const std::vector<uint8_t> reference(all.begin() + std::ptrdiff_t(offset),
                                             all.begin() + std::ptrdiff_t(offset + size_t(size * size)));
        offset += size_t(size * size);
        const std::vector<uint8_t> ours = CanvasTest::alpha(canvas);
        const Difference d = compare(ours, reference);
        const Difference e = compare(ours, exactCircle(size, c, r, width));
        const double perimeter = 2 * kPi * r;
        // Against the exact coverage: fills flatten to chords within 1/8 pixel of the curve (inscribed, so
        // the area comes out a little small); strokes flatten finer, by the angle as well.
        EXPECT_EQ(e.interior, 0);
        if (width == 0) {
            EXPECT_LE(e.maximum, 34);
            EXPECT_LE(e.meanEdge, 12.0);
            EXPECT_LE(e.area, 0.5);
            EXPECT_GE(e.area, -0.1 * perimeter);
        } else {
            EXPECT_LE(e.maximum, 12);
            EXPECT_LE(e.meanEdge, 4.0);
            EXPECT_LE(std::fabs(e.area), 0.01 * perimeter + 0.5);
        }
        // Against cairo, which samples 15 sub-rows per pixel where we take the exact area: no pixel fully
        // in for one and out for the other, edges within a few steps.
        EXPECT_EQ(d.interior, 0);
        EXPECT_LE(d.maximum, 40);
        EXPECT_LE(d.meanEdge, 10.0);
        EXPECT_LE(std::fabs(d.area), 0.05 * perimeter + 1.0);
    }
}

TEST_F(CanvasCairo, JoinsAndCapsMatchCairo) {
    struct Case {
        const char* join;
        int joinCode;
        const char* cap;
        int capCode;
        float miterLimit;
    };
    const Case cases[] = {
        {"miter", Canvas::LineJoin::miter, "butt", Canvas::LineCap::butt, 10},
        {"miter", Canvas::LineJoin::miter, "square", Canvas::LineCap::square, 1.2f},
        {"bevel", Canvas::LineJoin::bevel, "round", Canvas::LineCap::round, 10},
        {"round", Canvas::LineJoin::round, "butt", Canvas::LineCap::butt, 10},
    };
    // A zig-zag with a sharp, a right and a shallow corner.
    const float points[][2] = {{12, 20}, {60, 24}, {30, 50}, {60, 90}, {100, 60}, {110, 100}};
    std::ostringstream commands;
    for (const Case& c : cases) {
        commands << "size 128 128\nwidth 7\njoin " << c.join << "\ncap " << c.cap << "\nmiterlimit " << c.miterLimit
                 << '\n';
        for (size_t i = 0; i < std::size(points); ++i)
            commands << (i == 0 ? "move " : "line ") << points[i][0] << ' ' << points[i][1] << '\n';
        commands << "stroke\n";
    }
    const std::vector<uint8_t> all = cairo(commands.str());
    ASSERT_EQ(all.size(), std::size(cases) * 128 * 128);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(::testing::Message() << c.join << " " << c.cap);
        Canvas canvas(128, 128);
        canvas.lineJoin = c.joinCode;
        canvas.lineCap = c.capCode;
        canvas.setMiterLimit(c.miterLimit);
        canvas.setLineWidth(7);
        for (size_t i = 0; i < std::size(points); ++i) {
            if (i == 0)
                canvas.moveTo(points[i][0], points[i][1]);
            else
                canvas.lineTo(points[i][0], points[i][1]);
        }
        canvas.stroke();
        const std::vector<uint8_t> reference(all.begin() + std::ptrdiff_t(k * 128 * 128),
                                             all.begin() + std::ptrdiff_t((k + 1) * 128 * 128));
        const Difference d = compare(CanvasTest::alpha(canvas), reference);
        EXPECT_EQ(d.interior, 0);
        EXPECT_LE(d.maximum, 24);
        EXPECT_LE(d.meanEdge, 4.0);
        EXPECT_LE(std::fabs(d.area), 3.0);
    }
}
