/*
 * Maps a frame phase to its name by indexing a table, so the names must keep the order of
 * RenderContext::Phase.
 */
#include "Tulm/Window/RenderContext.h"

namespace Tulm {

const char* RenderContext::phaseName(uint8_t phase) {
    static const char* const names[] = {
        "NONE",  "BEGIN", "PRE_INPUT",  "PRE_LAYOUT", "WAIT_CHECK", "LAYOUT", "RESOURCE",    "SCENE_GRAPH", "INPUT",
        "TWEEN", "EVENT", "POST_INPUT", "PREPARE",    "PRE_RENDER", "RENDER", "POST_RENDER", "END",
    };
    return phase <= END ? names[phase] : "NONE";
}

} // namespace Tulm
