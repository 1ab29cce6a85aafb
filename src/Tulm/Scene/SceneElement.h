#pragma once

#include "Tulm/Core/Base.h"

#include <utils/Entity.h>

namespace filament {
class IndirectLight;
class Skybox;
} // namespace filament

namespace Tulm {

class SceneVisitor;

// An engine object that a scene shows beside its node tree and that a library above the scene graph makes (the
// shadow plane, the sky box, the image-based light). The scene stores it and asks it, once a frame, what to put
// into the renderer's scene.
class SceneElement : public Base {
public:
    using Base::Base;

    // Brings the element up to date; the scene calls it before taking the element in.
    virtual void update() {}
    // Adapts the element to the screen the scene is being prepared for (its camera snapshot in `visitor`).
    virtual void prepare(SceneVisitor& visitor) {}
    // The renderable entity the scene adds; the null entity when there is none.
    virtual utils::Entity getRenderable() const { return {}; }
    // The renderer's sky box the scene shows behind its content; null when there is none.
    virtual filament::Skybox* getSkybox() const { return nullptr; }
    // The renderer's indirect light the scene lights its content with; null when there is none.
    virtual filament::IndirectLight* getIndirectLight() const { return nullptr; }
};

} // namespace Tulm
