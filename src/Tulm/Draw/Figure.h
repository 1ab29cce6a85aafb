#pragma once

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Scene/Node.h"

#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>

namespace filament {
class MaterialInstance;
class Texture;
} // namespace filament

namespace Tulm {

// A node that shows one quad on its own entity, with a fixed local box. The editor's image item makes a textured
// one and puts the image on its material instance ("baseColor", with "tint" and "opacity" of the "::unlit"
// material). The quad is encoded into a draw-list buffer and turned into a renderable the way a draw-list batch
// is, but once: its geometry never changes after `create`; only material parameters do.
class Figure : public Node {
public:
    // What one corner was built from (the untextured form leaves the texture coordinates at 0).
    struct Corner {
        filament::math::float3 position;
        filament::math::float2 uv;
    };

    // The quad centre ± halfAxisU ± halfAxisV (corner k takes +u with bit 0, +v with bit 1), with the texture
    // rectangle (uA, uB, vA, vB) spread the same way; `texture` may be null (then "baseColor" stays unset).
    static Figure* create(Context* context, filament::Texture* texture, const filament::math::float3& center,
                          const filament::math::float3& halfAxisU, const filament::math::float3& halfAxisV,
                          const filament::math::float4& textureRect);
    // The same quad untextured, filled with `rgba` (RGBA8, sRGB, red in the low byte) by the "::canvas_triangle"
    // material.
    static Figure* create(Context* context, const filament::math::float3& center,
                          const filament::math::float3& halfAxisU, const filament::math::float3& halfAxisV,
                          uint32_t rgba = 0xFFFFFFFFu);
    // Destroys the buffers and the material instance; the entity goes with the node.
    ~Figure() override;

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    Bounds localBounds() const override { return bounds; }

    // The caller's handle on the figure's look.
    filament::MaterialInstance* getMaterialInstance() const { return bundle.materialInstance; }
    // Binds `texture` to "baseColor" with the figure's sampler (linear, clamped to the edge); false without a
    // textured material or texture.
    bool setTexture(const filament::Texture* texture);
    const Corner* corners() const { return cornerRecord; }

private:
    explicit Figure(Context* context);
    // Places the corners and the bounds, with the texture rectangle when there is one.
    void placeCorners(const filament::math::float3& c, const filament::math::float3& u,
                      const filament::math::float3& v, const filament::math::float4* rect);
    // The renderer buffers and the renderable of what `scratch` holds.
    void build(DrawList::Buffer& scratch);

    RenderableBundle bundle;
    Bounds bounds{};
    Corner cornerRecord[4]{};
    utils::Entity entity;
};

} // namespace Tulm
