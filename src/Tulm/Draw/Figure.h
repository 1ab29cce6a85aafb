#pragma once

#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Scene/Node.h"

#include <math/vec3.h>
#include <math/vec4.h>

namespace filament {
class MaterialInstance;
class Texture;
} // namespace filament

namespace Tulm {

// A node that shows one textured quad on its own entity, with a fixed local box. The editor's image item makes
// one and puts the image on its material instance ("baseColor", with "tint" and "opacity" of the "::unlit"
// material). Its geometry never changes after `create`; only material parameters do.
class Figure : public Node {
public:
    // One interleaved vertex: position, UV0 and a colour the material does not read.
    struct Vertex {
        filament::math::float3 position;
        filament::math::float2 uv;
        uint32_t color;
    };
    static_assert(sizeof(Vertex) == 24, "the figure's stride is 24 bytes");

    // The quad centre ± halfAxisU ± halfAxisV (corner k takes +u with bit 0, +v with bit 1), with the texture
    // rectangle (uA, uB, vA, vB) spread the same way; `texture` may be null (then "baseColor" stays unset).
    static Figure* create(Context* context, filament::Texture* texture, const filament::math::float3& center,
                          const filament::math::float3& halfAxisU, const filament::math::float3& halfAxisV,
                          const filament::math::float4& textureRect);
    // Destroys the buffers and the material instance; the entity goes with the node.
    ~Figure() override;

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    Bounds localBounds() const override { return bounds; }

    // The caller's handle on the figure's look.
    filament::MaterialInstance* getMaterialInstance() const { return bundle.materialInstance; }
    const Vertex* vertices() const { return corners; }

private:
    explicit Figure(Context* context);

    RenderableBundle bundle;
    Bounds bounds{};
    Vertex corners[4]{};
    utils::Entity entity;
};

} // namespace Tulm
