#pragma once

#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace filament {
class Camera;
class RenderTarget;
class Scene;
class Texture;
class View;
} // namespace filament

namespace Tulm {

class Camera;
class Context;

// Renders a view into textures instead of a window and reads its pixels back asynchronously, through up to four
// read-backs in flight. The street view keeps one per captured camera, and the street viewer draws their
// textures. Main thread only: the engine delivers read-back completions on the main thread too, inside a later
// flush or frame; the buffer accounting is guarded by its own mutex all the same.
class Offscreen {
public:
    // What the destructor destroys, and the read-back state.
    static constexpr uint8_t OWNS_VIEW = 0x1;
    static constexpr uint8_t OWNS_SCENE = 0x2;
    static constexpr uint8_t OWNS_CAMERA = 0x4;
    static constexpr uint8_t OWNS_COLOR = 0x8;
    static constexpr uint8_t OWNS_TARGET = 0x10;
    static constexpr uint8_t READ_AFTER_RENDER = 0x40;
    static constexpr uint8_t DONE_PENDING = 0x80;

    static constexpr size_t BUFFER_COUNT = 4;

    // (width, height, channels 4, pixels); the pixels are valid during the call only.
    using PixelCallback = std::function<void(int width, int height, int channels, const uint8_t* pixels)>;
    using DoneCallback = std::function<void()>;

    // Read-back buffers handed out in turn; a buffer is reused only after its read-back has completed.
    class BufferProvider {
    public:
        struct Buffer {
            std::unique_ptr<uint8_t[]> pixels;
            size_t size = 0;
            bool inUse = false;
        };
        explicit BufferProvider(size_t size);
        // A free buffer of exactly `size` bytes marked in use (a free one of another size is remade), or -1.
        int acquire(size_t size);
        void release(int index);
        size_t bufferCount() const { return BUFFER_COUNT; }
        uint8_t* data(int index) { return buffers[size_t(index)].pixels.get(); }

    private:
        Buffer buffers[BUFFER_COUNT];
        std::mutex mutex;
    };

    // A view of its own (post-processing off) on a scene of its own holding `entities`, a camera, a colour target
    // (sRGB per flag) and a depth target of the given size; the sky is the clear colour, taken as it is.
    static Offscreen* create(Context* context, const utils::Entity* entities, size_t count, uint32_t width,
                             uint32_t height, bool srgb, float r, float g, float b, float a);
    // The same into `color` (a colour attachment that can be sampled, of the view's size), which it then owns.
    static Offscreen* create(Context* context, const utils::Entity* entities, size_t count, filament::Texture* color,
                             float r, float g, float b, float a);
    // Around an existing view (its scene and camera stay the caller's): into `color` when given, else into the
    // view's render target, else into new targets of the view's viewport size.
    static Offscreen* fromView(Context* context, filament::View* view, filament::Texture* color, bool srgb);
    ~Offscreen();

    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    // Outside the window's frame (a standalone view); nothing while a done request is pending.
    void render();
    // The same as part of the current frame.
    void renderInFrame();
    // Once the current frame has been rendered, the done callback runs (once); until its owner clears
    // DONE_PENDING nothing is rendered again.
    void requestDone();
    // Reads the viewport back into a free buffer; with every buffer in flight it logs and reads nothing.
    void readPixels(PixelCallback callback, bool flush);

    void setDoneCallback(DoneCallback callback) { done = std::move(callback); }

    filament::View* getView() const { return view; }
    filament::Scene* getScene() const { return scene; }
    filament::Texture* getColorTexture() const { return color; }
    filament::Texture* getDepthTexture() const { return depth; }
    filament::RenderTarget* getRenderTarget() const { return target; }
    Camera* getCamera() const { return camera.get(); }

    uint8_t flags = 0;

private:
    explicit Offscreen(Context* context);
    void draw(bool standalone);
    void onPixels(int index, int width, int height);

    Context* context;
    filament::View* view = nullptr;
    filament::Scene* scene = nullptr;
    filament::Camera* cameraComponent = nullptr;
    filament::Texture* color = nullptr;
    filament::Texture* depth = nullptr;
    filament::RenderTarget* target = nullptr;
    std::unique_ptr<Camera> camera;
    DoneCallback done;
    PixelCallback pixels;
    // Shared with the read-backs in flight, which keep their buffer alive after the target is gone.
    std::shared_ptr<BufferProvider> provider;
    // Read-backs and done requests in flight hold it weakly: they call nothing once the target is gone.
    std::shared_ptr<Offscreen*> self;
};

} // namespace Tulm
