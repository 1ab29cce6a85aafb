#pragma once

#include <utils/Entity.h>

#include <cstdint>

namespace filament {
class Camera;
class IndexBuffer;
class Material;
class MaterialInstance;
class RenderTarget;
class Scene;
class Texture;
class VertexBuffer;
class View;
} // namespace filament

namespace Tulm {

class Context;
class Screen;

// Lets a screen render its view into a texture first and then draw that texture onto the window with a
// full-screen quad and a material of the post-processor's choice: this base shows the texture unchanged (the
// "baseColor" material); subclasses replace `material`. The screen owns it, calls `prepare` while preparing and,
// while it is enabled, `render` in place of rendering its view. The target follows the screen's viewport size
// from frame to frame; an empty viewport keeps the last target. Main thread only.
class PostProcessor {
public:
    // With `ownView` the post-processor has its own view, scene, camera and quad and draws the texture onto the
    // window itself; without, it only redirects the screen's view into the texture, rendered during `prepare`.
    PostProcessor(Context* context, bool ownView);
    // Gives the screen's view back its own output.
    virtual ~PostProcessor();

    PostProcessor(const PostProcessor&) = delete;
    PostProcessor& operator=(const PostProcessor&) = delete;

    // A previous screen's view loses the render target; null detaches.
    void setScreen(Screen* screen);
    Screen* getScreen() const { return screen; }

    virtual void prepare();
    virtual void render();
    // The instance the quad draws with; its "baseColor" sampler gets the target texture.
    virtual filament::MaterialInstance* material();

    filament::Texture* targetTexture() const { return texture; }
    filament::RenderTarget* renderTarget() const { return target; }
    filament::View* getView() const { return view; }
    // How many targets were made so far (one per viewport size the screen had).
    uint32_t targetsMade() const { return made; }

    // Bit 0: the screen changed.
    uint8_t dirty = 1;
    bool enabled = true;

private:
    void releaseTarget();
    // Renders the screen's view into the target from the target's corner, whatever the viewport's offset.
    void renderScreenView(bool standalone);

    Context* context;
    Screen* screen = nullptr;
    filament::Scene* scene = nullptr;
    filament::View* view = nullptr;
    filament::Camera* camera = nullptr;
    filament::Texture* texture = nullptr;
    filament::Texture* depth = nullptr;
    filament::RenderTarget* target = nullptr;
    filament::VertexBuffer* vertexBuffer = nullptr;
    filament::IndexBuffer* indexBuffer = nullptr;
    filament::Material* baseColor = nullptr;
    utils::Entity quad;
    uint32_t made = 0;
};

} // namespace Tulm
