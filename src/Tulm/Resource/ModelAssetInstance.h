#pragma once

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace filament {
class Engine;
class MaterialInstance;
class VertexBuffer;
} // namespace filament

namespace utils {
class NameComponentManager;
} // namespace utils

namespace Tulm {

class AnimatorImpl;
class ModelAsset;
class SkinningBuffer;

// One placement of a model asset: a clone of the asset's node hierarchy with entities of its own and renderables
// built over the asset's vertex and index buffers, with its own material instances and skinning buffers unless
// it shares the asset's, and its own animator unless it shares the asset's. Made and owned by its asset
// (`ModelAsset::createInstance`); deleting it leaves an empty slot in the asset's list.
//
// Main thread only.
class ModelAssetInstance {
public:
    static constexpr uint32_t FILLED = 0x1;
    static constexpr uint32_t SHARES_MATERIALS = 0x2;
    static constexpr uint32_t SHARES_ANIMATOR = 0x4; // and the skinning buffers

    // Destroys the root and every entity, its own vertex buffers, its material instances and skinning buffers
    // unless shared, its animator, and clears its slot in the asset's list.
    ~ModelAssetInstance();

    ModelAssetInstance(const ModelAssetInstance&) = delete;
    ModelAssetInstance& operator=(const ModelAssetInstance&) = delete;

    bool isFilled() const { return (flags & FILLED) != 0; }

    filament::Engine* engine = nullptr;
    utils::NameComponentManager* names = nullptr;
    utils::Entity root;
    // Entity i clones the asset's entity i; 0 where that entity is not reachable from the asset's root.
    std::vector<utils::Entity> entities;
    std::vector<utils::Entity> renderables;
    std::vector<filament::VertexBuffer*> vertexBuffers;
    std::vector<filament::MaterialInstance*> materialInstances;
    std::vector<SkinningBuffer*> skinningBuffers;
    AnimatorImpl* animator = nullptr;
    ModelAsset* asset = nullptr;
    uint32_t flags = 0;
    uint32_t index = 0;

private:
    friend class ModelAsset;
    ModelAssetInstance() = default;
};

} // namespace Tulm
