#pragma once

#include "Tulm/Core/Base.h"

#include <utils/Entity.h>

#include <cstdint>
#include <memory>

namespace filament {
class IndexBuffer;
class MaterialInstance;
class Renderer;
class SwapChain;
class Texture;
class VertexBuffer;
} // namespace filament

namespace Tulm {

class Context;
class Offscreen;

// One material instance drawn over the whole of an off-screen sRGB target, so that an expensive full-window
// shader can run at a fraction of the window's pixels and be shown scaled up (as a UI image, say). The quad's
// uv0 runs as a window-wide UI quad's would from (1, 1) at the top left to (0, 0) at the bottom right; the target
// keeps the picture's top row at v = 1. An engine object: a context that goes first deletes it, and then clears
// the owner's pointer to it (`ownerSlot`). Main thread only.
class OffscreenQuad : public Base {
public:
    OffscreenQuad(Context& context, filament::MaterialInstance* material, OffscreenQuad** ownerSlot = nullptr);
    ~OffscreenQuad() override;
    OffscreenQuad(const OffscreenQuad&) = delete;
    OffscreenQuad& operator=(const OffscreenQuad&) = delete;

    // Remakes the target when the size changed (sides of at least 1); false when nothing can be drawn.
    bool resize(uint32_t width, uint32_t height);
    // Renders the quad into the target now, outside the window's frame; the next frame samples the result.
    void render();

    filament::Texture* texture() const;
    uint32_t width() const { return targetWidth; }
    uint32_t height() const { return targetHeight; }

private:
    filament::MaterialInstance* material;
    OffscreenQuad** ownerSlot;
    utils::Entity entity;
    filament::VertexBuffer* vertices = nullptr;
    filament::IndexBuffer* indices = nullptr;
    std::unique_ptr<Offscreen> target;
    // Its own, on a one-pixel headless swap chain: no window is needed, and the renderer's frames move the
    // shader's clock.
    filament::Renderer* renderer = nullptr;
    filament::SwapChain* swapChain = nullptr;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
};

} // namespace Tulm
