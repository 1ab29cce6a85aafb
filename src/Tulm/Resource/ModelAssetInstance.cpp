/*
 * Takes one placement of a model apart without touching what it borrows from its asset. Shared
 * skinning buffers are first unbound from the renderables, then the entities go, then the vertex
 * buffers and material instances, and last the animator and skinning buffers. The sharing flags
 * decide what is destroyed and what is left to the asset.
 */
#include "Tulm/Resource/ModelAssetInstance.h"

#include "Tulm/Resource/AnimatorImpl.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/SkinningBuffer.h"

#include <filament/Engine.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

namespace Tulm {

namespace {

void destroyEntity(filament::Engine& engine, utils::NameComponentManager* names, utils::Entity e) {
    if (e.isNull()) {
        return;
    }
    engine.destroy(e);
    if (names && names->hasComponent(e)) {
        names->removeComponent(e);
    }
    utils::EntityManager::get().destroy(e);
}

} // namespace

ModelAssetInstance::~ModelAssetInstance() {
    if (engine) {
        filament::Engine& e = *engine;
        if (flags & SHARES_ANIMATOR) {
            // The asset's buffers stay: they must stop feeding renderables that are going.
            for (SkinningBuffer* buffer : skinningBuffers) {
                if (buffer) {
                    for (utils::Entity r : renderables) {
                        buffer->unbind(r);
                    }
                }
            }
        }
        destroyEntity(e, names, root);
        // Renderable entities are among the entities and go with them.
        for (utils::Entity x : entities) {
            destroyEntity(e, names, x);
        }
        for (filament::VertexBuffer* vb : vertexBuffers) {
            e.destroy(vb);
        }
        if (!(flags & SHARES_MATERIALS)) {
            for (filament::MaterialInstance* mi : materialInstances) {
                MaterialParams::destroy(e, mi);
            }
        }
    }
    // Null when the animator is shared, as the asset then makes no clone.
    delete animator;
    if (!(flags & SHARES_ANIMATOR)) {
        for (SkinningBuffer* buffer : skinningBuffers) {
            SkinningBuffer::destroy(buffer);
        }
    }
    // The slot is set to null rather than erased, which keeps the indices of the other instances
    // valid. The comparison makes sure that only this instance's own slot is cleared.
    if (asset && index < asset->instances.size() && asset->instances[index] == this) {
        asset->instances[index] = nullptr;
    }
}

} // namespace Tulm
