#pragma once

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filament {
class Engine;
} // namespace filament

namespace Tulm {

// The bone transforms of one skin, shared by every renderable it deforms. This Filament has no skinning buffers:
// a renderable is built with room for the bones (`RenderableManager::Builder::skinning`) and bound here, and every
// write of bones is handed to each bound renderable (`RenderableManager::setBones`). Sharing a buffer therefore
// means that the same bones are set on every renderable bound to it.
//
// Main thread only.
class SkinningBuffer {
public:
    // Filament's limit of bones per renderable.
    static constexpr uint32_t MAX_BONE_COUNT = 255;

    // `boneCount` bones, identity when `initialize` (else zero); null for 0 or more than MAX_BONE_COUNT bones.
    static SkinningBuffer* create(filament::Engine& engine, uint32_t boneCount, bool initialize = true);
    // Null is ignored.
    static void destroy(SkinningBuffer* buffer);

    SkinningBuffer(const SkinningBuffer&) = delete;
    SkinningBuffer& operator=(const SkinningBuffer&) = delete;

    uint32_t getBoneCount() const { return uint32_t(bones.size()); }
    const filament::math::mat4f* getBones() const { return bones.data(); }

    // Writes bones [offset, offset + count) (cut to the buffer) and hands them to every bound renderable.
    void setBones(const filament::math::mat4f* transforms, size_t count, size_t offset = 0);

    // `renderable` takes its bones from this buffer from now on, starting with the current ones. It must have been
    // built with skinning for at least this many bones; an entity without a renderable component is ignored.
    void bind(utils::Entity renderable);
    void unbind(utils::Entity renderable);
    const std::vector<utils::Entity>& getRenderables() const { return renderables; }

private:
    SkinningBuffer(filament::Engine& engine, uint32_t boneCount, bool initialize);
    void push(utils::Entity renderable, size_t count, size_t offset) const;

    filament::Engine& engine;
    std::vector<filament::math::mat4f> bones;
    std::vector<utils::Entity> renderables;
};

} // namespace Tulm
