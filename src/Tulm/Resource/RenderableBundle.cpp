/*
 * Destroys the Filament objects of one drawable by kind, users before what they use: entities go
 * before the buffers and the material instance, and the instance before its material. The
 * destructor releases what `mask` still grants, while a direct `release` goes by its argument
 * alone. Handles are cleared along the way, so a repeated release does nothing.
 */
#include "Tulm/Resource/RenderableBundle.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/SkinningBuffer.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/Texture.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

namespace Tulm {

namespace {

// The engine drops the entity's components first; only then is the id given back for reuse.
void destroyEntity(filament::Engine& engine, utils::Entity e) {
    if (!e.isNull()) {
        engine.destroy(e);
        utils::EntityManager::get().destroy(e);
    }
}

} // namespace

// A null context leaves the engine null, and `release` then does nothing.
RenderableBundle::RenderableBundle(Context* context) : engine(context ? context->getEngine() : nullptr) {}

RenderableBundle::RenderableBundle(filament::Engine* engine) : engine(engine) {}

RenderableBundle::~RenderableBundle() {
    release(mask);
}

void RenderableBundle::release(uint32_t m) {
    if (!engine) {
        return;
    }
    filament::Engine& e = *engine;
    if (m & ENTITIES) {
        destroyEntity(e, entity);
        if (secondEntity != entity) {
            destroyEntity(e, secondEntity);
        }
        entity = utils::Entity();
        secondEntity = utils::Entity();
    }
    if ((m & VERTEX_BUFFER) && vertexBuffer) {
        e.destroy(vertexBuffer);
        vertexBuffer = nullptr;
    }
    if ((m & INDEX_BUFFER) && indexBuffer) {
        e.destroy(indexBuffer);
        indexBuffer = nullptr;
    }
    if ((m & TEXTURE) && texture) {
        e.destroy(texture);
        texture = nullptr;
    }
    if ((m & MATERIAL_INSTANCE) && materialInstance) {
        MaterialParams::destroy(e, materialInstance);
        materialInstance = nullptr;
    }
    if ((m & MATERIAL) && material) {
        // Filament may throw while instances of the material are alive; the handle is cleared even
        // so, and the bundle does not try again.
        try {
            e.destroy(material);
        } catch (...) {
            Logger::warn("RenderableBundle::release() -> material still has instances : {}",
                         material->getName() ? material->getName() : "");
        }
        material = nullptr;
    }
    if ((m & SKINNING_BUFFER) && skinningBuffer) {
        SkinningBuffer::destroy(skinningBuffer);
        skinningBuffer = nullptr;
    }
}

// The caller must have destroyed or handed on the objects, since the bundle can no longer reach
// them.
void RenderableBundle::reset() {
    entity = utils::Entity();
    secondEntity = utils::Entity();
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    skinningBuffer = nullptr;
    material = nullptr;
    materialInstance = nullptr;
    texture = nullptr;
}

} // namespace Tulm
