// Feature meshes: triangulation of rings with holes, bounds upkeep and the window-space pick through a screen.
#include "SharedContext.h"

#include "Tulm/Draw/FeatureMesh.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace filament::math;
using Tulm::Impl::Feature;
using Tulm::Impl::FeatureMesh;

namespace {

// A 10 x 10 square on the ground (y = 0) with a 2 x 2 hole in its middle.
FeatureMesh squareWithHole() {
    FeatureMesh mesh;
    const Feature::Vertex outer[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, -10}, {0, 0, -10}};
    const Feature::Vertex hole[4] = {{4, 0, -4}, {4, 0, -6}, {6, 0, -6}, {6, 0, -4}};
    Feature::appendSegment(mesh.feature, 8, outer, 4);
    Feature::appendSegment(mesh.feature, 8, hole, 4);
    mesh.feature.segments[1].parent = 0;
    mesh.flags = FeatureMesh::FILLED;
    return mesh;
}

// Area on the ground plane of the triangles, and whether any covers `p`.
double groundArea(const FeatureMesh& mesh, const double2& p, bool& covers) {
    double area = 0;
    covers = false;
    const auto& v = mesh.feature.vertices;
    const auto& idx = mesh.feature.indices;
    for (size_t k = 0; k + 2 < idx.size(); k += 3) {
        const double2 a{v[idx[k]].x, v[idx[k]].z}, b{v[idx[k + 1]].x, v[idx[k + 1]].z},
            c{v[idx[k + 2]].x, v[idx[k + 2]].z};
        const double signedArea = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
        area += std::abs(signedArea);
        auto side = [&](const double2& e0, const double2& e1) {
            return (e1.x - e0.x) * (p.y - e0.y) - (e1.y - e0.y) * (p.x - e0.x);
        };
        const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
        covers |= (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
    }
    return area;
}

} // namespace

TEST(FeatureMesh, RingsWithHolesTriangulate) {
    FeatureMesh mesh = squareWithHole();
    ASSERT_TRUE(mesh.triangulate(0));
    bool coversHole = true;
    EXPECT_NEAR(groundArea(mesh, {5, -5}, coversHole), 96.0, 1e-9);
    EXPECT_FALSE(coversHole);
    bool coversRing = false;
    groundArea(mesh, {1, -2}, coversRing);
    EXPECT_TRUE(coversRing);

    // Two outer rings: both triangulate into the one index list.
    FeatureMesh two = squareWithHole();
    const Feature::Vertex far[3] = {{20, 0, 0}, {22, 0, 0}, {20, 0, -2}};
    Feature::appendSegment(two.feature, 8, far, 3);
    ASSERT_TRUE(two.triangulate(0));
    bool unused;
    EXPECT_NEAR(groundArea(two, {0, 0}, unused), 98.0, 1e-9);

    // Without outer rings nothing comes out, and stale triangles go.
    mesh.feature.segments[0].parent = 1;
    mesh.feature.segments[1].parent = 0;
    EXPECT_FALSE(mesh.triangulate(0));
    EXPECT_TRUE(mesh.feature.indices.empty());
}

TEST(FeatureMesh, BoundsFollowTheOwnersChangedBit) {
    FeatureMesh mesh = squareWithHole();
    uint32_t owner = 0x5;
    mesh.updateBounds(owner);
    EXPECT_TRUE(mesh.feature.indices.empty()); // unchanged owner: nothing done
    EXPECT_EQ(owner, 0x5u);
    owner |= FeatureMesh::OWNER_CHANGED;
    mesh.updateBounds(owner);
    EXPECT_EQ(owner, 0x5u);
    EXPECT_FALSE(mesh.feature.indices.empty());
    EXPECT_EQ(mesh.boundsCenter, double3(5, 0, -5));
    EXPECT_EQ(mesh.boundsHalfExtent, double3(5, 0, 5));

    // Not filled and never triangulated: an empty box.
    FeatureMesh outline = squareWithHole();
    outline.flags = FeatureMesh::DRAW_OUTLINES;
    owner = FeatureMesh::OWNER_CHANGED;
    outline.updateBounds(owner);
    EXPECT_EQ(outline.boundsCenter, double3(0.0));
    EXPECT_EQ(outline.boundsHalfExtent.x, -std::numeric_limits<double>::infinity());
}

TEST(FeatureMesh, PicksTheTriangleUnderThePointer) {
    Tulm::Context* context = sharedContext();
    auto* screen = new Tulm::Screen(context);
    screen->setViewport(0, 0, 400, 300);
    screen->getCamera()->getCamera()->setProjection(60.0, 4.0 / 3.0, 0.5, 500.0, filament::Camera::Fov::VERTICAL);
    // Looking straight down at the square from 20 m, far from the origin so the camera-relative path matters.
    const double3 base{500000, 0, -4000000};
    screen->getCamera()->setModelMatrix(
        mat4::lookAt(base + double3(5, 20, -5), base + double3(5, 0, -5), double3(0, 0, -1)));
    FeatureMesh mesh = squareWithHole();
    for (auto& v : mesh.feature.vertices) {
        v += base;
    }
    ASSERT_TRUE(mesh.triangulate(0));
    const int triangles = int(mesh.feature.indices.size() / 3);

    Tulm::PickContext ctx;
    auto aimAt = [&](const double3& p) {
        Tulm::PickRecord r;
        r.aim(screen, 0.0, 0.0);
        const Tulm::PickRecord at = r.aimAt(p);
        Tulm::PickVisitor::aim(ctx, screen, float(at.ray().x), float(at.ray().y));
    };
    aimAt(base + double3(1, 0, -1));
    double3 hit{0.0};
    const int k = mesh.pick(&ctx, &hit, 0, triangles, nullptr);
    ASSERT_GE(k, 0);
    EXPECT_NEAR(hit.x, base.x + 1, 1e-2);
    EXPECT_NEAR(hit.y, 0, 1e-6);
    EXPECT_NEAR(hit.z, base.z - 1, 1e-2);
    // The scan starts at the caller's triangle and ends at its end.
    EXPECT_EQ(mesh.pick(&ctx, nullptr, k + 1, k + 1, nullptr), -1);
    EXPECT_EQ(mesh.pick(&ctx, nullptr, k, k + 1, nullptr), k);
    EXPECT_EQ(mesh.pick(nullptr, nullptr, 0, triangles, nullptr), -1);
    // The hole and the outside are not picked.
    aimAt(base + double3(5, 0, -5));
    EXPECT_EQ(mesh.pick(&ctx, nullptr, 0, triangles, nullptr), -1);
    aimAt(base + double3(12, 0, -5));
    EXPECT_EQ(mesh.pick(&ctx, nullptr, 0, triangles, nullptr), -1);
    // A box the ray misses rejects the pick before any triangle.
    aimAt(base + double3(1, 0, -1));
    uint32_t owner = FeatureMesh::OWNER_CHANGED;
    mesh.updateBounds(owner);
    mat4 box = mesh.boundsBox(0.01);
    EXPECT_GE(mesh.pick(&ctx, nullptr, 0, triangles, &box), 0);
    box[3].x += 100;
    EXPECT_EQ(mesh.pick(&ctx, nullptr, 0, triangles, &box), -1);
    // The owner's pick waits for fresh bounds.
    EXPECT_GE(mesh.pickOwner(&ctx, 0, nullptr), 0);
    EXPECT_EQ(mesh.pickOwner(&ctx, FeatureMesh::OWNER_CHANGED, nullptr), -1);
    context->destroy(screen);
}

TEST(FeatureMesh, PolylineTouchesAWindowRectangle) {
    const mat4 identity;
    const double3 inside[2] = {{0.5, 0.5, 0}, {5, 5, 0}};
    const double3 across[2] = {{-1, 0.5, 0}, {2, 0.5, 0}};
    const double3 apart[2] = {{-1, -1, 0}, {-1, 2, 0}};
    const double3 triangle[3] = {{2, -1, 0}, {2, 2, 0}, {-1, 2, 0}}; // only its closing edge crosses
    const double3 diagonalMiss[2] = {{-0.5, 0.9, 0}, {0.2, 2, 0}};   // past a corner
    EXPECT_TRUE(Tulm::Impl::polylineTouchesRect(inside, 2, identity, 0, 1, 0, 1));
    EXPECT_TRUE(Tulm::Impl::polylineTouchesRect(across, 2, identity, 0, 1, 0, 1));
    EXPECT_FALSE(Tulm::Impl::polylineTouchesRect(apart, 2, identity, 0, 1, 0, 1));
    EXPECT_TRUE(Tulm::Impl::polylineTouchesRect(triangle, 3, identity, 0, 1, 0, 1));
    EXPECT_FALSE(Tulm::Impl::polylineTouchesRect(triangle, 2, identity, 0, 1, 0, 1));
    EXPECT_FALSE(Tulm::Impl::polylineTouchesRect(diagonalMiss, 2, identity, 0, 1, 0, 1));
}
