#pragma once

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstdint>
#include <string>
#include <vector>

namespace filament {
class BufferObject;
class Engine;
class IndexBuffer;
class Material;
class MaterialInstance;
class Texture;
class VertexBuffer;
} // namespace filament

namespace utils {
class NameComponentManager;
} // namespace utils

namespace Tulm {

class AnimatorImpl;
class Context;
class IndexBufferDescriptor;
class ModelAssetInstance;
class SkinningBuffer;
class VertexBufferDescriptor;

// Everything behind one model: node entities under a root, Filament buffers, materials, material instances and
// textures, a record of every renderable (its primitives, skin, morph weights and box), the skins, the model's
// box, the CPU-side descriptors whose uploads must stay valid, the animator, and the model's instances. Loaders
// fill it; other engine code (the UI renderer, shape layers) uses it as a plain container of Filament objects.
//
// The ownership mask says which kinds of objects the asset destroys: a clear bit leaves those objects to
// whoever else owns them. Instances place the model again with entities of their own over the asset's buffers;
// copies do the same as assets of their own. Instances are owned by the asset (it deletes those left when it
// goes); copies are owned by their caller.
//
// Main thread only: releases share one scratch set.
class ModelAsset {
public:
    // Ownership bits, one per kind of object.
    static constexpr uint32_t ENTITIES = 0x1; // the root, the entity list and the renderable list
    static constexpr uint32_t VERTEX_BUFFERS = 0x2;
    static constexpr uint32_t INDEX_BUFFERS = 0x4;
    static constexpr uint32_t BUFFER_OBJECTS = 0x8;
    static constexpr uint32_t MATERIALS = 0x10;
    static constexpr uint32_t MATERIAL_INSTANCES = 0x20;
    static constexpr uint32_t TEXTURES = 0x40;
    static constexpr uint32_t ANIMATOR = 0x80;
    static constexpr uint32_t SKINNING_BUFFERS = 0x100;
    static constexpr uint32_t DESCRIPTORS = 0x200;
    static constexpr uint32_t OWNS_ALL = 0x3ff;
    // What a copy made itself: entities, material instances, animator, skinning buffers.
    static constexpr uint32_t COPY_MASK = 0x1a1;

    struct Skin {
        std::string name;
        std::vector<filament::math::mat4f> inverseBindMatrices; // one per joint
        std::vector<uint32_t> joints;                           // entity indices, in joint order
        std::vector<uint32_t> targets;                          // entity indices of the renderables it deforms
    };

    // One Filament primitive: indices into the asset's lists, the primitive type (0 points, 1 lines, 4
    // triangles), and the range of the index buffer it draws. An index count of 0 draws from the offset to the
    // end, so a primitive that owns its buffer draws all of it; primitives over one shared buffer name their part.
    struct Primitive {
        uint32_t vertexBuffer = 0;
        uint32_t indexBuffer = 0;
        uint32_t materialInstance = 0;
        uint32_t type = 4;
        uint32_t indexOffset = 0;
        uint32_t indexCount = 0;
    };

    struct Renderable {
        uint32_t entity = 0;              // entity index
        std::vector<uint32_t> primitives; // primitive indices, one per Filament primitive
        int32_t skin = -1;                // skin index, -1 for none
        uint32_t morphTargetCount = 0;    // 0 to 4; 0 means no morphing
        float morphWeights[4] = {0, 0, 0, 0};
        double bounds[6] = {0, 0, 0, 0, 0, 0}; // centre, then half extents, in the entity's local space
    };

    // Engine and name manager from the context; everything empty; owns everything.
    explicit ModelAsset(Context* context);
    ModelAsset(filament::Engine* engine, utils::NameComponentManager* names);
    // Deletes the instances left, then releases what the mask names. Copies stay (they are told their source is
    // gone).
    ~ModelAsset();

    ModelAsset(const ModelAsset&) = delete;
    ModelAsset& operator=(const ModelAsset&) = delete;

    // Destroys the owned objects of the kinds in `mask` (material instances before their materials) and empties
    // those lists; each entity once, although the renderable list repeats node entities.
    void release(uint32_t mask);
    // A new instance owned by the asset, at the next index (indices are never reused). `flags`: 0x2 shares the
    // asset's material instances, 0x4 its animator and skinning buffers. An instance made before the asset is
    // loaded stays empty until `fillInstances`.
    ModelAssetInstance* createInstance(uint32_t flags);
    // Fills every copy and every instance not yet filled; called when the model has finished loading.
    void fillInstances(uint32_t flags);
    // A new copy with entities, material instances, skinning buffers and animator of its own over this asset's
    // buffers and textures. The caller owns it.
    ModelAsset* createCopy();
    // Forgets every object without destroying any (they were handed to somebody else).
    void reset();
    // Builds the renderable components of the asset's own records on its entities into `renderables`; for a
    // loader that filled the lists and records itself.
    void buildRenderables();

    filament::Engine* engine = nullptr;
    utils::NameComponentManager* names = nullptr;
    utils::Entity root;
    std::vector<utils::Entity> entities;
    std::vector<utils::Entity> renderables;
    std::vector<filament::VertexBuffer*> vertexBuffers;
    std::vector<filament::IndexBuffer*> indexBuffers;
    std::vector<filament::BufferObject*> bufferObjects;
    std::vector<SkinningBuffer*> skinningBuffers;
    std::vector<filament::Material*> materials;
    std::vector<filament::MaterialInstance*> materialInstances;
    std::vector<filament::Texture*> textures;
    double bounds[6] = {0, 0, 0, 0, 0, 0};
    std::vector<Skin> skins;
    std::vector<Primitive> primitives;
    std::vector<Renderable> renderableRecords;
    std::vector<VertexBufferDescriptor*> vertexDescriptors;
    std::vector<IndexBufferDescriptor*> indexDescriptors;
    AnimatorImpl* animator = nullptr;
    std::vector<ModelAsset*> copies;
    std::vector<ModelAssetInstance*> instances;
    ModelAsset* source = nullptr;
    uint32_t mask = OWNS_ALL;
    // Set by a loader whose entities exist before the model is whole (textures still arriving): instances and
    // copies stay empty meanwhile, so that their duplicated material instances get every texture. Cleared by
    // `fillInstances`.
    bool loading = false;

private:
    friend class ModelAssetInstance;
    void fill(ModelAssetInstance& instance, uint32_t flags);
    void fillCopy(ModelAsset& copy);
};

} // namespace Tulm
