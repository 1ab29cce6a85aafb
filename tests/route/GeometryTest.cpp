/*
 * Tests the plan-view geometry and the naming helpers that routing rests on: point in polygon,
 * segment crossings, choice of region, ring offsets and the splitting of node ids. Containment and
 * crossings are compared with shapely on random shapes, leaving out cases so close to a border
 * that rounding could decide them. The remaining tests use small hand-made inputs for what random
 * data hardly ever hits, such as parallel sides, repeated points and needles. Except where an
 * offset ring is returned unchanged, the y coordinate is height and has no influence on the
 * results.
 */
#include "route/Geometry.h"
#include "route/NodeId.h"

#include "RouteTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <random>

using Router::float3;
using Router::Polygon;
using json = nlohmann::json;

namespace {

// Star-shaped rings (simple, so shapely's answers are defined) of 5 to 16 vertices around random centres.
std::vector<Polygon> starRings(std::mt19937& random, int count) {
    std::uniform_real_distribution<float> centre(-30.0f, 30.0f), radius(2.0f, 20.0f), jitter(0.2f, 0.9f);
    std::uniform_int_distribution<int> corners(5, 16);
    std::vector<Polygon> rings;
    for (int k = 0; k < count; ++k) {
        const float cx = centre(random), cz = centre(random), r = radius(random);
        const int n = corners(random);
        Polygon ring;
        for (int i = 0; i < n; ++i) {
            // The jitter moves a corner by -0.3 to 0.4 of a step, so neighbouring corners stay
            // between 0.3 and 1.7 steps apart. Their order around the centre is kept, and even
            // with 5 corners the widest gap is 1.7 x 72 = 122 degrees, below 180. A wider jitter
            // could make a ring cross itself.
            const float angle = float(2.0 * M_PI * (i + jitter(random) - 0.5f) / n);
            const float d = r * jitter(random);
            ring.push_back({cx + d * std::cos(angle), 0.0f, cz + d * std::sin(angle)});
        }
        rings.push_back(ring);
    }
    return rings;
}

json xz(const float3& p) {
    return json::array({double(p.x), double(p.z)});
}

} // namespace

TEST(Geometry, ContainmentAndCrossingsAgreeWithShapely) {
    if (!routetest::havePythonModule("shapely")) {
        GTEST_SKIP() << "python3-shapely is not installed";
    }
    // The fixed seed repeats the same shapes on each run, which the minimum counts further down
    // rely on.
    std::mt19937 random(7);
    const std::vector<Polygon> rings = starRings(random, 40);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::vector<float3> points;
    for (int i = 0; i < 400; ++i) {
        // Heights vary: they must take no part.
        points.push_back({coordinate(random), coordinate(random), coordinate(random)});
    }
    std::vector<std::array<float3, 4>> segments;
    for (int i = 0; i < 600; ++i) {
        std::array<float3, 4> s;
        for (float3& p : s) {
            // Only x and z shrink, to within 15 of the origin, so that enough of the random pairs
            // meet; the heights keep their full spread.
            p = {coordinate(random) * 0.3f, coordinate(random), coordinate(random) * 0.3f};
        }
        segments.push_back(s);
    }

    json input = {{"polygons", json::array()}, {"points", json::array()}, {"segments", json::array()}};
    for (const Polygon& ring : rings) {
        json r = json::array();
        for (const float3& p : ring) {
            r.push_back(xz(p));
        }
        input["polygons"].push_back(r);
    }
    for (const float3& p : points) {
        input["points"].push_back(xz(p));
    }
    for (const auto& s : segments) {
        input["segments"].push_back({xz(s[0]), xz(s[1]), xz(s[2]), xz(s[3])});
    }
    const json oracle = json::parse(routetest::runOracle("geometry_oracle.py", input.dump()), nullptr, false);
    ASSERT_TRUE(oracle.is_object()) << "the geometry oracle gave no answer";

    int compared = 0, inside = 0;
    for (size_t k = 0; k < rings.size(); ++k) {
        for (size_t i = 0; i < points.size(); ++i) {
            // This close to the outline, float and double arithmetic may disagree about the side,
            // so the point proves nothing.
            if (oracle["boundary"][k][i].get<double>() < 1e-3) {
                continue;
            }
            const bool expected = oracle["contains"][k][i].get<bool>();
            EXPECT_EQ(Router::polygonContains(rings[k], points[i]), expected) << "ring " << k << ", point " << i;
            inside += expected;
            ++compared;
        }
    }
    // 40 rings with 400 points each make 16000 pairs, so the border filter may drop fewer than
    // 1000. The second limit makes sure that positive answers are tested too, not just points far
    // outside.
    EXPECT_GT(compared, 15000);
    EXPECT_GT(inside, 150);

    int hits = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const json& answer = oracle["crossings"][i];
        if (answer["margin"].get<double>() < 1e-3) {
            continue;
        }
        const auto& s = segments[i];
        const Router::Crossing c = Router::crossSegments(s[0], s[1], s[2], s[3]);
        // crossSegments reports where the two infinite lines meet, as a fraction of each segment.
        // The segments themselves meet only if both fractions lie within 0 to 1.
        const bool met = c.first >= 0.0f && c.first <= 1.0f && c.second >= 0.0f && c.second <= 1.0f;
        ASSERT_EQ(met, answer["hit"].get<bool>()) << "segment pair " << i;
        if (met) {
            ++hits;
            // Each fraction has to lead to the same ground point on its own segment, which also
            // catches swapped fractions. The y values are not compared, since the segments may
            // pass at different heights.
            const float3 onFirst = s[0] + (s[1] - s[0]) * c.first;
            const float3 onSecond = s[2] + (s[3] - s[2]) * c.second;
            EXPECT_NEAR(onFirst.x, answer["at"][0].get<double>(), 1e-3);
            EXPECT_NEAR(onFirst.z, answer["at"][1].get<double>(), 1e-3);
            EXPECT_NEAR(onSecond.x, answer["at"][0].get<double>(), 1e-3);
            EXPECT_NEAR(onSecond.z, answer["at"][1].get<double>(), 1e-3);
        }
    }
    EXPECT_GT(hits, 50);
}

TEST(Geometry, ParallelAndDegenerateSegmentsNeverCross) {
    const struct {
        const char* name;
        float3 p, q, a, b;
    } cases[] = {
        {"parallel", {0, 0, 0}, {10, 0, 0}, {0, 0, 1}, {10, 0, 1}},
        {"collinear, overlapping", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {15, 0, 0}},
        {"same segment", {0, 0, 0}, {10, 0, 0}, {0, 0, 0}, {10, 0, 0}},
        {"vertical only (no ground extent)", {0, 0, 0}, {0, 5, 0}, {-1, 0, -1}, {1, 0, 1}},
        {"zero-length side", {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {5, 0, 0}},
    };
    for (const auto& c : cases) {
        const Router::Crossing crossing = Router::crossSegments(c.p, c.q, c.a, c.b);
        // FLT_MAX lies outside 0 to 1, so a caller's range test rejects these pairs without a
        // special case, and no division by a zero determinant shows through.
        EXPECT_EQ(crossing.first, FLT_MAX) << c.name;
        EXPECT_EQ(crossing.second, FLT_MAX) << c.name;
        EXPECT_FALSE(Router::crossesOutline({c.a, c.b}, c.p, c.q)) << c.name;
    }
    // Heights take no part: the same crossing at any y.
    const Router::Crossing c = Router::crossSegments({0, 3, 0}, {8, -2, 0}, {2, 9, -1}, {2, 0, 3});
    // On the ground the first segment runs along z = 0 from x = 0 to 8 and meets x = 2 at 2 / 8.
    // The second runs from z = -1 to 3 and reaches 0 at 1 / 4.
    EXPECT_FLOAT_EQ(c.first, 0.25f);
    EXPECT_FLOAT_EQ(c.second, 0.25f);
}

TEST(Geometry, ContainmentByNameOrder) {
    // "b" is listed before "a" to show that names decide, not the order of insertion. The points
    // (7, 7) and (2, 2) lie right on "line", but two corners enclose nothing, so it is never
    // reported.
    const Router::PolygonSet set = {
        {"b", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}},
        {"a", {{5, 0, 5}, {15, 0, 5}, {15, 0, 15}, {5, 0, 15}}},
        {"line", {{0, 0, 0}, {20, 0, 20}}},
    };
    EXPECT_EQ(Router::polygonsContaining(set, {7, 100, 7}), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(Router::regionName(set, {7, 0, 7}), "a");
    EXPECT_EQ(Router::regionName(set, {2, 0, 2}), "b");
    EXPECT_EQ(Router::regionName(set, {-1, 0, 2}), "");
    EXPECT_TRUE(Router::polygonsContaining(set, {30, 0, 30}).empty());
}

TEST(Geometry, OffsetRingMovesEachCornerAlongItsBisector) {
    // The corner itself moves by d x sqrt(2) along the diagonal, which is d in x and d in z: (0,
    // 0) goes to (-0.01, -0.01).
    const float d = 0.01f, corner = d; // a right angle's miter moves each coordinate by d
    const Polygon high = {{0, 1, 0}, {1, 2, 0}, {1, 3, 1}, {0, 4, 1}, {0, 1, 0}};
    EXPECT_EQ(Router::offsetRing(high, 0.0f), high) << "distance 0 keeps the ring, heights included";

    const Polygon open = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    Polygon closed = open;
    closed.push_back(open.front());

    const Polygon* rings[] = {&closed, &open};
    for (const Polygon* ring : rings) {
        const Polygon out = Router::offsetRing(*ring, d);
        // The number of points is kept, so each output corner can be matched with its source by
        // index.
        ASSERT_EQ(out.size(), ring->size());
        const float3 expected[4] = {
            {-corner, 0, -corner}, {1 + corner, 0, -corner}, {1 + corner, 0, 1 + corner}, {-corner, 0, 1 + corner}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i].x, expected[i].x, 1e-6f) << i;
            EXPECT_EQ(out[i].y, 0.0f) << i;
            EXPECT_NEAR(out[i].z, expected[i].z, 1e-6f) << i;
        }
        if (ring == &closed) {
            EXPECT_EQ(out.front(), out.back()) << "a closed ring stays closed";
        }
    }
}

TEST(Geometry, OffsetRingStaysBoundedOnSpikesAndRepeatedPoints) {
    const float d = 0.01f;
    // Each ring breaks a plain bisector: a repeated point gives a side without direction, and a
    // full reversal has two sides whose normals cancel out. At the needle's tip the half angle is
    // about 0.00001, so an unlimited miter would reach 0.01 / 0.00001 = 1000 units.
    const struct {
        const char* name;
        Polygon ring;
    } cases[] = {
        {"repeated points", {{0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {4, 0, 4}, {0, 0, 4}, {0, 0, 0}}},
        {"full reversal", {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 0}}},
        {"needle", {{0, 0, 0}, {10, 0, 0.0001f}, {0, 0, 0.0002f}, {-3, 0, 5}}},
    };
    for (const auto& c : cases) {
        const Polygon out = Router::offsetRing(c.ring, d);
        ASSERT_EQ(out.size(), c.ring.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i].x) && std::isfinite(out[i].z)) << c.name << " " << i;
            // No corner may move farther than four times the distance, here 0.04; the small extra
            // term absorbs float rounding.
            EXPECT_LE(length(out[i] - float3{c.ring[i].x, 0, c.ring[i].z}), 4 * d + 1e-6f) << c.name << " " << i;
        }
    }
    // Too short to have a corner: unchanged.
    const Polygon two = {{0, 1, 0}, {1, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(Router::offsetRing(two, d), two);
}

TEST(Geometry, SplitAndAreaNames) {
    const struct {
        const char* text;
        std::vector<std::string> parts;
    } cases[] = {
        {"", {}},          {"a:b", {"a", "b"}}, {"a::b", {"a", "", "b"}}, {"a:b:", {"a", "b"}},
        {":a", {"", "a"}}, {"ab", {"ab"}},
    };
    for (const auto& c : cases) {
        // The texts contain no x and still split at each colon, so ":x" is not matched as a whole.
        // Empty parts at the front and in the middle are kept, while one after a final colon is
        // dropped, and an empty text gives no parts at all.
        EXPECT_EQ(Router::split(c.text, ":x"), c.parts) << '"' << c.text << '"';
    }
    // The cut is at the last colon, because area names may contain colons themselves. The part
    // that nodeIdOf appends must therefore be free of them, or the area name could not be
    // recovered from the id.
    EXPECT_EQ(Router::areaNameOf("Level 1: Lobby:QUJD"), "Level 1: Lobby");
    EXPECT_EQ(Router::areaNameOf("Hall:QUJD"), "Hall");
    EXPECT_EQ(Router::areaNameOf("nocolon"), "nocolon");
    EXPECT_EQ(Router::areaNameOf(""), "");
    EXPECT_EQ(Router::nodeIdOf("Level 1: Lobby", "QUJD"), "Level 1: Lobby:QUJD");
}
