#include "Tulm/Screen.h"

#include <algorithm>
#include <cmath>

namespace Tulm {

Screen::Screen(Context* context) : Base(context, SCREEN) {
    Base::flags |= INPUT_ENABLED;
}

Screen::~Screen() = default;

bool Screen::contains(float x, float y) const {
    if ((Base::flags & (ACTIVE | INPUT_ENABLED)) != (ACTIVE | INPUT_ENABLED)) {
        return false;
    }
    const float l = float(left), b = float(bottom);
    return x >= l && x <= l + float(viewWidth) && y >= b && y <= b + float(viewHeight);
}

bool Screen::handleInput(const InputState&, uint32_t, float) {
    return true;
}

void Screen::setViewport(float x, float y, float width, float height) {
    left = int32_t(std::lround(x));
    bottom = int32_t(std::lround(y));
    viewWidth = uint32_t(std::lround(std::max(width, 0.0f)));
    viewHeight = uint32_t(std::lround(std::max(height, 0.0f)));
}

void Screen::setViewport(const Rect& rect, const Projection&) {
    setViewport(rect.x, rect.y, rect.width, rect.height);
}

void Screen::getViewport(float& l, float& b, float& w, float& h) const {
    l = float(left);
    b = float(bottom);
    w = float(viewWidth);
    h = float(viewHeight);
}

void Screen::prepare() {
    signature = isActive() ? revision : 0;
}

} // namespace Tulm
