#include "Tulm/Shape/Triangulation.h"

#include "Tulm/Shape/PolygonFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Tulm::Impl::triangulateContours;
using Tulm::Impl::triangulatePolygon;
using Tulm::Impl::Triangulation;
using namespace PolygonFixtures;

namespace {

// Twice the signed area of a triangle in the projected plane.
double area2(const Point& a, const Point& b, const Point& c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

double coveredArea(const std::vector<Point>& points, const std::vector<uint32_t>& indices) {
    double sum = 0;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        sum += std::abs(area2(points[indices[t]], points[indices[t + 1]], points[indices[t + 2]])) / 2;
    return sum;
}

// 2-component points of the square (x, y) .. (x + size, y + size), counter-clockwise.
void appendSquare(std::vector<double>& points, double x, double y, double size) {
    const double v[] = {x, y, x + size, y, x + size, y + size, x, y + size};
    points.insert(points.end(), std::begin(v), std::end(v));
}

std::vector<Point> asPoints(const std::vector<double>& flat) {
    std::vector<Point> out;
    for (size_t i = 0; i + 1 < flat.size(); i += 2)
        out.push_back({flat[i], flat[i + 1]});
    return out;
}

} // namespace

TEST(Triangulation, SquaresAndHoles) {
    struct Case {
        const char* name;
        std::vector<double> points;
        std::vector<Triangulation::Contour> contours;
        size_t triangles;
        double area;
    };
    std::vector<double> square, closed, holed, spaced, shortFirst;
    appendSquare(square, 0, 0, 10);
    closed = square;
    closed.insert(closed.end(), {0, 0});
    appendSquare(holed, 0, 0, 10);
    appendSquare(holed, 3, 3, 4);
    appendSquare(spaced, 0, 0, 10);
    spaced.resize(20, 99.0); // six points that no contour names
    appendSquare(spaced, 3, 3, 4);
    shortFirst = {50, 50, 60, 60};
    appendSquare(shortFirst, 0, 0, 10);
    const Case cases[] = {
        {"square, no contours", square, {}, 2, 100},
        {"square with its closing point", closed, {}, 2, 100},
        {"closing point inside a contour", closed, {{0, 5}}, 2, 100},
        {"square with a square hole", holed, {{0, 4}, {4, 4}}, 8, 84},
        {"hole away from the outer ring", spaced, {{0, 4}, {10, 4}}, 8, 84},
        {"a 2-point contour is left out", shortFirst, {{0, 2}, {2, 4}}, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Triangulation t;
        t.contours = c.contours;
        t.indices = {7, 7, 7};
        ASSERT_TRUE(triangulatePolygon(t, c.points.data(), c.points.size() / 2, 2));
        ASSERT_EQ(t.indices.size(), 3 * c.triangles);
        const std::vector<Point> points = asPoints(c.points);
        EXPECT_DOUBLE_EQ(coveredArea(points, t.indices), c.area);
        // Every index lies in a contour that was taken (or in the open ring when there are none).
        for (uint32_t i : t.indices) {
            bool inside = c.contours.empty() && i < 4;
            for (const auto& k : c.contours)
                inside |= k.count >= 3 && i >= k.offset && i < k.offset + std::min<uint64_t>(k.count, 4);
            EXPECT_TRUE(inside) << i;
        }
    }
}

TEST(Triangulation, ProjectionOfThreeAndFourComponents) {
    // The square in each plane; 4-component points carry a w that only the closing test sees.
    struct Case {
        uint8_t plane;
        int components;
        // Point k of the square (0,0), (1,0), (1,1), (0,1) in the projected plane, as stored.
        std::vector<double> store(int k) const {
            const double a = (k == 1 || k == 2) ? 1 : 0, b = k >= 2 ? 1 : 0;
            std::vector<double> v;
            if (plane == 0)
                v = {a, 5, -b}; // (x, -z)
            else if (plane == 1)
                v = {a, b, 5}; // (x, y)
            else
                v = {5, b, -a}; // (-z, y)
            if (components == 4)
                v.push_back(k);
            return v;
        }
    };
    for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{7, 3}, Case{0, 4}}) {
        SCOPED_TRACE(testing::Message() << "plane " << int(c.plane) << ", components " << c.components);
        std::vector<double> points;
        for (int k = 0; k < 4; ++k) {
            const auto v = c.store(k);
            points.insert(points.end(), v.begin(), v.end());
        }
        Triangulation t;
        t.plane = c.plane;
        ASSERT_TRUE(triangulatePolygon(t, points.data(), 4, c.components));
        ASSERT_EQ(t.indices.size(), 6u);
        // Earcut's triangles turn counter-clockwise in the plane it is given.
        const std::vector<Point> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (size_t i = 0; i < 6; i += 3)
            EXPECT_GT(area2(square[t.indices[i]], square[t.indices[i + 1]], square[t.indices[i + 2]]), 0);
    }
    // The closing-point test takes all four components: a fifth point equal to the first in x, y and z but not
    // in w stays, so earcut starts from another point than it does without it.
    std::vector<double> points = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0, 0, 0, 0, 0};
    Triangulation open, closed, kept;
    ASSERT_TRUE(triangulatePolygon(open, points.data(), 4, 4));
    ASSERT_TRUE(triangulatePolygon(closed, points.data(), 5, 4));
    points.back() = 1;
    ASSERT_TRUE(triangulatePolygon(kept, points.data(), 5, 4));
    EXPECT_EQ(closed.indices, open.indices);
    EXPECT_NE(kept.indices, open.indices);
    EXPECT_EQ(kept.indices.size(), 6u);
}

TEST(Triangulation, RefusalsAndDegenerateInput) {
    std::vector<double> square;
    appendSquare(square, 0, 0, 10);
    const std::vector<uint32_t> before = {1, 2, 3};

    Triangulation t;
    t.indices = before;
    EXPECT_FALSE(triangulatePolygon(t, square.data(), 4, 5));
    EXPECT_FALSE(triangulatePolygon(t, square.data(), 4, 1));
    EXPECT_EQ(t.indices, before);

    // A contour past the end of the points is refused before anything is read.
    t.contours = {{0, 4}, {2, 4}};
    EXPECT_FALSE(triangulatePolygon(t, square.data(), 4, 2));
    t.contours = {{std::numeric_limits<uint64_t>::max(), 3}};
    EXPECT_FALSE(triangulatePolygon(t, square.data(), 4, 2));
    EXPECT_EQ(t.indices, before);

    // Only short contours: no ring, no triangles.
    t.contours = {{0, 2}, {2, 1}};
    EXPECT_TRUE(triangulatePolygon(t, square.data(), 4, 2));
    EXPECT_TRUE(t.indices.empty());

    // No contours and no points: nothing is read.
    t.contours.clear();
    t.indices = before;
    EXPECT_TRUE(triangulatePolygon(t, nullptr, 0, 3));
    EXPECT_TRUE(t.indices.empty());

    // A point that is not finite gives no triangles.
    std::vector<double> broken = square;
    broken[5] = std::numeric_limits<double>::quiet_NaN();
    t.indices = before;
    EXPECT_TRUE(triangulatePolygon(t, broken.data(), 4, 2));
    EXPECT_TRUE(t.indices.empty());
    std::vector<double> holed = square;
    appendSquare(holed, 3, 3, 4);
    holed[9] = std::numeric_limits<double>::infinity();
    t.contours = {{0, 4}, {4, 4}};
    EXPECT_TRUE(triangulatePolygon(t, holed.data(), 8, 2));
    EXPECT_TRUE(t.indices.empty());

    // Collinear points only.
    const double line[] = {0, 0, 1, 1, 2, 2, 3, 3};
    t.contours.clear();
    EXPECT_TRUE(triangulatePolygon(t, line, 4, 2));
    EXPECT_TRUE(t.indices.empty());
}

TEST(Triangulation, FloatContoursOfAGlyph) {
    // An "O": outer contour and its counter, as a font outline gives them (float, 2 components).
    std::vector<float> points;
    const int n = 24;
    for (int ring = 0; ring < 2; ++ring) {
        const float r = ring == 0 ? 10.0f : 6.0f;
        for (int k = 0; k < n; ++k) {
            const float a = float(2 * M_PI * (ring == 0 ? k : n - k) / n);
            points.push_back(r * std::cos(a));
            points.push_back(r * std::sin(a));
        }
    }
    Triangulation t;
    t.contours = {{0, uint64_t(n)}, {uint64_t(n), uint64_t(n)}};
    ASSERT_TRUE(triangulateContours(t, points.data(), points.size() / 2, 2));
    EXPECT_EQ(t.indices.size(), size_t(3 * (2 * n)));
    std::vector<Point> p;
    for (size_t i = 0; i < points.size(); i += 2)
        p.push_back({points[i], points[i + 1]});
    const double ring = n / 2.0 * std::sin(2 * M_PI / n) * (100 - 36);
    EXPECT_NEAR(coveredArea(p, t.indices), ring, 1e-3);
}

namespace {

// Triangulates with our port as the plan view does (3-component vertices in the ground plane, double) or as the
// glyph meshes do (2-component float points), one contour per ring in a shared array, and numbers the result over
// the open rings the way earcut numbers its input.
std::vector<uint32_t> ours(const Polygon& p, bool asFloat) {
    std::vector<double> ground;
    std::vector<float> flat;
    Triangulation t;
    for (const Ring& r : p.rings) {
        t.contours.push_back({ground.size() / 3 + 2, r.size()}); // two unused points before each ring
        for (int pad = 0; pad < 2; ++pad) {
            ground.insert(ground.end(), {-1e9, 3.0, 1e9});
            flat.insert(flat.end(), {-1e9f, 1e9f});
        }
        for (const Point& pt : r) {
            ground.insert(ground.end(), {pt[0], 3.0, -pt[1]});
            flat.insert(flat.end(), {float(pt[0]), float(pt[1])});
        }
    }
    const bool ok = asFloat ? triangulateContours(t, flat.data(), flat.size() / 2, 2)
                            : triangulatePolygon(t, ground.data(), ground.size() / 3, 3);
    EXPECT_TRUE(ok);
    std::vector<uint32_t> number(ground.size() / 3, std::numeric_limits<uint32_t>::max());
    uint32_t next = 0;
    for (size_t k = 0; k < p.rings.size(); ++k) {
        const size_t open = openRing(p.rings[k], asFloat).size();
        for (size_t j = 0; j < open; ++j)
            number[t.contours[k].offset + j] = next++;
    }
    for (uint32_t& i : t.indices)
        i = number[i];
    return t.indices;
}

// Random rings on a small grid: self-intersections, repeated points, collinear runs and holes outside their outer
// ring, which drive earcut into its filter, cure and split passes.
std::vector<Polygon> tangles(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Polygon> out;
    for (int n = 0; n < count; ++n) {
        Polygon p;
        const int rings = random() % 4 == 0 ? 1 + int(random() % 4) : 1;
        const int grid = 3 + int(random() % 12);
        for (int r = 0; r < rings; ++r) {
            Ring ring;
            const int points = 3 + int(random() % (r == 0 ? 40 : 8));
            for (int k = 0; k < points; ++k)
                ring.push_back({double(random() % grid), double(random() % grid)});
            p.rings.push_back(ring);
        }
        out.push_back(p);
    }
    return out;
}

// Rings through a nearly collinear triangle a, b, c at projected-coordinate magnitudes and a point p on the
// extension of its line: in floating point p tests as inside the thin triangle though it lies outside the triangle's
// box, so whether earcut looks only inside the box decides which ears it cuts. With 80 or more further points the
// polygon is hashed.
std::vector<Polygon> slivers(int count, int extraPoints, uint32_t seed) {
    const double quads[][8] = {
        {0x1.247b8220a51cap+18, 0x1.bcc18f809ad98p+16, 0x1.255abddc51a64p+18, 0x1.be152ecbca96cp+16,
         0x1.246cc8e670bp+18, 0x1.bcab29155ce89p+16, 0x1.25f1a4f70764bp+18, 0x1.befac34d29f64p+16},
        {0x1.24df6798101cfp+18, 0x1.81ad9ab0595f1p+17, 0x1.24d58791a5de7p+18, 0x1.81a0891f9bdd1p+17,
         0x1.245089b0b696cp+18, 0x1.80f0891df547ap+17, 0x1.25de600faaea1p+18, 0x1.82ff07adca061p+17},
        {0x1.254bb13389499p+18, -0x1.aa82715ce2b2bp+16, 0x1.2552bb9a6aa6fp+18, -0x1.aa8ca253ca481p+16,
         0x1.2511f4314d102p+18, -0x1.aa2eddf3ff192p+16, 0x1.240e2966269d9p+18, -0x1.a8b6d1d23e01p+16},
    };
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> offset(-2000, 2000);
    std::vector<Polygon> out;
    for (int n = 0; n < count; ++n) {
        const double* q = quads[n % 3];
        Ring r = {{q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}};
        const int extra = extraPoints + int(random() % 3);
        const int at = int(random() % uint32_t(extra + 1));
        for (int k = 0; k <= extra; ++k)
            r.push_back(k == at ? Point{q[6], q[7]} : Point{q[0] + offset(random), q[1] + offset(random)});
        std::rotate(r.begin(), r.begin() + random() % r.size(), r.end());
        if (random() % 2)
            std::reverse(r.begin(), r.end());
        out.push_back({{r}});
    }
    return out;
}

void expectSameAsMapbox(const std::vector<Polygon>& polygons, bool asFloat) {
    const auto expected = mapboxEarcut(polygons, asFloat);
    if (expected.empty())
        GTEST_SKIP() << "python3-mapbox-earcut (through /usr/bin/python3) is not installed";
    size_t triangles = 0, mismatches = 0;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const auto got = ours(polygons[i], asFloat);
        triangles += got.size() / 3;
        if (got != expected[i] && ++mismatches <= 3)
            ADD_FAILURE() << "polygon " << i << " (" << polygons[i].rings.size() << " rings, "
                          << polygons[i].rings[0].size() << " points): " << got.size() / 3 << " triangles, mapbox "
                          << expected[i].size() / 3;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << polygons.size();
    EXPECT_GT(triangles, polygons.size());
}

} // namespace

TEST(Triangulation, SameIndicesAsMapboxEarcutOnCountries) {
    const auto countries = naturalEarth();
    ASSERT_GE(countries.size(), 177u) << "tests/data/shape/naturalearth_lowres.shp";
    size_t holes = 0, hashed = 0;
    for (const Polygon& p : countries) {
        holes += p.rings.size() - 1;
        size_t points = 0;
        for (const Ring& r : p.rings)
            points += r.size();
        hashed += points > 80;
    }
    EXPECT_GT(holes, 0u);   // Lesotho in South Africa
    EXPECT_GE(hashed, 10u); // more than 80 points: z-order hashing
    expectSameAsMapbox(countries, false);
    expectSameAsMapbox(countries, true);
}

TEST(Triangulation, SameIndicesAsMapboxEarcutOnBuildingFootprints) {
    const auto buildings = footprints(1500, 7);
    expectSameAsMapbox(buildings, false);
    // In float the projected-coordinate footprints collapse to a 0.25 m grid: many repeated and collinear points.
    expectSameAsMapbox(buildings, true);
}

TEST(Triangulation, SameIndicesAsMapboxEarcutOnTangledRings) {
    auto rings = tangles(4000, 5);
    for (const auto& more : {slivers(600, 1, 9), slivers(300, 85, 10)})
        rings.insert(rings.end(), more.begin(), more.end());
    expectSameAsMapbox(rings, false);
}
