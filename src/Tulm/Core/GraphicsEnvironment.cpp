#include "Tulm/Core/GraphicsEnvironment.h"

#include <cstdlib>

namespace Tulm {

void prepareGraphicsEnvironment() {
    // Mesa's llvmpipe advertises framebuffer fetch, and Filament's post-processing then renders tiled garbage.
    // An override the user already set is kept.
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_shader_framebuffer_fetch", 0);
}

} // namespace Tulm
