#pragma once

#include "Tulm/Scene/SceneElement.h"

#include <utils/Entity.h>

#include <cstdint>

namespace filament {
class MaterialInstance;
class VertexBuffer;
} // namespace filament

namespace Tulm {

// A large ground quad that shows only the shadows cast on it (the "::shadow_plane" material), so models appear to
// stand on the ground. It lies at `offset` along the up axis of its `orientation`; setting bit 0 of `changes`
// after changing either makes the next `update` move it. A scene shows it through `Scene::setShadowPlane`.
class ShadowPlane : public SceneElement {
public:
    static constexpr uint8_t PLACEMENT_CHANGED = 0x1;
    static constexpr uint8_t Y_UP = 0;
    static constexpr uint8_t Z_UP = 1;
    // Half the side of the quad, in world units.
    static constexpr float HALF_EXTENT = 500.0f;

    explicit ShadowPlane(Context* context);
    ~ShadowPlane() override;

    // Applies a changed placement to the plane's transform.
    void update() override;

    utils::Entity getRenderable() const override { return renderable; }

    float offset = -0.05f;
    uint8_t orientation = Y_UP;
    uint8_t changes = 0;

private:
    void place();

    utils::Entity renderable;
    filament::VertexBuffer* vertices = nullptr;
    filament::MaterialInstance* instance = nullptr;
};

} // namespace Tulm
