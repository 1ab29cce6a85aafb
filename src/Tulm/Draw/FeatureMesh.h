#pragma once

#include "Tulm/Shape/Feature.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace Tulm {
struct PickContext;
}

namespace Tulm::Impl {

// A feature record that keeps its own triangulation and bounds and is picked in window space: the plan view's
// filled shapes and the street view's ground shape. The record's `indices` hold the triangles.
// Main thread only.
struct FeatureMesh {
    static constexpr uint8_t DRAW_POINTS = 0x1;
    static constexpr uint8_t DRAW_OUTLINES = 0x2;
    static constexpr uint8_t FILLED = 0x4;
    // The top bit of the owner's flag word: the geometry changed and the bounds are out of date.
    static constexpr uint32_t OWNER_CHANGED = 0x80000000u;

    // The first triangle in [firstTriangle, min(endTriangle, triangle count)) that holds the context's window
    // position, or -1 (also without a context, or when `box` is given and the ray misses it). `hitPoint`, when
    // given, gets where the ray meets that triangle's plane (left alone when the ray runs along the plane).
    int pick(const PickContext* context, filament::math::double3* hitPoint, int firstTriangle, int endTriangle,
             const filament::math::mat4* box) const;
    // Rebuilds the triangles from the rings: each outer ring (parent -1) with its holes, in `plane` (0 the
    // ground plane). False, with no triangles, when no ring gave any.
    bool triangulate(uint8_t plane);
    // With the owner's changed bit set: clears it, re-triangulates a filled shape and recomputes the box over the
    // triangulated vertices (centre 0 and negative infinite half extents without triangles).
    void updateBounds(uint32_t& ownerFlags);
    // The owner's own pick: -1 while its changed bit is set or when no draw bit is set; else `pick` over all
    // triangles with the bounds box (half extents at least 0.01).
    int pickOwner(const PickContext* context, uint32_t ownerFlags, filament::math::double3* hitPoint) const;
    // The bounds as a box transform, each half extent at least `floor`.
    filament::math::mat4 boundsBox(double floor) const;

    Feature feature;
    uint8_t flags = 0;
    filament::math::double3 boundsCenter{0.0};
    filament::math::double3 boundsHalfExtent{-std::numeric_limits<double>::infinity()};
};

// The first triangle of `feature` in [firstTriangle, min(endTriangle, triangle count)) whose window projection holds
// the context's window position, either winding (a view from below the plane sees the triangles turned), or -1
// (also without a context, or when `box` is given and the ray misses it). `hitPoint`, when given, gets where the ray
// meets that triangle's plane (left alone when the ray runs along the plane).
int pickFeatureTriangles(const Feature& feature, const PickContext* context, filament::math::double3* hitPoint,
                         int firstTriangle, int endTriangle, const filament::math::mat4* box);
// Rebuilds `feature.indices` from its rings: each outer ring (parent -1) with its holes, in `plane` (0 the ground
// plane). False, with no triangles, when no ring gave any.
bool triangulateFeature(Feature& feature, uint8_t plane);

// Whether a polyline, projected through `m` with the homogeneous divide, touches the window rectangle: a point
// inside, or a segment crossing it; with three or more points the closing segment counts too.
bool polylineTouchesRect(const filament::math::double3* points, size_t count, const filament::math::mat4& m,
                         double xMin, double xMax, double yMin, double yMax);

} // namespace Tulm::Impl
