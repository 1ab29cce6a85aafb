#pragma once

#include "Tulm/Core/TemplateRunnable.h"

#include <math/vec4.h>

#include <cstdint>
#include <vector>

namespace filament {
class Renderer;
} // namespace filament

namespace Tulm {

class ApplicationConfig;
class Context;
class Screen;

// The process-wide engine application: it holds the engine context and runs one frame of the whole engine per
// `frame`, walking every window of the window manager through the phases of the render context (events, layout,
// resources, nodes, input, tweens, events, preparation, rendering) and firing the context's frame signals between
// them. The studio's run loop calls `frame` once per turn and paces the calls. Main thread only.
class Application {
public:
    // Created on first use with no context; never deleted.
    static Application* instance();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // One frame; `frameTimeNanos` reaches each renderer's `beginFrame` as the vsync time (0: now). A frame that an
    // exception ends (Filament reports a broken precondition by throwing `utils::Panic`) is logged at FATAL and
    // closed: the window manager is asked to quit and `frameFailed` is set.
    void frame(uint64_t frameTimeNanos);
    void frameMultiWindow(uint64_t frameTimeNanos);

    // Builds what the configuration names (loaders, clear options, screens with their cameras, lighting and
    // gestures) for an output of `width` by `height` pixels. Once, before the first frame.
    void setup(const ApplicationConfig& config, uint32_t width, uint32_t height);

    // `fromDrawable`: the size is the window's drawable size.
    void setResolution(int width, int height, bool fromDrawable);
    // Kept in `clearOptions` and forwarded to the current window's renderer, if there is one.
    void setClearOptions(filament::math::float4 color, bool clear, bool discard);
    void setDisplayInfo(float refreshRate, uint64_t presentationDeadlineNanos, uint64_t vsyncOffsetNanos);

    // The root screen at `index` of the context's screen list; null when out of range or destroyed.
    Screen* screen(int index) const;

    // Null until the studio window creates it.
    Context* context = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // 8 when the last resolution came from the drawable size, else 0.
    int32_t resizeMarker = 0;
    int32_t resizeCompanion = 0;
    // The engine offers only a blocking flush: off by default, since beginning and ending a frame flush anyway.
    bool flushBeforeRender = false;
    // A frame ended by an exception; the engine's state is not to be trusted any more.
    bool frameFailed = false;
    // Frames in which at least one window was drawn; each one is logged at DEBUG.
    uint64_t renderedFrames = 0;
    // Frames in which every window was skipped, each logged at DEBUG as well.
    uint64_t unchangedFrames = 0;
    // The clear options last set, for renderers made later.
    struct ClearOptions {
        filament::math::float4 color{0.0f, 0.0f, 0.0f, 0.0f};
        bool clear = false;
        bool discard = true;
        bool set = false;
    } clearOptions;

private:
    Application() = default;

    // Puts what a frame left half done back in order after an exception.
    void abandonFrame(const char* reason);

    std::vector<Runnable*> scratch;
    // Between a renderer's beginFrame and endFrame, and while the local-transform transaction is open.
    filament::Renderer* openRenderer = nullptr;
    bool transformTransactionOpen = false;
};

} // namespace Tulm
