#pragma once

#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Scene/SceneElement.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <array>
#include <cstdint>

namespace filament {
class MaterialInstance;
}

namespace Tulm {

class Camera;

// An invisible ground that only shows the shadows cast on it (the "::shadow_plane" material): instead of one huge
// quad it is rebuilt for every screen in every frame to cover exactly the part of the plane at `offset` along the
// up axis that the screen's camera sees. The scene calls `prepare` before it takes the plane's entity in, so with
// screens sharing one plane each renders its own part. A scene shows it through `Scene::setShadowPlane`.
class ShadowPlane : public SceneElement {
public:
    static constexpr uint8_t PLACEMENT_CHANGED = 0x1;
    static constexpr uint8_t Y_UP = 0;
    static constexpr uint8_t Z_UP = 1;
    static constexpr float DEFAULT_STRENGTH = 0.3f;

    // Position, UV0 and packed tangent frame: 28 bytes a vertex.
    struct Vertex {
        filament::math::float3 position;
        filament::math::float2 uv;
        int16_t tangents[4];
    };
    static_assert(sizeof(Vertex) == 28, "the vertex layout is packed");

    explicit ShadowPlane(Context* context);
    static ShadowPlane* create(Context* context);
    // The same; the plane follows whichever camera prepares it, so `camera` is not needed.
    static ShadowPlane* create(Context* context, Camera* camera);
    ~ShadowPlane() override;

    // Only this plane's instance; the registered material keeps its default.
    void setShadowStrength(float strength);
    // Clears the placement flag: `prepare` reads the placement every frame.
    void update() override;
    void prepare(SceneVisitor& visitor) override;

    utils::Entity getRenderable() const override { return bundle.secondEntity; }
    utils::Entity entity() const { return bundle.secondEntity; }
    filament::MaterialInstance* getMaterialInstance() const { return bundle.materialInstance; }

    // The four corners in world coordinates for the clip-to-world matrix of a camera (in corner order (-1, -1),
    // (1, -1), (-1, 1), (1, 1) of normalised device coordinates): where each corner's ray meets the plane
    // between near and far; a ray that misses it there gives its near point with the up coordinate 0, a ray
    // parallel to the plane repeats the previous corner.
    static std::array<filament::math::double3, 4> corners(const filament::math::mat4& worldFromClip, float height,
                                                          bool zUp);

    float offset = -0.05f;
    uint8_t orientation = Y_UP;
    uint8_t changes = 0;

    // The vertices of the last `prepare`, relative to the render origin.
    const std::array<Vertex, 4>& vertices() const { return vertexData; }

private:
    RenderableBundle bundle;
    std::array<Vertex, 4> vertexData{};
};

} // namespace Tulm
