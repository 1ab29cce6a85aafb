// Stroke outlines (caps, joins, miter limit) and dashes.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Carto/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using Tulm::Carto::Canvas;

namespace {

constexpr double kPi = 3.14159265358979;

int alphaAt(const Canvas& canvas, int x, int y) {
    uint8_t p[4];
    canvas.getImageData(p, 1, 1, 4, x, y);
    return p[3];
}

// Columns 0..width-1 of row y covered (alpha above half).
std::string coveredColumns(const Canvas& canvas, int y) {
    std::string out;
    for (int x = 0; x < canvas.width(); ++x)
        out += alphaAt(canvas, x, y) > 128 ? '#' : '.';
    return out;
}

} // namespace

TEST(Canvas, LineCaps) {
    struct Case {
        int cap;
        double area; // of a 10-unit segment of width 4
        int leftmost, rightmost;
    };
    const Case cases[] = {
        {Canvas::LineCap::butt, 40, 10, 19},
        {Canvas::LineCap::square, 56, 8, 21},
        {Canvas::LineCap::round, 40 + kPi * 4, 8, 21},
        {7, 0, -1, -1}, // an unknown cap has no points, and a lone segment has no corners: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        Canvas canvas(32, 16);
        canvas.lineCap = c.cap;
        canvas.setLineWidth(4);
        canvas.moveTo(10, 8);
        canvas.lineTo(20, 8);
        canvas.stroke();
        // Round ends are flattened to chords inside the arcs, within 1/8 pixel.
        EXPECT_NEAR(CanvasTest::coveredArea(canvas), c.area, c.cap == Canvas::LineCap::round ? 0.6 : 0.05);
        const std::string row = coveredColumns(canvas, 7);
        EXPECT_EQ(int(row.find('#')), c.leftmost) << row;
        EXPECT_EQ(int(row.rfind('#')), c.rightmost) << row;
        if (c.cap == Canvas::LineCap::butt) {
            EXPECT_EQ(alphaAt(canvas, 10, 6), 255); // a sharp rectangle (10,6)-(20,10)
            EXPECT_EQ(alphaAt(canvas, 9, 6), 0);
            EXPECT_EQ(alphaAt(canvas, 10, 5), 0);
        }
    }
}

TEST(Canvas, JoinsOfAClosedSquare) {
    struct Case {
        int join;
        float miterLimit;
        int outerCorner; // alpha of the pixel just outside the corner (8, 8), give or take 8
    };
    const Case cases[] = {
        {Canvas::LineJoin::miter, 10, 255},
        {Canvas::LineJoin::miter, 1, 0}, // |M| = w * sqrt(2) > w: bevelled
        {Canvas::LineJoin::bevel, 10, 0},
        {Canvas::LineJoin::round, 10, 80}, // the part of [8, 9] x [8, 9] within 2 of (10, 10)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        Canvas canvas(40, 40);
        canvas.lineJoin = c.join;
        canvas.setMiterLimit(c.miterLimit);
        canvas.setLineWidth(4);
        canvas.rectangle(10, 10, 20, 20);
        canvas.stroke();
        EXPECT_NEAR(alphaAt(canvas, 8, 8), c.outerCorner, 8);
        EXPECT_EQ(alphaAt(canvas, 9, 20), 255); // on the outline
        EXPECT_EQ(alphaAt(canvas, 20, 20), 0);  // the inner hole
        EXPECT_EQ(alphaAt(canvas, 12, 12), 0);
        EXPECT_EQ(alphaAt(canvas, 11, 11), 255); // the inner corner is sharp
    }
    // A round join rounds the outer corner: radius w = 2 about (10, 10).
    Canvas round(40, 40);
    round.lineJoin = Canvas::LineJoin::round;
    round.setLineWidth(4);
    round.rectangle(10, 10, 20, 20);
    round.stroke();
    Canvas miter(40, 40);
    miter.setLineWidth(4);
    miter.rectangle(10, 10, 20, 20);
    miter.stroke();
    EXPECT_NEAR(CanvasTest::coveredArea(miter) - CanvasTest::coveredArea(round), 4 * (4 - kPi), 0.5);
}

TEST(Canvas, ReversalJoins) {
    // Out to (30, 10) and back to (20, 10): a 180-degree turn.
    const auto draw = [](int join) {
        auto canvas = std::make_unique<Canvas>(40, 20);
        canvas->lineJoin = join;
        canvas->setLineWidth(4);
        canvas->moveTo(10, 10);
        canvas->lineTo(30, 10);
        canvas->lineTo(20, 10);
        canvas->stroke();
        return canvas;
    };
    const auto round = draw(Canvas::LineJoin::round);
    // A rounded end of one cubic reaching w = 2 past the turn, symmetric about the line.
    EXPECT_EQ(alphaAt(*round, 31, 9), 255);
    EXPECT_EQ(alphaAt(*round, 31, 10), 255);
    EXPECT_GT(alphaAt(*round, 31, 8), 100);
    EXPECT_EQ(alphaAt(*round, 31, 8), alphaAt(*round, 31, 11));
    EXPECT_EQ(alphaAt(*round, 32, 9), 0);
    EXPECT_EQ(alphaAt(*round, 29, 7), 0);
    const auto miter = draw(Canvas::LineJoin::miter);
    EXPECT_EQ(alphaAt(*miter, 29, 9), 255);
    EXPECT_EQ(alphaAt(*miter, 30, 9), 0); // cut flat
    EXPECT_NEAR(CanvasTest::coveredArea(*miter), 80, 0.05);
}

TEST(Canvas, ZeroLengthSegmentsLeaveNoSpike) {
    const auto draw = [](bool degenerate) {
        auto canvas = std::make_unique<Canvas>(40, 40);
        canvas->setLineWidth(4);
        canvas->moveTo(10, 10);
        canvas->lineTo(30, 10);
        if (degenerate)
            canvas->bezierCurveTo(30, 10, 30, 10, 30, 10); // kept by the path: no zero-length test for curves
        canvas->lineTo(30, 30);
        canvas->stroke();
        return canvas;
    };
    EXPECT_EQ(CanvasTest::alpha(*draw(true)), CanvasTest::alpha(*draw(false)));

    for (int cap : {Canvas::LineCap::butt, Canvas::LineCap::square, Canvas::LineCap::round}) {
        Canvas dot(20, 20);
        dot.lineCap = cap;
        dot.setLineWidth(6);
        dot.moveTo(10, 10);
        dot.bezierCurveTo(10, 10, 10, 10, 10, 10);
        dot.stroke();
        dot.strokeRectangle(5, 5, 0, 0);
        EXPECT_EQ(CanvasTest::coveredArea(dot), 0.0) << cap;
    }
}

TEST(Canvas, StrokeRectangle) {
    Canvas canvas(32, 32);
    canvas.setLineWidth(2);
    canvas.strokeRectangle(4, 4, 20, 10); // closed: a frame 2 wide
    EXPECT_NEAR(CanvasTest::coveredArea(canvas), 22 * 12 - 18 * 8, 0.05);
    Canvas line(32, 32);
    line.setLineWidth(2);
    line.strokeRectangle(4, 4, 20, 0); // one size zero: a line with butt caps
    EXPECT_NEAR(CanvasTest::coveredArea(line), 40, 0.05);
}

TEST(Canvas, StrokeUnderNonUniformScale) {
    // Width 2 in user units under scale(2, 1): 4 pixels across vertical lines, 2 across horizontal ones.
    Canvas canvas(64, 64);
    canvas.scale(2, 1);
    canvas.setLineWidth(2);
    canvas.rectangle(5, 10, 20, 40);
    canvas.stroke();
    EXPECT_EQ(coveredColumns(canvas, 30).substr(6, 18), std::string("..####............"));
    std::string column;
    for (int y = 7; y < 13; ++y)
        column += alphaAt(canvas, 30, y) > 128 ? '#' : '.';
    EXPECT_EQ(column, "..##..");
}

TEST(Canvas, DashPatternsAndOffsets) {
    struct Case {
        float offset;
        const char* row; // a 10-unit line from x = 1 on a 12-pixel row
    };
    const Case cases[] = {
        {0, ".####..####."}, {1, ".###..####.."},  {-1, "..####..###."},
        {4, "...####..##."}, {10, "...####..##."}, // one period on
    };
    const float dash[2] = {4, 2};
    for (const Case& c : cases) {
        Canvas canvas(12, 4);
        canvas.setLineWidth(2);
        canvas.setLineDash(dash, 2);
        canvas.lineDashOffset = c.offset;
        canvas.moveTo(1, 2);
        canvas.lineTo(11, 2);
        canvas.stroke();
        EXPECT_EQ(coveredColumns(canvas, 1), c.row) << "offset " << c.offset;
    }
    // An odd list is walked twice over: [2, 1, 3] draws 2, skips 1, draws 3, skips 2, draws 1, skips 3.
    const float odd[3] = {2, 1, 3};
    Canvas canvas(16, 4);
    canvas.setLineWidth(2);
    canvas.setLineDash(odd, 3);
    const float negative[2] = {1, -1};
    canvas.setLineDash(negative, 2); // ignored
    canvas.moveTo(0, 2);
    canvas.lineTo(16, 2);
    canvas.stroke();
    EXPECT_EQ(coveredColumns(canvas, 1), "##.###..#...##.#");
    // The pattern restarts at each subpath.
    Canvas two(12, 8);
    two.setLineWidth(2);
    two.setLineDash(dash, 2);
    two.moveTo(1, 2);
    two.lineTo(11, 2);
    two.moveTo(1, 6);
    two.lineTo(11, 6);
    two.stroke();
    EXPECT_EQ(coveredColumns(two, 5), ".####..####.");
    two.setLineDash(nullptr, 0); // cleared: solid again
    two.beginPath();
    two.moveTo(0, 2);
    two.lineTo(12, 2);
    two.stroke();
    EXPECT_EQ(coveredColumns(two, 1), "############");
}

TEST(Canvas, DashesScaleWithTheTransform) {
    const float dash[2] = {4, 2};
    Canvas canvas(24, 4);
    canvas.scale(2, 1);
    canvas.setLineWidth(2);
    canvas.setLineDash(dash, 2);
    canvas.moveTo(0.5f, 2);
    canvas.lineTo(10.5f, 2);
    canvas.stroke();
    EXPECT_EQ(coveredColumns(canvas, 1), ".########....########...");
}

TEST(Canvas, ClosedOutlineKeepsOneDashThroughItsStart) {
    // A square of perimeter 160 starting at its corner (10, 10) with [35, 10]: the last dash (135..160) runs
    // into the first (0..35), so the start corner gets a miter join, not two butt ends.
    const float dash[2] = {35, 10};
    Canvas canvas(64, 64);
    canvas.setLineWidth(4);
    canvas.setLineDash(dash, 2);
    canvas.rectangle(10, 10, 40, 40);
    canvas.stroke();
    EXPECT_EQ(alphaAt(canvas, 8, 8), 255);
    EXPECT_EQ(alphaAt(canvas, 51, 8), 0); // 35..45 is a gap, so the corner at (50, 10) is not drawn
    EXPECT_EQ(alphaAt(canvas, 44, 9), 255);
    EXPECT_EQ(alphaAt(canvas, 46, 9), 0);
    // A closed outline inside one dash stays closed: every corner joined, as without dashes.
    const float longDash[2] = {500, 10};
    Canvas whole(64, 64), solid(64, 64);
    whole.setLineDash(longDash, 2);
    for (Canvas* c : {&whole, &solid}) {
        c->setLineWidth(4);
        c->rectangle(10, 10, 40, 40);
        c->stroke();
    }
    EXPECT_EQ(CanvasTest::alpha(whole), CanvasTest::alpha(solid));
    // Around a circle, a pattern that starts on leaves no seam at the start point.
    Canvas circle(64, 64), plain(64, 64);
    const float fine[2] = {1000, 1};
    circle.setLineDash(fine, 2);
    for (Canvas* c : {&circle, &plain}) {
        c->setLineWidth(6);
        c->arc(32, 32, 20, 0, 2 * float(kPi));
        c->closePath();
        c->stroke();
    }
    const std::vector<uint8_t> a = CanvasTest::alpha(circle), b = CanvasTest::alpha(plain);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1) << i;
}

TEST(Canvas, DegenerateDashListsDrawSolidAndEnd) {
    const float zeros[4] = {0, 0, 0, 0};
    const float nan[2] = {NAN, 1};
    const float tiny[2] = {1e-7f, 1e-7f};
    const float* lists[] = {zeros, nan, tiny};
    for (const float* list : lists) {
        Canvas canvas(12, 4);
        canvas.setLineWidth(2);
        canvas.setLineDash(list, list == zeros ? 4 : 2);
        canvas.moveTo(0, 2);
        canvas.lineTo(12, 2);
        canvas.stroke();
        EXPECT_EQ(coveredColumns(canvas, 1), "############");
    }
}
