// The gizmo's handle meshes, their primitives and colours, and the pick shapes of each mode.
#include "Tulm/Draw/GizmoMesh.h"
#include "Tulm/Draw/ShapeSet.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace filament::math;
using Tulm::Gizmo;

// Checks the gizmo's geometry on the CPU alone, with null or made-up material pointers. Each add
// call replaces the scratch lists with one primitive, commit appends them to the shared vertex and
// index lists as a part, and mergeParts joins a part with the next one. The later tests run the
// builders on top of this and compare the drawn parts, the pick shapes and the vertex colours of
// the default style.
TEST(GizmoMesh, PrimitiveSizes) {
    Gizmo::Mesh mesh;
    for (int n : {3, 8, 32}) {
        mesh.addCylinder({0, 0, 0}, {1, 0, 0}, n, 0, 0.1f);
        EXPECT_EQ(mesh.scratchPositions.size(), size_t(2 * n));
        // Two end caps of n - 2 triangles each and two triangles per side: 36 + 48 = 84 indices
        // for n = 8.
        EXPECT_EQ(mesh.scratchIndices.size(), size_t(6 * (n - 2) + 6 * n));
        mesh.addCone({0, 0, 0}, {0, 0, 1}, n, 0, 0.1f);
        EXPECT_EQ(mesh.scratchPositions.size(), size_t(n + 1));
        // One base cap and one triangle per side up to the shared tip, which is the last vertex:
        // 18 + 24 = 42 indices for n = 8.
        EXPECT_EQ(mesh.scratchIndices.size(), size_t(3 * (n - 2) + 3 * n));
        EXPECT_EQ(mesh.scratchPositions.back(), float3(0, 0, 1));
    }
    mesh.addRing({0, 0, 0}, {0, 0, 1}, 64, 2, 0, 0.9f, 0.015f, 0, 6.2831853f);
    // 64 segments need 65 cross-sections, because the closing one is stored again; with two points
    // in each the ring is a flat band.
    EXPECT_EQ(mesh.scratchPositions.size(), size_t(2 * 65));
    EXPECT_EQ(mesh.scratchIndices.size(), size_t(6 * 64));
    for (const float3& p : mesh.scratchPositions) {
        EXPECT_NEAR(p.z, 0, 1e-6);
        const float r = length(p.xy);
        // The band's edges lie half a width either side of the radius: 0.9 - 0.015 and 0.9 +
        // 0.015.
        EXPECT_TRUE(std::abs(r - 0.885f) < 1e-5 || std::abs(r - 0.915f) < 1e-5) << r;
    }
    mesh.addRing({0, 0, 0}, {0, 1, 0}, 16, 8, 0, 0.5f, 0.05f, 3.1415927f, 6.2831853f);
    EXPECT_EQ(mesh.scratchPositions.size(), size_t(8 * 17));
    // The cylinder's sides lie on its radius around its axis.
    mesh.addCylinder({0, 0, 0}, {0, 0, 2}, 16, 0, 0.25f);
    for (const float3& p : mesh.scratchPositions) {
        EXPECT_NEAR(length(p.xy), 0.25f, 1e-6);
    }
    mesh.setBox({1, 0, 0}, {0.5f, 0.5f, 0.5f});
    mesh.setBoxIndices();
    EXPECT_EQ(mesh.scratchPositions.size(), 8u);
    EXPECT_EQ(mesh.scratchIndices.size(), 36u);
}

TEST(GizmoMesh, CommitAndMerge) {
    // These addresses are only stored and compared, so they need not point to real instances.
    auto* a = reinterpret_cast<filament::MaterialInstance*>(0x10);
    auto* b = reinterpret_cast<filament::MaterialInstance*>(0x20);
    const uint8_t color[4] = {1, 2, 3, 4};
    Gizmo::Mesh mesh;
    mesh.addCylinder({0, 0, 0}, {1, 0, 0}, 8, 0, 0.1f);
    mesh.commit(a, color);
    mesh.addCone({1, 0, 0}, {2, 0, 0}, 8, 0, 0.2f);
    mesh.commit(a, color);
    mesh.addDisc({0, 0, 0}, {0, 0, 1}, 8, 0, 0.1f);
    mesh.commit(b, color);
    ASSERT_EQ(mesh.parts.size(), 3u);
    EXPECT_EQ(mesh.parts[1].indexOffset, mesh.parts[0].indexCount);
    // The cylinder fills vertices 0 to 15 and the cone's nine follow as 16 to 24; maxIndex is
    // inclusive.
    EXPECT_EQ(mesh.parts[1].minIndex, 16u);
    EXPECT_EQ(mesh.parts[1].maxIndex, 24u);
    // Indices are offset into the whole vertex list.
    EXPECT_EQ(mesh.indices[mesh.parts[1].indexOffset + 2], 16 + 1);
    EXPECT_EQ(mesh.vertices[20].color[3], 4);
    EXPECT_FALSE(mesh.mergeParts(1)); // different material instances
    EXPECT_TRUE(mesh.mergeParts(0));
    ASSERT_EQ(mesh.parts.size(), 2u);
    EXPECT_EQ(mesh.parts[0].maxIndex, 24u);
    EXPECT_EQ(mesh.parts[1].materialInstance, b);
    EXPECT_FALSE(mesh.mergeParts(1)); // no part after the last
    // A gap between index ranges refuses too.
    mesh.parts[1].materialInstance = a;
    // The materials are equal by now, so only the gap of three indices can cause the refusal: a
    // merged part must be one unbroken index range.
    mesh.parts[1].indexOffset += 3;
    EXPECT_FALSE(mesh.mergeParts(0));
}

TEST(GizmoMesh, HandleSetsOfEachMode) {
    const Gizmo::Style style;
    struct Case {
        int mode;
        size_t parts;
        size_t shapes;
    };
    // Translate and scale draw one part more than they can pick, so a part's number is not in
    // general a handle's number.
    for (const Case& c : {Case{Gizmo::TRANSLATE, 8, 7}, Case{Gizmo::ROTATE, 4, 4}, Case{Gizmo::SCALE, 8, 7}}) {
        Gizmo::Mesh mesh;
        Tulm::Impl::buildGizmoMesh(c.mode, style, nullptr, mesh);
        EXPECT_EQ(mesh.parts.size(), c.parts) << c.mode;
        // Below this limit every vertex index fits in 16 bits.
        EXPECT_LT(mesh.vertices.size(), 65536u);
        for (size_t p = 0; p + 1 < mesh.parts.size(); ++p) {
            EXPECT_EQ(mesh.parts[p].indexOffset + mesh.parts[p].indexCount, mesh.parts[p + 1].indexOffset);
        }
        Tulm::ShapeSet set;
        Tulm::Impl::buildGizmoPickSet(c.mode, style, set);
        ASSERT_EQ(set.size(), c.shapes) << c.mode;
        for (size_t i = 0; i < set.size(); ++i) {
            // A pick returns the shape's id, which serves as the handle number, so ids must follow
            // the order of the shapes.
            EXPECT_EQ(size_t(set.getShapes()[i].id), i);
        }
    }
    // The translate X arrow: red, from 0.1 to the tip at 1.
    Gizmo::Mesh translate;
    Tulm::Impl::buildGizmoMesh(Gizmo::TRANSLATE, style, nullptr, translate);
    const Gizmo::Part& x = translate.parts[0];
    float lo = 9, hi = -9;
    for (uint64_t v = x.minIndex; v <= x.maxIndex; ++v) {
        lo = std::min(lo, translate.vertices[v].position.x);
        hi = std::max(hi, translate.vertices[v].position.x);
        EXPECT_EQ(translate.vertices[v].color[0], 156);
        EXPECT_EQ(translate.vertices[v].color[1], 0);
    }
    EXPECT_FLOAT_EQ(lo, 0.1f);
    EXPECT_FLOAT_EQ(hi, 1.0f);

    // Picking the translate set in its unit frame: along each axis, in the planes, at the centre.
    Tulm::ShapeSet set;
    Tulm::Impl::buildGizmoPickSet(Gizmo::TRANSLATE, style, set);
    EXPECT_EQ(set.pick({0.6, 0, 5}, {0.6, 0, -5}, nullptr, -1), 0);
    EXPECT_EQ(set.pick({0, 0.6, 5}, {0, 0.6, -5}, nullptr, -1), 1);
    EXPECT_EQ(set.pick({0.5, 0.5, 5}, {0.5, 0.5, -5}, nullptr, -1), 3);
    // The arrows start at 0.1, so this close to the origin the centre handle answers.
    EXPECT_EQ(set.pick({0.02, 0.02, 5}, {0.02, 0.02, -5}, nullptr, -1), 6);
    // The rotate rings: the half ring about Y lies on the +Z side before any facing turn.
    Tulm::ShapeSet rings;
    Tulm::Impl::buildGizmoPickSet(Gizmo::ROTATE, style, rings);
    // Both segments run parallel to Y at the same radius, one on each side; only the +Z side has a
    // ring to hit, and -1 means no handle.
    EXPECT_EQ(rings.pick({0, 5, 0.72}, {0, -5, 0.72}, nullptr, -1), 0);
    EXPECT_EQ(rings.pick({0, 5, -0.72}, {0, -5, -0.72}, nullptr, -1), -1);
    EXPECT_EQ(rings.pick({0, 0.9, 5}, {0, 0.9, -5}, nullptr, -1), 3);
}

TEST(GizmoMesh, StyleColoursBecomeLinear) {
    const Gizmo::Style style;
    uint8_t out[4];
    Tulm::Impl::gizmoVertexColor(style.colors[0], out);
    // The colour is scaled by alpha before the 2.2 power: 255 * 204 / 255 = 204, then 255 *
    // 0.8^2.2 = 156.1, stored as 156. Alpha itself stays linear.
    EXPECT_EQ(out[0], 156);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 204);
    Tulm::Impl::gizmoVertexColor(style.colors[5], out); // orange (255, 128, 0)
    EXPECT_EQ(out[0], 156);
    // Green 128 scaled by 0.8 becomes 102, and the power brings it to about 34; adding 0.5 makes
    // the cast round instead of truncate.
    EXPECT_EQ(out[1], int(255.0f * std::pow(102.0f / 255.0f, 2.2f) + 0.5f));
    EXPECT_EQ(out[3], 204);
}
