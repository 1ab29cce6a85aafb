#include "Tulm/Shape/Triangulation.h"

#include "Tulm/Shape/PolygonFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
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

// The polygon turned by a quarter turn `quarters` times about the origin (exact in floating point).
Polygon turned(const Polygon& p, int quarters) {
    Polygon out = p;
    for (Ring& r : out.rings) {
        for (Point& pt : r) {
            for (int k = 0; k < quarters; ++k)
                pt = {-pt[1], pt[0]};
        }
    }
    return out;
}

bool insideRing(const Ring& r, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        if ((r[i][1] > y) != (r[j][1] > y) && x < (r[j][0] - r[i][0]) * (y - r[i][1]) / (r[j][1] - r[i][1]) + r[i][0])
            inside = !inside;
    }
    return inside;
}

// Whether two rings of the polygon, as the triangulation takes them, have a point in the same place.
bool ringsSharePoint(const Polygon& p, bool asFloat) {
    std::vector<std::pair<Point, size_t>> places;
    for (size_t k = 0; k < p.rings.size(); ++k) {
        for (const Point& pt : openRing(p.rings[k], asFloat))
            places.push_back({pt, k});
    }
    std::sort(places.begin(), places.end());
    for (size_t k = 1; k < places.size(); ++k) {
        if (places[k].first == places[k - 1].first && places[k].second != places[k - 1].second)
            return true;
    }
    return false;
}

uint64_t fnv1a(const std::vector<uint32_t>& indices) {
    uint64_t h = 0xcbf29ce484222325u;
    for (uint32_t i : indices) {
        for (int b = 0; b < 4; ++b) {
            h ^= (i >> (8 * b)) & 0xffu;
            h *= 0x100000001b3u;
        }
    }
    return h;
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
    // Rings that share a point are joined there, where the reference bridges them (see
    // RingsSharingAPointAreCoveredExactly); all others take the reference's way.
    std::vector<Polygon> apart, touching;
    for (Polygon& p : rings)
        (ringsSharePoint(p, false) ? touching : apart).push_back(std::move(p));
    EXPECT_GT(apart.size(), 4000u);
    expectSameAsMapbox(apart, false);
    for (const Polygon& p : touching) {
        size_t points = 0;
        for (const Ring& r : p.rings)
            points += openRing(r).size();
        for (uint32_t i : ours(p, false))
            ASSERT_LT(i, points);
    }
}

// Holes against the outer ring or against each other at a vertex, as floor plans have them (a column or a shaft at a
// wall's corner, columns touching): the triangles cover the floor less its holes exactly, whichever way the plan
// is turned, in the plan view's double-precision form and the glyph meshes' float form.
TEST(Triangulation, RingsSharingAPointAreCoveredExactly) {
    // A hall of 96 points (more than 80: the z-order lookup), a point on its wall every metre.
    Ring hall;
    for (int x = 0; x < 24; ++x)
        hall.push_back({double(x), 0});
    for (int y = 0; y < 24; ++y)
        hall.push_back({24, double(y)});
    for (int x = 24; x > 0; --x)
        hall.push_back({double(x), 24});
    for (int y = 24; y > 0; --y)
        hall.push_back({0, double(y)});
    // An 8 m square room with a point in the middle of each wall.
    const Ring room = {{0, 0}, {4, 0}, {8, 0}, {8, 4}, {8, 8}, {4, 8}, {0, 8}, {0, 4}};
    struct Case {
        const char* name;
        Polygon polygon;
    };
    const Case cases[] = {
        // a hole touching the outer ring at one vertex
        {"a column at a wall vertex of a room turned 45 degrees, and a free column",
         {{{{4, 20}, {-2, 14}, {-4, 12}, {-8, 8}, {-7, 7}, {-3, 3}, {0, 0}, {7, 7}, {12, 12}, {9, 15}},
           {{-2, 12}, {0, 12}, {0, 14}, {-2, 14}},
           {{4, 10}, {8, 10}, {8, 14}, {4, 14}}}}},
        {"a hole at a vertex of an irregular floor, and a free hole",
         {{{{9, 4}, {8, 9}, {5, 9}, {3, 9}, {1, 7}, {2, 4}, {2, 2}, {6, 1}, {8, 2}},
           {{8, 9}, {6, 8}, {7, 7}, {8, 6}},
           {{6, 5}, {5, 6}, {4, 8}}}}},
        {"two holes at one vertex of the outer ring",
         {{{{8, 6}, {8, 9}, {5, 10}, {2, 7}, {1, 4}, {4, 2}, {7, 2}},
           {{2, 7}, {4, 7}, {7, 3}},
           {{2, 7}, {6, 8}, {5, 9}}}}},
        {"two columns at one wall point of a hall of 96 points",
         {{hall, {{20, 8}, {24, 6}, {20, 6}}, {{24, 6}, {12, 4}, {13, 2}}}}},
        // two holes touching each other
        {"two columns touching at a corner, in a room turned 45 degrees",
         {{{{12, 12}, {8, 16}, {4, 20}, {-8, 8}, {-3, 3}, {0, 0}, {8, 8}, {11, 11}},
           {{5, 9}, {6, 10}, {5, 11}, {4, 10}},
           {{6, 8}, {8, 8}, {8, 10}, {6, 10}}}}},
        {"a hole whose leftmost point is a vertex of another hole",
         {{{{0, 0}, {0, -6}, {6, -6}, {6, 0}}, {{5, -5}, {5, -4}, {2, -1}}, {{2, -1}, {3, -3}, {2, -4}}}}},
        {"three holes meeting at one point",
         {{{{0, 0}, {0, -6}, {6, -6}, {6, 0}},
           {{4, -2}, {4, -5}, {2, -5}},
           {{2, -1}, {4, -2}, {4, -1}},
           {{1, -4}, {4, -2}, {3, -2}}}}},
        // a hole touching at two vertices
        {"a hole at two vertices of the outer ring, parting the floor",
         {{{{8, 5}, {6, 8}, {1, 7}, {2, 2}, {7, 1}}, {{8, 5}, {4, 2}, {2, 2}}, {{4, 6}, {4, 5}, {6, 7}}}}},
        {"two holes touching at two vertices, closing in a piece of floor",
         {{room, {{1, 4}, {3, 4}, {4, 3}, {6, 4}, {7, 1}}, {{7, 1}, {2, 1}, {1, 4}}}}},
        // holes touching in a chain
        {"a chain of three holes from a corner of the outer ring",
         {{room, {{8, 8}, {1, 6}, {5, 7}}, {{5, 7}, {2, 2}, {2, 5}}, {{2, 2}, {7, 3}, {7, 5}}}}},
        {"a chain of shafts from wall to wall",
         {{{{0, 0}, {12, 0}, {12, 5}, {12, 10}, {0, 10}, {0, 5}},
           {{0, 5}, {2, 4}, {4, 5}, {2, 6}},
           {{4, 5}, {6, 4}, {8, 5}, {6, 6}},
           {{8, 5}, {10, 4}, {12, 5}, {10, 6}}}}},
    };
    // Each case as drawn, in float, and moved to projected-coordinate magnitudes off its grid.
    enum class Form { Double, Float, Projected };
    const char* formNames[] = {"double", "float", "double at projected coordinates"};
    for (const Case& c : cases) {
        for (int quarters = 0; quarters < 4; ++quarters) {
            for (Form form : {Form::Double, Form::Float, Form::Projected}) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", turned " << 90 * quarters << " degrees, " << formNames[int(form)]);
                const bool asFloat = form == Form::Float;
                Polygon p = turned(c.polygon, quarters);
                double expected = 0;
                for (size_t k = 0; k < p.rings.size(); ++k)
                    expected += (k == 0 ? 0.5 : -0.5) * std::abs(signedArea(p.rings[k]));
                if (form == Form::Projected) {
                    expected *= 0.37 * 0.37;
                    for (Ring& r : p.rings) {
                        for (Point& pt : r)
                            pt = {300000.25 + 0.37 * pt[0], 4000000.5 + 0.37 * pt[1]};
                    }
                }
                ASSERT_TRUE(ringsSharePoint(p, asFloat));
                std::vector<Point> points;
                for (const Ring& r : p.rings)
                    points.insert(points.end(), r.begin(), r.end());
                const std::vector<uint32_t> indices = ours(p, asFloat);
                ASSERT_EQ(indices.size() % 3, 0u);
                for (uint32_t i : indices)
                    ASSERT_LT(i, points.size());
                EXPECT_NEAR(coveredArea(points, indices), expected, 1e-9 * expected);
                size_t outside = 0;
                for (size_t t = 0; t < indices.size(); t += 3) {
                    const Point& a = points[indices[t]];
                    const Point& b = points[indices[t + 1]];
                    const Point& d = points[indices[t + 2]];
                    const double longest =
                        std::max({std::hypot(b[0] - a[0], b[1] - a[1]), std::hypot(d[0] - b[0], d[1] - b[1]),
                                  std::hypot(a[0] - d[0], a[1] - d[1])});
                    if (std::abs(area2(a, b, d)) <= 1e-9 * longest * longest)
                        continue; // three points of a straight wall: the centre lies on the boundary
                    const double x = (a[0] + b[0] + d[0]) / 3, y = (a[1] + b[1] + d[1]) / 3;
                    bool in = insideRing(p.rings[0], x, y);
                    for (size_t k = 1; k < p.rings.size(); ++k)
                        in &= !insideRing(p.rings[k], x, y);
                    outside += !in;
                }
                EXPECT_EQ(outside, 0u) << "of " << indices.size() / 3 << " triangles";
            }
        }
    }
}

// Polygons whose rings share no point keep the reference order's triangles, recorded here index for index, so that
// the fills, picks and exported floors of ordinary plans stay as they were.
TEST(Triangulation, PolygonsWithoutSharedPointsKeepTheirTriangles) {
    struct Case {
        const char* name;
        Polygon polygon;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {"triangle", {{{{0, 0}, {4, 0}, {1, 3}}}}, {1, 2, 0}},
        {"convex hexagon with a point on an edge",
         {{{{0, 0}, {2, 0}, {4, 0}, {6, 3}, {4, 6}, {0, 6}, {-2, 3}}}},
         {5, 6, 0, 1, 2, 3, 3, 4, 5, 5, 0, 1, 1, 3, 5}},
        {"L-shaped room", {{{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 8}, {0, 8}}}}, {4, 5, 0, 0, 1, 2, 3, 4, 0, 0, 2, 3}},
        {"U-shaped room",
         {{{{0, 0}, {9, 0}, {9, 7}, {6, 7}, {6, 3}, {3, 3}, {3, 7}, {0, 7}}}},
         {6, 7, 0, 1, 2, 3, 5, 6, 0, 1, 3, 4, 4, 5, 0, 0, 1, 4}},
        {"comb",
         {{{{0, 0},
            {11, 0},
            {11, 6},
            {10, 6},
            {10, 2},
            {8, 2},
            {8, 6},
            {7, 6},
            {7, 2},
            {5, 2},
            {5, 6},
            {4, 6},
            {4, 2},
            {2, 2},
            {2, 6},
            {0, 6}}}},
         {14, 15, 0,  1,  2,  3, 5, 6, 7, 9, 10, 11, 13, 14, 0, 1, 3, 4, 5, 7, 8,
          9,  11, 12, 12, 13, 0, 0, 1, 4, 9, 12, 0,  0,  4,  5, 8, 9, 0, 0, 5, 8}},
        {"star",
         {{{{10, 0}, {13, 7}, {20, 8}, {15, 13}, {16, 20}, {10, 16}, {4, 20}, {5, 13}, {0, 8}, {7, 7}}}},
         {9, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8, 9, 9, 1, 3, 3, 5, 7, 7, 9, 3}},
        {"room with two columns apart",
         {{{{0, 0}, {12, 0}, {12, 8}, {0, 8}}, {{2, 2}, {2, 4}, {4, 4}, {4, 2}}, {{8, 3}, {8, 5}, {10, 5}, {10, 3}}}},
         {11, 8, 7, 7, 4, 0, 3, 0, 4, 6,  7,  8, 11, 7, 0, 3,  4, 5, 6, 8, 9,
          11, 0, 1, 2, 3, 5, 5, 6, 9, 10, 11, 1, 2,  5, 9, 10, 1, 2, 2, 9, 10}},
        {"columns in a grid, their leftmost points level",
         {{{{0, 0}, {16, 0}, {16, 12}, {0, 12}},
           {{3, 3}, {3, 5}, {5, 5}, {5, 3}},
           {{3, 8}, {3, 10}, {5, 10}, {5, 8}},
           {{8, 3}, {8, 5}, {10, 5}, {10, 3}},
           {{8, 8}, {8, 10}, {10, 10}, {10, 8}},
           {{13, 3}, {13, 5}, {15, 5}, {15, 3}},
           {{13, 8}, {13, 10}, {15, 10}, {15, 8}}}},
         {19, 24, 25, 0,  4,  5,  6,  7,  12, 14, 15, 20, 23, 4,  0,  3,  0,  8,  10, 11, 16, 18, 19,
          25, 8,  0,  5,  6,  12, 13, 14, 20, 21, 23, 0,  1,  3,  8,  9,  10, 16, 17, 27, 8,  5,  22,
          23, 1,  2,  3,  9,  27, 5,  6,  22, 1,  2,  2,  9,  10, 27, 6,  13, 2,  10, 17, 27, 13, 14,
          2,  17, 18, 27, 14, 21, 2,  18, 25, 27, 21, 22, 2,  25, 26, 27, 22, 2,  2,  26, 27}},
        {"hole near a wall vertex",
         {{{{0, 0}, {10, 0}, {10, 4}, {9, 5}, {10, 6}, {10, 10}, {0, 10}}, {{7, 4}, {8, 5}, {7, 6}, {6, 5}}}},
         {0, 10, 9, 7, 10, 0, 0, 1, 2, 3, 4, 5, 5, 6, 0, 7, 0, 2, 5, 0, 9, 8, 7, 2, 3, 5, 9, 9, 8, 2, 2, 3, 9}},
        {"room turned 45 degrees with a column",
         {{{{0, 0}, {8, 8}, {2, 14}, {-6, 6}}, {{1, 6}, {2, 7}, {1, 8}, {0, 7}}}},
         {3, 7, 6, 4, 7, 3, 2, 3, 6, 4, 3, 0, 1, 2, 6, 5, 4, 0, 1, 6, 5, 5, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(ringsSharePoint(c.polygon, false));
        EXPECT_EQ(ours(c.polygon, false), c.indices);
        EXPECT_EQ(ours(c.polygon, true), c.indices);
    }

    // A round hall of 100 points (the z-order lookup) with a round column.
    Polygon hall;
    hall.rings.resize(2);
    for (int k = 0; k < 100; ++k)
        hall.rings[0].push_back(
            {std::round(1000 * std::cos(2 * M_PI * k / 100)), std::round(1000 * std::sin(2 * M_PI * k / 100))});
    for (int k = 0; k < 24; ++k)
        hall.rings[1].push_back({300 + std::round(150 * std::cos(-2 * M_PI * k / 24)),
                                 200 + std::round(150 * std::sin(-2 * M_PI * k / 24))});
    const std::vector<uint32_t> indices = ours(hall, false);
    EXPECT_EQ(indices.size(), 3u * 124);
    EXPECT_EQ(fnv1a(indices), 0x667a350a568cc538u);
}

// The countries of Natural Earth (tests/data/shape/naturalearth_lowres.shp) keep the triangles recorded in
// naturalearth_lowres_triangles.txt: per polygon, the triangle count and the FNV-1a hash of the index list, in
// double and in float precision.
TEST(Triangulation, CountriesKeepTheirTriangles) {
    const auto countries = naturalEarth();
    std::ifstream recorded(std::string(VELMORA_TEST_DATA) + "/shape/naturalearth_lowres_triangles.txt");
    ASSERT_TRUE(recorded);
    std::string line;
    size_t checked = 0;
    while (std::getline(recorded, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        size_t polygon = 0, triangles = 0, trianglesFloat = 0;
        std::string hash, hashFloat;
        ASSERT_TRUE(s >> polygon >> triangles >> hash >> trianglesFloat >> hashFloat) << line;
        ASSERT_LT(polygon, countries.size());
        SCOPED_TRACE(testing::Message() << "polygon " << polygon);
        ASSERT_FALSE(ringsSharePoint(countries[polygon], false));
        const auto ofDouble = ours(countries[polygon], false);
        const auto ofFloat = ours(countries[polygon], true);
        EXPECT_EQ(ofDouble.size(), 3 * triangles);
        EXPECT_EQ(fnv1a(ofDouble), std::stoull(hash, nullptr, 16));
        EXPECT_EQ(ofFloat.size(), 3 * trianglesFloat);
        EXPECT_EQ(fnv1a(ofFloat), std::stoull(hashFloat, nullptr, 16));
        ++checked;
    }
    EXPECT_EQ(checked, countries.size());
}
