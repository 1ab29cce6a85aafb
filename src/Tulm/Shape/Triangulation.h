#pragma once

#include <cstdint>
#include <vector>

namespace Tulm::Impl {

// Triangulation of one polygon with holes over the caller's point array (ear clipping, as earcut does).
//
// Points are packed without gaps, 2 (x, y), 3 (x, y, z) or 4 (x, y, z, w) components each. 2-component points are
// taken as they are; 3- and 4-component points are projected by `plane`: 0 gives (x, -z) (the ground plane), 1
// gives (x, y), any other value (-z, y). A ring whose last point equals its first (squared distance over all
// components below 1e-8) loses the last point. The triangles keep earcut's orientation in the projected plane and
// index the caller's array.
//
// Callers: glyph meshes (float, 2 components, one call per outer contour with its holes) and plan shapes (double,
// 3 components, one call per outer ring). Any thread; calls share nothing.
struct Triangulation {
    struct Contour {
        uint64_t offset = 0; // first point of the contour in the point array
        uint64_t count = 0;  // number of points
    };

    uint8_t plane = 0;
    // Output: three indices per triangle; replaced by every successful call.
    std::vector<uint32_t> indices;
    // The first contour of 3 or more points is the outer boundary, every further one a hole; contours of fewer
    // points are left out. Empty: all points form one ring.
    std::vector<Contour> contours;
};

// Single-precision points. Returns false, leaving `indices` alone, when `components` is not 2, 3 or 4 or when a
// contour reaches past `count` points; true otherwise, also when the rings give no triangle.
bool triangulateContours(Triangulation& triangulation, const float* points, uint64_t count, int components);

// Double-precision points; otherwise as triangulateContours.
bool triangulatePolygon(Triangulation& triangulation, const double* points, uint64_t count, int components);

} // namespace Tulm::Impl
