// Canvas state, transforms and path building, seen through isPointInPath and filled coverage.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Carto/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using Tulm::Carto::Canvas;

namespace {

constexpr float kPi = 3.14159265f;

} // namespace

TEST(Canvas, NewCanvasReadsZeroAndBadSizesGiveAnEmptyCanvas) {
    Canvas canvas(4, 3);
    std::vector<uint8_t> rgba(48, 7);
    canvas.getImageData(rgba.data(), 4, 3, 16, 0, 0);
    for (uint8_t b : rgba)
        EXPECT_EQ(b, 0);
    for (auto size : {std::pair{0, 5}, std::pair{5, -1}, std::pair{Canvas::maxSize + 1, 1}}) {
        Canvas empty(size.first, size.second);
        EXPECT_EQ(empty.width(), 0);
        empty.fillRectangle(0, 0, 10, 10);
        empty.rectangle(0, 0, 3, 3);
        empty.stroke();
        empty.clip();
        EXPECT_FALSE(empty.isPointInPath(5, 5) && empty.width() > 0);
    }
}

TEST(Canvas, ConsecutiveMovesLeaveOnlyTheLastStart) {
    Canvas canvas(32, 32);
    canvas.moveTo(0, 0);
    canvas.moveTo(10, 0);
    canvas.lineTo(20, 0);
    canvas.lineTo(20, 10);
    EXPECT_TRUE(canvas.isPointInPath(18, 5));
    // Inside the polygon (0,0),(10,0),(20,0),(20,10) only, which a kept first move would have made.
    EXPECT_FALSE(canvas.isPointInPath(8, 1));
}

TEST(Canvas, LineToOnEmptyPathStartsAndClosedPathRestartsAtItsFirstPoint) {
    Canvas canvas(32, 32);
    canvas.lineTo(0, 0); // only a start
    canvas.lineTo(10, 0);
    canvas.lineTo(10, 10);
    canvas.lineTo(10, 10); // to the current point: nothing
    canvas.closePath();
    canvas.lineTo(0, 20); // from (0, 0), the closed subpath's first point
    canvas.lineTo(-5, 20);
    EXPECT_TRUE(canvas.isPointInPath(7, 3));
    EXPECT_TRUE(canvas.isPointInPath(-1, 15));
    EXPECT_FALSE(canvas.isPointInPath(5, 15));
    // Closing twice is closing once: the new subpath stays open, so its far end gets a butt cap, not the round
    // join of a closed outline.
    Canvas again(64, 64);
    again.lineJoin = Canvas::LineJoin::round;
    again.setLineWidth(4);
    again.moveTo(20, 20);
    again.lineTo(30, 20);
    again.lineTo(30, 30);
    again.closePath();
    again.closePath();
    again.lineTo(20, 40);
    again.stroke();
    const std::vector<uint8_t> a = CanvasTest::alpha(again);
    EXPECT_EQ(a[39 * 64 + 20], 255);
    EXPECT_EQ(a[41 * 64 + 20], 0);
}

TEST(Canvas, PointInPathUsesNonzeroAndCountsEdges) {
    Canvas canvas(64, 64);
    canvas.rectangle(10, 10, 40, 40);
    canvas.rectangle(20, 20, 20, 20); // same winding: inside
    EXPECT_TRUE(canvas.isPointInPath(30, 30));
    EXPECT_TRUE(canvas.isPointInPath(10, 30)); // on an edge
    EXPECT_TRUE(canvas.isPointInPath(30, 10)); // on a horizontal edge
    EXPECT_FALSE(canvas.isPointInPath(5, 30));
    canvas.beginPath();
    EXPECT_FALSE(canvas.isPointInPath(30, 30));
    canvas.rectangle(10, 10, 40, 40);
    canvas.moveTo(20, 20); // opposite winding: a hole
    canvas.lineTo(20, 40);
    canvas.lineTo(40, 40);
    canvas.lineTo(40, 20);
    canvas.closePath();
    EXPECT_FALSE(canvas.isPointInPath(30, 30));
    EXPECT_TRUE(canvas.isPointInPath(15, 30));
}

TEST(Canvas, ArcSweeps) {
    struct Case {
        float a0, a1;
        bool ccw;
        double area; // of the pie closed through the centre, radius 20
    };
    const double disc = kPi * 400.0;
    const Case cases[] = {
        {0, 2 * kPi, false, disc},                  // a full turn
        {1, 1 + 7 * kPi, false, disc},              // more than a turn is one circle
        {0, kPi / 2, false, disc / 4},              // a quarter
        {0, kPi / 2, true, disc * 3 / 4},           // the long way round
        {1.9f * kPi, -1.6f * kPi, false, disc / 4}, // remainders on both sides of zero
        {0.5f, 0.5f, false, 0.0},                   // no sweep: only the connecting line
    };
    for (const Case& c : cases) {
        Canvas canvas(64, 64);
        canvas.setColor(0, 1, 1, 1, 1);
        canvas.moveTo(32, 32);
        canvas.arc(32, 32, 20, c.a0, c.a1, c.ccw);
        canvas.closePath();
        canvas.fill();
        EXPECT_NEAR(CanvasTest::coveredArea(canvas), c.area, 0.003 * disc + 0.5) << c.a0 << " " << c.a1;
    }
    Canvas canvas(64, 64);
    canvas.arc(32, 32, -1, 0, 1);
    canvas.arc(32, 32, 10, NAN, 1);
    canvas.fill();
    EXPECT_EQ(CanvasTest::coveredArea(canvas), 0.0);
}

TEST(Canvas, ArcToRoundsACornerAndCollinearPointsGiveALine) {
    // Corner (40, 10) between a horizontal and a vertical line, radius 10: the corner square loses
    // (1 - pi/4) * 100 against the sharp corner.
    Canvas round(64, 64), sharp(64, 64);
    for (Canvas* c : {&round, &sharp}) {
        c->moveTo(10, 10);
        if (c == &round)
            c->arcTo(40, 10, 40, 40, 10);
        else
            c->lineTo(40, 10);
        c->lineTo(40, 40);
        c->lineTo(10, 40);
        c->closePath();
        c->fill();
    }
    EXPECT_NEAR(CanvasTest::coveredArea(sharp) - CanvasTest::coveredArea(round), (1 - kPi / 4) * 100, 0.6);

    Canvas line(64, 64);
    line.moveTo(10, 10);
    line.arcTo(30, 10, 50, 10, 5);  // collinear: straight to (30, 10)
    line.arcTo(40, 40, 50, 50, -1); // negative radius: nothing
    line.lineTo(30, 30);
    line.fill();
    EXPECT_NEAR(CanvasTest::coveredArea(line), 200.0, 0.5);
}

TEST(Canvas, QuadraticCurveMatchesItsCubic) {
    Canvas quad(64, 64), cubic(64, 64);
    quad.moveTo(10, 50);
    quad.quadraticCurveTo(32, -10, 54, 50);
    quad.fill();
    cubic.moveTo(10, 50);
    cubic.bezierCurveTo(10 + 22 * 2 / 3.0f, 50 - 60 * 2 / 3.0f, 54 - 22 * 2 / 3.0f, 50 - 60 * 2 / 3.0f, 54, 50);
    cubic.fill();
    // Area under the parabola: 2/3 of its bounding box (44 x 30).
    // Flattened chords lie inside the curve, at most 1/8 pixel from it.
    EXPECT_NEAR(CanvasTest::coveredArea(quad), 44 * 30 * 2 / 3.0, 4.0);
    const std::vector<uint8_t> a = CanvasTest::alpha(quad), b = CanvasTest::alpha(cubic);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1) << i;
}

TEST(Canvas, TransformsApplyTheNewMatrixFirst) {
    struct Case {
        const char* name;
        void (*apply)(Canvas&);
        float x, y; // where user (1, 0) lands
    };
    const Case cases[] = {
        {"scale", [](Canvas& c) { c.scale(2, 3); }, 2, 0},
        {"translate then scale",
         [](Canvas& c) {
             c.translate(10, 5);
             c.scale(2, 2);
         },
         12, 5},
        {"scale then translate",
         [](Canvas& c) {
             c.scale(2, 2);
             c.translate(10, 5);
         },
         22, 10},
        {"rotate", [](Canvas& c) { c.rotate(kPi / 2); }, 0, 1},
        {"transform", [](Canvas& c) { c.transform(1, 0.5f, 0, 1, 3, 4); }, 4, 4.5f},
        {"setTransform",
         [](Canvas& c) {
             c.scale(9, 9);
             c.setTransform(1, 0, 0, 1, 7, 7);
         },
         8, 7},
    };
    for (const Case& c : cases) {
        Canvas canvas(64, 64);
        c.apply(canvas);
        canvas.moveTo(1, 0);
        canvas.setTransform(1, 0, 0, 1, 0, 0);
        canvas.lineTo(c.x + 10, c.y);
        canvas.lineTo(c.x, c.y + 10);
        // The stored start is in device space, so it is a corner of this triangle.
        EXPECT_TRUE(canvas.isPointInPath(c.x, c.y)) << c.name;
        EXPECT_TRUE(canvas.isPointInPath(c.x + 1, c.y + 1)) << c.name;
        EXPECT_FALSE(canvas.isPointInPath(c.x - 0.5f, c.y - 0.5f)) << c.name;
    }
}

TEST(Canvas, SingularTransformDrawsNothing) {
    Canvas canvas(16, 16);
    canvas.scale(0, 1);
    canvas.fillRectangle(0, 0, 16, 16);
    canvas.rectangle(0, 0, 16, 16);
    canvas.fill();
    canvas.stroke();
    canvas.arcTo(1, 1, 5, 9, 2);
    EXPECT_EQ(CanvasTest::coveredArea(canvas), 0.0);
}

TEST(Canvas, SaveRestoresStateButKeepsThePath) {
    Canvas canvas(32, 32);
    canvas.translate(5, 5);
    canvas.save();
    canvas.setTransform(2, 0, 0, 2, 0, 0);
    canvas.setColor(0, 1, 0, 0, 1);
    canvas.setGlobalAlpha(0.5f);
    canvas.globalCompositeOperation = Canvas::CompositeOperation::copy;
    canvas.rectangle(0, 0, 2, 2); // device (0,0)-(4,4), kept after restore
    canvas.restore();
    EXPECT_EQ(canvas.globalCompositeOperation, Canvas::CompositeOperation::sourceOver);
    canvas.rectangle(0, 0, 2, 2); // device (5,5)-(7,7) with the restored transform
    canvas.fill();
    const std::vector<uint8_t> px = CanvasTest::rgba(canvas);
    const auto at = [&](int x, int y) { return &px[size_t(y * 32 + x) * 4]; };
    EXPECT_EQ(at(1, 1)[3], 255); // opaque again
    EXPECT_EQ(at(1, 1)[0], 0);   // black again
    EXPECT_EQ(at(6, 6)[3], 255);
    EXPECT_EQ(at(8, 8)[3], 0);
    canvas.restore(); // empty stack: nothing
    canvas.restore();
    for (int i = 0; i < 1000; ++i)
        canvas.save(); // freed by the destructor
}

TEST(Canvas, SettersIgnoreInvalidValues) {
    Canvas canvas(8, 8);
    canvas.setGlobalAlpha(0.5f);
    canvas.setGlobalAlpha(1.5f);
    canvas.setGlobalAlpha(NAN);
    canvas.setColor(0, 1, 1, 1, 1);
    canvas.fillRectangle(0, 0, 1, 1);
    EXPECT_NEAR(CanvasTest::alpha(canvas)[0], 128, 1);

    Canvas lines(16, 16);
    lines.setLineWidth(4);
    lines.setLineWidth(0);
    lines.setLineWidth(-2);
    lines.setMiterLimit(0);
    lines.moveTo(0, 8);
    lines.lineTo(16, 8);
    lines.stroke();
    EXPECT_NEAR(CanvasTest::coveredArea(lines), 64.0, 0.5);
}
