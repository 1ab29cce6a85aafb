#pragma once

#include <utils/Entity.h>

#include <cstdint>

namespace filament {
class Engine;
class IndexBuffer;
class Material;
class MaterialInstance;
class Texture;
class VertexBuffer;
} // namespace filament

namespace Tulm {

class Context;
class SkinningBuffer;

// The Filament objects behind one drawable that engine code makes itself (grid, shadow plane, draw-list batches,
// figures, gizmo, info panels, map tiles). The ownership mask, with the model asset's bit values, says which
// objects the bundle destroys; owners clear the bits of what they share (a node's entity, a shared index buffer).
//
// Main thread only.
class RenderableBundle {
public:
    static constexpr uint32_t ENTITIES = 0x1; // both entities
    static constexpr uint32_t VERTEX_BUFFER = 0x2;
    static constexpr uint32_t INDEX_BUFFER = 0x4;
    static constexpr uint32_t MATERIAL = 0x10;
    static constexpr uint32_t MATERIAL_INSTANCE = 0x20;
    static constexpr uint32_t TEXTURE = 0x40;
    static constexpr uint32_t SKINNING_BUFFER = 0x100;
    static constexpr uint32_t OWNS_ALL = 0x3ff;

    explicit RenderableBundle(Context* context);
    explicit RenderableBundle(filament::Engine* engine);
    ~RenderableBundle();

    RenderableBundle(const RenderableBundle&) = delete;
    RenderableBundle& operator=(const RenderableBundle&) = delete;

    // Destroys the objects of the kinds in `mask` and clears their handles (an entity shared by both slots
    // once). Owners pass 0x2 or 0x4 alone to replace a buffer that has grown too small.
    void release(uint32_t mask);
    // Forgets both entities and every handle without destroying anything; engine, bounds and mask stay.
    void reset();

    filament::Engine* engine = nullptr;
    utils::Entity entity;
    utils::Entity secondEntity;
    filament::VertexBuffer* vertexBuffer = nullptr;
    filament::IndexBuffer* indexBuffer = nullptr;
    SkinningBuffer* skinningBuffer = nullptr;
    filament::Material* material = nullptr;
    filament::MaterialInstance* materialInstance = nullptr;
    filament::Texture* texture = nullptr;
    // Centre, then half extents: the owner's to write and read.
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    uint32_t mask = OWNS_ALL;
};

} // namespace Tulm
