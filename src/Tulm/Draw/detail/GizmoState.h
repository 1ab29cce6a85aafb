#pragma once

#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Draw/GizmoMesh.h"
#include "Tulm/Draw/ShapeSet.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/TRS.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <vector>

namespace filament {
class Engine;
class Material;
} // namespace filament

namespace Tulm {

// Everything of a gizmo beyond its node, bundle, target and listeners.
struct Gizmo::State {
    filament::Engine* engine = nullptr;
    Style style;
    filament::math::mat4 view{};
    filament::math::mat4 camera{};
    filament::math::mat4 projection{};
    filament::math::mat4 gizmoMatrix{};
    // 1/width, 1/height, height/width of the visited screen.
    double pixel[3] = {1.0, 1.0, 1.0};
    // Indexed by mode; entry 0 stays empty.
    std::vector<Mesh> meshes;
    std::vector<ShapeSet> pickSets;
    filament::Material* material = nullptr;
    Mesh drawMesh;
    // The draw mesh's parts merged into primitives; kept so a steady frame allocates nothing.
    std::vector<Part> primitives;
    int hover = -1;
    // At drag start, previous, current.
    PickRay rays[3];
    filament::math::double3 hits[3] = {filament::math::double3{0.0}, filament::math::double3{0.0},
                                       filament::math::double3{0.0}};

    // Drag state.
    filament::math::mat4 startOrigin{};
    filament::math::mat4 startOrientation{};
    filament::math::mat4 startWorld{};
    Impl::TRS startTRS;
    Impl::TRS delta;
    filament::math::mat4 deltaMatrix{};
    filament::math::double3 projected[3] = {filament::math::double3{0.0}, filament::math::double3{0.0},
                                            filament::math::double3{0.0}};
    int sign = 0;
    filament::math::double3 edgePoint{0.0};
    filament::math::double3 edgeDirection{0.0};
    // This frame's screen-size scale and world units per normalised device unit at the gizmo.
    double scale = 1.0;
    double unitsPerNdc = 1.0;

    filament::math::mat4 before{};
    filament::math::mat4 after{};
    int active = -1;
};

} // namespace Tulm
