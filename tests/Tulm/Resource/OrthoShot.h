#pragma once

// One frame of a set of renderables through an orthographic camera looking down -z, read back as RGBA rows (the
// top row first). For the resource tests that check what a model draws.

#include "Tulm/OrthoRender.h"

#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/Entity.h>

#include <cstdint>
#include <vector>

// Draws `count` entities into a w x h view whose camera sees [-r, r] around `centre` from +z, on `clear`. Empty
// when no frame could be begun.
inline std::vector<uint8_t> orthoShot(filament::Engine* engine, const utils::Entity* entities, size_t count, uint32_t w,
                                      uint32_t h, const filament::math::double3& centre, double r,
                                      const filament::math::float4& clear) {
    OrthoRender shot(engine, w, h, clear);
    for (size_t i = 0; i < count; ++i) {
        shot.scene->addEntity(entities[i]);
    }
    shot.look(centre + filament::math::double3(0, 0, 4 * r), centre, {0, 1, 0}, -r, r, -r, r, 0.01 * r, 10 * r);
    std::vector<uint8_t> pixels;
    return readFrame(engine, shot.renderer, shot.swapChain, shot.view, w, h, pixels) ? pixels : std::vector<uint8_t>();
}
