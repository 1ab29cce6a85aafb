/*
 * Keeps one process-wide default descriptor and implements the chaining setters that fill in a
 * descriptor's plain values. The default lives in a function-local static, so it is built on first
 * use; `getDefault` hands out a reference that shows later changes, while `loadDefault` copies.
 * The setters store values without touching SDL.
 */
#include "Tulm/Window/WindowDescriptor.h"

namespace Tulm {

namespace {

WindowDescriptor& defaultDescriptor() {
    static WindowDescriptor descriptor;
    return descriptor;
}

} // namespace

const WindowDescriptor& WindowDescriptor::getDefault() {
    return defaultDescriptor();
}

void WindowDescriptor::setDefault(const WindowDescriptor& descriptor) {
    defaultDescriptor() = descriptor;
}

void WindowDescriptor::loadDefault(WindowDescriptor& descriptor) {
    descriptor = defaultDescriptor();
}

WindowDescriptor& WindowDescriptor::setTitle(const std::string& title) {
    title_ = title;
    return *this;
}

// Kept in 16 bits, like y, the size and the display: an argument has to lie in -32768 to 32767 to
// be stored unchanged.
WindowDescriptor& WindowDescriptor::setX(int x) {
    x_ = static_cast<int16_t>(x);
    return *this;
}

WindowDescriptor& WindowDescriptor::setY(int y) {
    y_ = static_cast<int16_t>(y);
    return *this;
}

WindowDescriptor& WindowDescriptor::setWidth(int width) {
    width_ = static_cast<int16_t>(width);
    return *this;
}

WindowDescriptor& WindowDescriptor::setHeight(int height) {
    height_ = static_cast<int16_t>(height);
    return *this;
}

WindowDescriptor& WindowDescriptor::setDisplay(int display) {
    display_ = static_cast<int16_t>(display);
    return *this;
}

WindowDescriptor& WindowDescriptor::setFlags(uint32_t flags) {
    flags_ = flags;
    return *this;
}

WindowDescriptor& WindowDescriptor::setBit(uint32_t bit, bool on) {
    flags_ = on ? (flags_ | bit) : (flags_ & ~bit);
    return *this;
}

} // namespace Tulm
