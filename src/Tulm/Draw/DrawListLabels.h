#pragma once

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Text/TextLayout.h"

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec4.h>

#include <cstdint>

namespace Tulm {

class Camera;

// A point in window pixels from which labels are placed, with the matrices that take viewport pixels to clip
// space, to view space and to world space for the camera of the last attached screen. Callers set the position
// (say, the viewport origin plus an offset) and move it along; `resolve` gives the anchor for a text mode.
struct DrawList::ScreenAnchor {
    filament::math::double2 position{0.0}; // window pixels, origin at the window's lower left
    filament::math::double2 viewportOrigin{0.0};
    filament::math::double2 viewportSize{0.0};
    filament::math::mat4 clipFromViewport;
    filament::math::mat4 viewFromViewport;
    filament::math::mat4 worldFromViewport;
    filament::math::double4 result{0.0};
    float pixelScale = 1.0f;
    uint8_t moved = 0;

    void setPosition(const filament::math::double2& p) {
        position = p;
        moved = 1;
    }
    void move(const filament::math::double2& by) {
        position += by;
        moved = 1;
    }
    // The anchor for text mode `mode` (3 viewport pixels, 2 clip coordinates, others world) just inside the near
    // plane. It is computed only after a move: unmoved, the last result comes back whatever mode it was for.
    const filament::math::double4* resolve(int mode);
    void update(const Camera& camera, float x, float y, float width, float height, float pixelScale);
    void setScreen(Screen* screen);
};

// Places a group of labels one after another: its owner sets the screen anchor, draws texts into the bounds record
// (usually the embedded one: `bounds = &textBounds`), and advances past each. Going out of scope pops the counted
// styles, transforms and fonts and restores the batch and the text mode it saw when made.
struct DrawList::LabelScope {
    DrawList* drawList = nullptr;
    uint64_t styles = 0;
    uint64_t transforms = 0;
    uint64_t fonts = 0;
    int32_t textMode = 0;
    int32_t batch = 0;
    TextBounds* bounds = nullptr;
    ScreenAnchor* anchor = nullptr;
    TextBounds textBounds;
    // Free for the owner's own placement; the draw list does not read them.
    double extra[3] = {0.0, 0.0, 0.0};
    uint8_t advancing = 0;

    LabelScope() = default;
    LabelScope(LabelScope&& other) noexcept;
    LabelScope& operator=(LabelScope&&) = delete;
    ~LabelScope();

    // With `advancing` set and a bounds record: the anchor moves right by the width of the last text.
    void advance();
};

} // namespace Tulm
