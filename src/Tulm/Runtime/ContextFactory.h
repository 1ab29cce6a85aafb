#pragma once

#include <cstdint>
#include <memory>

namespace Tulm {

class Context;

// Makes an engine context with every manager of the engine installed: the window manager (adopting
// `nativeWindow` when given), the node, resource, event and tween managers, the font registry's keeper, and the
// global draw list with the scenes' draw lists. The libraries below the runtime make their own contexts with only what they link.
class ContextFactory {
public:
    // Filament's back-end numbering: 0 default, 1 OpenGL, 2 Vulkan, 3 Metal, 4 no-op.
    static std::unique_ptr<Context> create(void* nativeWindow, uint8_t backend);
    // Installs into `context` whichever of those it does not have yet.
    static void install(Context& context);
};

} // namespace Tulm
