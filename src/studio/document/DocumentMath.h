#pragma once

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

namespace Tulm::Studio::IntegrationUI {

// The engine's math values (Filament's), named once for the document: column-major matrices, translation in
// column 3.
using double2 = filament::math::double2;
using double3 = filament::math::double3;
using double4 = filament::math::double4;
using float2 = filament::math::float2;
using float3 = filament::math::float3;
using float4 = filament::math::float4;
using mat4 = filament::math::mat4;
using mat4f = filament::math::mat4f;

// An axis-aligned box: centre and half extents. All zero is "no bounds".
struct Box {
    double3 center{0.0};
    double3 halfExtent{0.0};

    bool isEmpty() const { return halfExtent.x == 0.0 && halfExtent.y == 0.0 && halfExtent.z == 0.0; }
};

// A rectangle on the screen in normalized device coordinates: minimum corner, size and the nearest depth.
struct ScreenRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
};

// A rubber-band selection rectangle in normalized device coordinates.
struct SelectionRect {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
};

} // namespace Tulm::Studio::IntegrationUI
