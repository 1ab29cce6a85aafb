// The multi-channel field on the method's corner cases, read back at four times its size against the same shapes
// filled by a plain polygon test of their own (curves flattened finely): no sample on the wrong side far from the
// outline, the corners of a square kept, an empty outline empty, coordinates that are not numbers refused.
#include "CapturedLog.h"
#include "FieldReconstruction.h"
#include "ScopedLogLevel.h"
#include "Tulm/DistanceField/MtsdfGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Tulm::DistanceField::Edge;
using Tulm::DistanceField::MtsdfGenerator;
using Tulm::DistanceField::Shape;
using Tulm::DistanceField::Vec2;

// Contours as FreeType lays out outlines: points, tags, last index of each contour.
struct Outline {
    std::vector<double> xy;
    std::vector<uint8_t> tags;
    std::vector<uint32_t> ends;

    Outline& point(double x, double y, uint8_t tag = Shape::ON) {
        xy.push_back(x);
        xy.push_back(y);
        tags.push_back(tag);
        return *this;
    }
    Outline& close() {
        ends.push_back(uint32_t(tags.size() - 1));
        return *this;
    }
    // A polygon approximating a circle, anticlockwise or clockwise.
    Outline& circle(double cx, double cy, double r, bool clockwise) {
        for (int i = 0; i < 48; ++i) {
            const double a = 2 * M_PI * i / 48 * (clockwise ? -1 : 1);
            point(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        return close();
    }
};

Shape shapeOf(const Outline& o) {
    Shape shape;
    EXPECT_TRUE(shape.addOutline(o.xy.data(), o.tags.data(), o.tags.size(), o.ends.data(), o.ends.size(), 1, 1, 0, 0));
    return shape;
}

// The shape's fill by the non-zero rule, each edge flattened into 64 lines.
bool filled(const Shape& shape, double x, double y) {
    int winding = 0;
    for (const auto& contour : shape.contours) {
        for (const Edge& e : contour.edges) {
            Vec2 a = e.start();
            for (int i = 1; i <= 64; ++i) {
                const Vec2 b = e.point(i / 64.0);
                if ((a.y <= y) != (b.y <= y)) {
                    const double cx = a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
                    if (cx < x) {
                        winding += b.y > a.y ? 1 : -1;
                    }
                }
                a = b;
            }
        }
    }
    return winding != 0;
}

struct Case {
    const char* name;
    Outline outline;
    uint32_t size;
};

std::vector<Case> cornerCases() {
    std::vector<Case> cases;
    cases.push_back({"square", Outline().point(8, 8).point(24, 8).point(24, 24).point(8, 24).close(), 32});
    Outline star;
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI / 2 + M_PI * i / 5, r = i % 2 ? 3.0 : 14.0;
        star.point(16 + r * std::cos(a), 16 - r * std::sin(a));
    }
    cases.push_back({"star with sharp spikes", star.close(), 32});
    cases.push_back({"two overlapping rings",
                     Outline().circle(12, 16, 9, false).circle(12, 16, 5, true).circle(21, 16, 9, false).circle(
                         21, 16, 5, true),
                     32});
    // A cubic whose control points cross makes a cusp on its way back to the start.
    cases.push_back({"contour with a cusp",
                     Outline()
                         .point(6, 26)
                         .point(40, 2, Shape::CUBIC)
                         .point(-8, 2, Shape::CUBIC)
                         .point(26, 26)
                         .close(),
                     32});
    cases.push_back({"shape with a hole",
                     Outline()
                         .point(4, 4).point(28, 4).point(28, 28).point(4, 28).close()
                         .point(10, 10).point(10, 22).point(22, 22).point(22, 10).close(),
                     32});
    return cases;
}

} // namespace

TEST(MtsdfGenerator, CornerCasesReadBackWithoutSignErrors) {
    for (const Case& c : cornerCases()) {
        SCOPED_TRACE(c.name);
        Shape reference = shapeOf(c.outline);
        Shape shape = shapeOf(c.outline);
        std::vector<uint8_t> field;
        ASSERT_TRUE(MtsdfGenerator::render(shape, c.size, c.size, 4.0, field));
        const ReconstructionScore score = scoreReconstruction(
            field, c.size, c.size,
            [&](int X, int Y) {
                return filled(reference, (X + 0.5) / RECONSTRUCTION_SCALE, (Y + 0.5) / RECONSTRUCTION_SCALE);
            },
            sharpCorners(shape));
        EXPECT_EQ(score.farWrong, 0u);
        EXPECT_LT(score.wrongShare(), 0.01);
    }
}

// The square's corners stay square: the samples just inside each corner read inside and those just outside it,
// past both edges, read outside, where a single distance rounds the corner off by about a texel.
TEST(MtsdfGenerator, SquareKeepsItsCorners) {
    Shape shape = shapeOf(cornerCases().front().outline);
    std::vector<uint8_t> field;
    ASSERT_TRUE(MtsdfGenerator::render(shape, 32, 32, 4.0, field));
    for (const auto& [x, y, dx, dy] : {std::tuple{8, 8, 1, 1}, {24, 8, -1, 1}, {24, 24, -1, -1}, {8, 24, 1, -1}}) {
        SCOPED_TRACE(testing::Message() << "corner " << x << ", " << y);
        EXPECT_GE(sampleMedian(field, 32, 32, x + 0.2 * dx, y + 0.2 * dy), 0.5f);
        EXPECT_LT(sampleMedian(field, 32, 32, x - 0.2 * dx, y - 0.2 * dy), 0.5f);
    }
}

TEST(MtsdfGenerator, EmptyAndNonNumericOutlines) {
    ScopedLogLevel level(Tulm::Logger::WARN);
    // An outline without edges is refused by the whole run and gives an empty field from the generator.
    Shape empty;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(MtsdfGenerator::render(empty, 8, 8, 4.0, bytes));
    std::vector<float> field;
    ASSERT_TRUE(MtsdfGenerator::generate(empty, 8, 8, MtsdfGenerator::Settings(), field));
    for (float v : field) {
        ASSERT_EQ(v, 0.0f);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Outline& o : {Outline().point(1, 1).point(nan, 6).point(6, 6).close(),
                             Outline().point(1, 1).point(6, 1).point(6, 6, Shape::CUBIC).point(1, nan, Shape::CUBIC)
                                 .point(1, 6).close()}) {
        CapturedLog log;
        Shape shape = shapeOf(o);
        EXPECT_FALSE(MtsdfGenerator::render(shape, 8, 8, 4.0, bytes));
        EXPECT_TRUE(log.saw("MtsdfGenerator::generate() -> the shape holds a coordinate that is not a finite number"));
    }
}
