#pragma once

#include "Tulm/Scene/PickContext.h"

#include <math/mat4.h>
#include <math/vec3.h>

// A fixed top-down pick record: the camera 100 units above the origin looks straight down, 10 pixels per world
// unit, the origin at pixel (400, 300), x to the right and -z up the screen; the window depth grows towards the
// camera (0.01 per unit), as the window matrices of real views do. `at` aims it at a pixel.
struct TopDownPick {
    static constexpr double kScale = 10.0;
    static constexpr double kHeight = 100.0;

    static Tulm::PickContext at(double px, double py, double pixelScale = 1.0) {
        using filament::math::double3;
        using filament::math::double4;
        Tulm::PickContext pick;
        Tulm::PickRay& ray = pick.record.rayD;
        ray.cameraPosition = double3(0.0, kHeight, 0.0);
        filament::math::mat4 m(0.0);
        m[0] = double4(kScale, 0.0, 0.0, 0.0);
        m[1] = double4(0.0, 0.0, 0.01, 0.0);
        m[2] = double4(0.0, -kScale, 0.0, 0.0);
        m[3] = double4(400.0, 300.0, 0.0, 1.0);
        ray.windowFromRelative = m;
        ray.relativeFromWindow = inverse(m);
        ray.projectionViewRotation = m;
        ray.x = px;
        ray.y = py;
        const double3 under((px - 400.0) / kScale, 0.0, -(py - 300.0) / kScale);
        ray.relativeNear = under + double3(0.0, -1.0, 0.0);
        ray.relativeFar = under + double3(0.0, -200.0, 0.0);
        ray.relativeDirection = double3(0.0, -1.0, 0.0);
        ray.worldNear = ray.relativeNear + ray.cameraPosition;
        ray.pixelScale = pixelScale;
        pick.record.syncFloat(true);
        return pick;
    }

    // The pixel position of a world point on the ground.
    static filament::math::double2 pixel(double x, double z) { return {400.0 + kScale * x, 300.0 - kScale * z}; }

    // World to pixels, for the rubber-band tests.
    static filament::math::mat4 toPixels() {
        Tulm::PickContext pick = at(0.0, 0.0);
        return pick.record.rayD.windowFromRelative *
               filament::math::mat4::translation(-pick.record.rayD.cameraPosition);
    }
};
