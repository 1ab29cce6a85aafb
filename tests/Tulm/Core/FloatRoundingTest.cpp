#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Point = std::array<double, 2>;

// Points rounded to float precision, as the glyph meshes and the float triangulation see them. GCC 12's
// basic-block vectorizer at -O2 dropped the rounding of such a pair; the build turns that pass off.
__attribute__((noinline)) void roundToFloat(std::vector<Point>& points) {
    for (Point& p : points)
        p = {double(float(p[0])), double(float(p[1]))};
}

__attribute__((noinline)) void roundPairToFloat(double* p) {
    const double a = float(p[0]), b = float(p[1]);
    p[0] = a;
    p[1] = b;
}

} // namespace

TEST(FloatRounding, APairOfRoundTripsStoredBackIsRounded) {
    std::vector<Point> points = {{0x1.218ac147ae148p+18, 1.1}, {2.2, 3.3}};
    roundToFloat(points);
    EXPECT_EQ(points[0][0], 0x1.218ac2p+18);
    EXPECT_EQ(points[0][1], double(1.1f));
    EXPECT_EQ(points[1][1], double(3.3f));
    double pair[2] = {1.1, 2.2};
    roundPairToFloat(pair);
    EXPECT_EQ(pair[0], double(1.1f));
    EXPECT_EQ(pair[1], double(2.2f));
}
