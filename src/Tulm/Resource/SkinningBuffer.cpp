/*
 * Keeps a CPU copy of bone matrices and a list of the renderables that use them, and passes the
 * matrices on to Filament. A write updates the copy first and then pushes just the changed range
 * to each listed renderable, while a new binding gets the whole copy, so it catches up with
 * earlier writes. The engine is held by reference and has to outlive the buffer's use.
 */
#include "Tulm/Resource/SkinningBuffer.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>

#include <algorithm>

namespace Tulm {

SkinningBuffer* SkinningBuffer::create(filament::Engine& engine, uint32_t boneCount, bool initialize) {
    if (boneCount == 0 || boneCount > MAX_BONE_COUNT) {
        return nullptr;
    }
    return new SkinningBuffer(engine, boneCount, initialize);
}

void SkinningBuffer::destroy(SkinningBuffer* buffer) {
    delete buffer;
}

SkinningBuffer::SkinningBuffer(filament::Engine& engine, uint32_t boneCount, bool initialize)
    : engine(engine), bones(boneCount, initialize ? filament::math::mat4f() : filament::math::mat4f(0.0f)) {}

void SkinningBuffer::setBones(const filament::math::mat4f* transforms, size_t count, size_t offset) {
    // Rejecting an offset at or past the end keeps the subtraction below from wrapping around.
    // With 10 bones, offset 8 and count 5, the count becomes 2.
    if (!transforms || offset >= bones.size()) {
        return;
    }
    count = std::min(count, bones.size() - offset);
    std::copy(transforms, transforms + count, bones.begin() + long(offset));
    for (utils::Entity e : renderables) {
        push(e, count, offset);
    }
}

void SkinningBuffer::bind(utils::Entity renderable) {
    if (!engine.getRenderableManager().hasComponent(renderable)) {
        return;
    }
    // Binding again adds no second entry, so later writes reach the renderable once, but the full
    // push is repeated.
    if (std::find(renderables.begin(), renderables.end(), renderable) == renderables.end()) {
        renderables.push_back(renderable);
    }
    push(renderable, bones.size(), 0);
}

void SkinningBuffer::unbind(utils::Entity renderable) {
    renderables.erase(std::remove(renderables.begin(), renderables.end(), renderable), renderables.end());
}

void SkinningBuffer::push(utils::Entity renderable, size_t count, size_t offset) const {
    filament::RenderableManager& rm = engine.getRenderableManager();
    // A bound renderable may have been destroyed since; a recycled entity id differs by its generation.
    if (!rm.hasComponent(renderable)) {
        // The stale entry is skipped, not removed; it stays listed until `unbind`.
        return;
    }
    rm.setBones(rm.getInstance(renderable), bones.data() + offset, count, offset);
}

} // namespace Tulm
