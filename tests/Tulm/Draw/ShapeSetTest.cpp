// Analytic pick shapes: each kind against rays, nearest and priority selection, restricted picks, transforms,
// and the segment-segment closest points they rest on.
#include "Tulm/Draw/ShapeSet.h"
#include "Tulm/Draw/ClosestPoints.h"
#include "Tulm/Scene/IntersectRayOBB.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filament::math;

using Tulm::ShapeSet;
namespace Impl = Tulm::Impl;

namespace {

void expectNear(const double3& got, const double3& want, double tolerance) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "axis " << i;
    }
}

} // namespace

TEST(ShapeSet, EachKindAgainstARay) {
    struct Case {
        const char* what;
        int kind; // 0 sphere, 1 capsule, 3 rectangle
        double3 a, b;
        bool hit;
        double3 point;
    };
    const Case cases[] = {
        {"sphere through the centre", 0, {0, 0, 5}, {0, 0, -5}, true, {0, 0, 0}},
        // The sphere takes the whole line, also behind the ray's start.
        {"sphere behind the start", 0, {0, 0, -5}, {0, 0, -15}, true, {0, 0, 0}},
        {"sphere beside the line", 0, {1.5, 0, 5}, {1.5, 0, -5}, false, {1.5, 0, 0}},
        {"capsule across its middle", 1, {0, 0.5, 5}, {0, 0.5, -5}, true, {0, 0.5, 0}},
        {"capsule past its end", 1, {0, 2.5, 5}, {0, 2.5, -5}, false, {0, 2.5, 0}},
        {"rectangle inside", 3, {0.9, 1.9, 5}, {0.9, 1.9, -5}, true, {0.9, 1.9, 0}},
        {"rectangle beside", 3, {1.1, 0, 5}, {1.1, 0, -5}, false, {1.1, 0, 0}},
        {"rectangle parallel", 3, {-5, 0, 0}, {5, 0, 0}, false, {7, 7, 7}},
        {"rectangle short of the segment", 3, {0, 0, 5}, {0, 0, 1}, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        ShapeSet set;
        if (c.kind == 0) {
            set.addSphere({0, 0, 0}, 0, 1.0);
        } else if (c.kind == 1) {
            set.addCapsule({0, -2, 0}, {0, 2, 0}, 0, 0.25);
        } else {
            set.addRect({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, 0);
        }
        double3 point{7, 7, 7};
        EXPECT_EQ(set.pick(c.a, c.b, &point, -1), c.hit ? 0 : -1) << c.what;
        if (c.hit) {
            expectNear(point, c.point, 1e-12);
        }
        // Restricted to the shape, the id comes back hit or not, with the point the test found.
        double3 restricted{7, 7, 7};
        EXPECT_EQ(set.pick(c.a, c.b, &restricted, 0), 0) << c.what;
        expectNear(restricted, c.point, 1e-12);
        EXPECT_EQ(set.pick(c.a, c.b, nullptr, 1), -1) << c.what;
    }
}

TEST(ShapeSet, NearestAndPriorityModes) {
    // Two spheres on the ray (0, 0, 10) -> (0, 0, -10): the one at z = 3 is nearer.
    for (bool nearFirst : {true, false}) {
        ShapeSet set;
        const int near = nearFirst ? set.addSphere({0, 0, 3}, 1, 0.5) : -1;
        const int far = set.addSphere({0, 0, -3}, 2, 0.5);
        const int nearId = nearFirst ? near : set.addSphere({0, 0, 3}, 1, 0.5);
        double3 point;
        EXPECT_EQ(set.pick({0, 0, 10}, {0, 0, -10}, &point, -1), nearId);
        expectNear(point, {0, 0, 3}, 1e-12);
        // Priority mode: the higher priority wins even behind the other.
        set.priorityMode = 1;
        set.dirty = 1;
        EXPECT_EQ(set.pick({0, 0, 10}, {0, 0, -10}, &point, -1), far);
        expectNear(point, {0, 0, -3}, 1e-12);
    }
    // Ties: equal distance in nearest mode and equal priority in priority mode both go to the lower id.
    ShapeSet tie;
    tie.addRect({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 4);
    tie.addSphere({0, 0, 0}, 4, 0.5);
    EXPECT_EQ(tie.pick({0, 0, 5}, {0, 0, -5}, nullptr, -1), 0);
    tie.priorityMode = 1;
    tie.dirty = 1;
    EXPECT_EQ(tie.pick({0, 0, 5}, {0, 0, -5}, nullptr, -1), 0);
    // A miss leaves the caller's point alone.
    double3 untouched{1, 2, 3};
    EXPECT_EQ(tie.pick({9, 9, 5}, {9, 9, -5}, &untouched, -1), -1);
    expectNear(untouched, {1, 2, 3}, 0);
}

TEST(ShapeSet, TransformsApplyAtTheNextPick) {
    ShapeSet set;
    set.addSphere({0, 0, 0}, 0, 1.0);
    set.addRect({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0);
    EXPECT_EQ(set.pick({4, 0, 5}, {4, 0, -5}, nullptr, -1), -1);
    // Moved to x = 4 and grown: the sphere's radius follows the transform's scale.
    set.setTransform(0, mat4::translation(double3{4, 0, 2}), 2.0);
    EXPECT_EQ(set.dirty, 1);
    double3 point;
    EXPECT_EQ(set.pick({5.5, 0, 5}, {5.5, 0, -5}, &point, 0), 0);
    EXPECT_EQ(set.dirty, 0);
    EXPECT_EQ(set.pick({5.5, 0, 5}, {5.5, 0, -5}, &point, -1), 0);
    expectNear(point, {5.5, 0, 2}, 1e-12);
    // The rectangle turned upright (about X): a ray along -z passes it edge-on, a ray along -y hits it.
    set.setTransform(1, mat4::rotation(M_PI / 2, double3{1, 0, 0}), 1.0);
    EXPECT_EQ(set.pick({0.5, 0.5, 5}, {0.5, 0.5, -5}, nullptr, 1), 1);
    EXPECT_EQ(set.pick({0.5, 5, 0.5}, {0.5, -5, 0.5}, &point, -1), 1);
    expectNear(point, {0.5, 0, 0.5}, 1e-12);
}

TEST(ShapeSet, MeshesTakeTheNearestTriangle) {
    ShapeSet set;
    // Two unit squares of two triangles each, at z = 1 and z = -1, in one vertex list.
    const uint16_t list = set.addVertexList(
        {{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}});
    const uint16_t indices = set.addIndexList({4, 5, 6, 6, 5, 7, 0, 1, 2, 2, 1, 3, 9, 9, 9});
    EXPECT_EQ(set.addMesh(list | (uint64_t(indices) << 16), 0, 0), 0);
    EXPECT_EQ(set.addMesh(uint64_t(5), 0, 0), -1); // no such list
    double3 point;
    EXPECT_EQ(set.pick({0.2, 0.3, 5}, {0.2, 0.3, -5}, &point, -1), 0);
    expectNear(point, {0.2, 0.3, 1}, 1e-12);
    EXPECT_EQ(set.pick({3, 0, 5}, {3, 0, -5}, nullptr, -1), -1);
    // Only the far square (first index 0, six indices), placed by the shape's transform.
    ShapeSet part;
    part.addVertexList({{-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}});
    part.addIndexList({0, 1, 2, 2, 1, 3});
    part.addMesh(0, 0, 0);
    part.setTransform(0, mat4::translation(double3{10, 0, 0}), 1.0);
    EXPECT_EQ(part.pick({10.5, 0.5, 5}, {10.5, 0.5, -5}, &point, -1), 0);
    expectNear(point, {10.5, 0.5, 1}, 1e-12);
}

TEST(ShapeSet, ClosestPointsOfTwoSegments) {
    struct Case {
        double3 p0, p1, a, b;
        int result;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0.5, -1, 1}, {0.5, 1, 1}, 1}, // crossing above the middle
        {{0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {2, 1, 1}, 0},     // past the first segment's end
        {{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {2, 0, 0}, 2},    // collinear, overlapping
        {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}, -1},     // collinear, apart
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, -1},     // parallel
    };
    for (const Case& c : cases) {
        double3 onP, onA;
        double s = -9, t = -9;
        EXPECT_EQ(Impl::closestPointsSegmentSegment(c.p0, c.p1, c.a, c.b, &onP, &s, &onA, &t), c.result);
        EXPECT_EQ(Impl::closestPointsSegmentSegment(c.p0, c.p1, c.a, c.b, nullptr, nullptr, nullptr, nullptr),
                  c.result);
    }
    double3 onP, onA;
    double s, t;
    Impl::closestPointsSegmentSegment({0, 0, 0}, {1, 0, 0}, {0.25, -1, 1}, {0.25, 1, 1}, &onP, &s, &onA, &t);
    expectNear(onP, {0.25, 0, 0}, 1e-15);
    expectNear(onA, {0.25, 0, 1}, 1e-15);
    EXPECT_DOUBLE_EQ(s, 0.25);
    EXPECT_DOUBLE_EQ(t, 0.5);
}

TEST(ShapeSet, OrientedBoxFromInsideAndBehind) {
    mat4 box;
    box[0] = {2, 0, 0, 0};
    box[1] = {0, 1, 0, 0};
    box[2] = {0, 0, 1, 0};
    float t = 0;
    EXPECT_TRUE(Impl::intersectRayOBB(box, {0, 0, 0}, {1, 0, 0}, &t, nullptr));
    EXPECT_FLOAT_EQ(t, 2.0f); // the exit distance
    EXPECT_TRUE(Impl::intersectRayOBB(box, {-5, 0, 0}, {1, 0, 0}, &t, nullptr));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_FALSE(Impl::intersectRayOBB(box, {5, 0, 0}, {1, 0, 0}, &t, nullptr));
}
