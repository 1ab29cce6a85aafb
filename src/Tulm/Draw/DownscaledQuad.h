#pragma once

#include "Tulm/Core/Base.h"

#include <utils/Entity.h>

#include <cstdint>
#include <memory>

namespace filament {
class Camera;
class IndexBuffer;
class MaterialInstance;
class Renderer;
class Scene;
class Texture;
class VertexBuffer;
class View;
} // namespace filament

namespace Tulm {

class Context;
class Offscreen;

// One material instance drawn over the whole of a small off-screen target and shown scaled up over a window's
// viewport, both inside the window's own frame, so that an expensive full-window shader runs at a fraction of the
// window's pixels. The quad's uv0 runs as a window-wide UI quad's would, from (1, 1) at the top left to (0, 0) at
// the bottom right. The picture goes to the window through a view without post-processing, encoded to sRGB as the
// post-processed views encode their colours; it covers every pixel of the viewport, and whatever the window shows
// over it is drawn after it.
// Drawn in the frame that shows it, the picture is never a frame behind nor lost to a frame a second renderer
// drops. An engine object: a context that goes first deletes it, and then clears the owner's pointer to it
// (`ownerSlot`). Main thread only.
class DownscaledQuad : public Base {
public:
    static constexpr const char* BlitMaterialName = "::picture_blit";

    static DownscaledQuad* create(Context* context, filament::MaterialInstance* material,
                                  DownscaledQuad** ownerSlot = nullptr);
    ~DownscaledQuad() override;

    // Remakes the target when its size changed (sides of at least 1), and shows it over the window pixels from
    // (left, bottom) of `shownWidth` x `shownHeight`; false when nothing can be drawn.
    bool resize(uint32_t width, uint32_t height, int32_t left, int32_t bottom, uint32_t shownWidth,
                uint32_t shownHeight);
    // Draws the quad into the target and the target over the window, as part of `renderer`'s open frame, before
    // the window's own views.
    void render(filament::Renderer& renderer);
    // Does it at the start of the next frame a window renders; asking again before then draws it once.
    void renderInNextFrame();

    bool isPending() const { return *pending; }
    filament::Texture* texture() const;
    uint32_t width() const { return targetWidth; }
    uint32_t height() const { return targetHeight; }

private:
    DownscaledQuad(Context* context, filament::MaterialInstance* material, DownscaledQuad** ownerSlot);

    filament::MaterialInstance* material;
    DownscaledQuad** ownerSlot;
    utils::Entity entity;
    filament::VertexBuffer* vertices = nullptr;
    filament::IndexBuffer* indices = nullptr;
    std::unique_ptr<Offscreen> target;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;

    // The view that shows the target over the window.
    filament::View* shown = nullptr;
    filament::Scene* shownScene = nullptr;
    filament::Camera* shownCamera = nullptr;
    filament::VertexBuffer* shownVertices = nullptr;
    filament::MaterialInstance* blit = nullptr;
    utils::Entity shownEntity;

    // Shared with the frame callback, which does nothing once the quad is gone.
    std::shared_ptr<bool> pending = std::make_shared<bool>(false);
};

} // namespace Tulm
