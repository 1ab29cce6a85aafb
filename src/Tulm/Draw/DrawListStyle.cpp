/*
 * Fills a new style with its default look, writing every slot through the union member that
 * matches its type mask. No slot may be left out: equality compares raw bytes, so an unset one
 * could make two default styles differ.
 */
#include "Tulm/Draw/DrawListStyle.h"

namespace Tulm {

DrawListStyle::DrawListStyle() {
    auto f = [this](int slot, float v) { values[slot].f = v; };
    auto i = [this](int slot, int32_t v) { values[slot].i = v; };
    auto c = [this](int slot, uint32_t v) { values[slot].c = v; };
    f(POINT_SIZE, 4.0f);
    f(POINT_ROTATION, 0.0f);
    c(POINT_COLOR, rgba(255, 0, 0, 255));
    f(POINT_BORDER_WIDTH, 0.0f);
    c(POINT_BORDER_COLOR, rgba(0, 0, 0, 255));
    i(POINT_SHAPE, SQUARE);
    f(LINE_WIDTH, 0.5f);
    c(LINE_COLOR, rgba(255, 0, 0, 255));
    f(DASH_LENGTH, 0.0f);
    f(DASH_GAP, 0.0f);
    f(DASH_SPEED, 0.0f);
    c(FILL_COLOR, rgba(255, 0, 0, 255));
    // DRAW_FILL is absent, so shapes that test these flags stay unfilled until it is set.
    i(SHAPE_FLAGS, DRAW_POINTS | DRAW_OUTLINE);
    f(TEXT_SIZE, 12.0f);
    c(TEXT_COLOR, rgba(255, 255, 255, 255));
    f(LETTER_SPACING, 0.0f);
    f(LINE_SPACING, 0.0f);
    i(TEXT_ANCHOR, 4);
    i(TEXT_ALIGN, 1);
    i(TEXT_VERTICAL_ALIGN, 1);
    f(OUTLINE_WIDTH, 0.0f);
    c(OUTLINE_COLOR, rgba(0, 0, 0, 255));
    f(SHADOW_WIDTH, 0.0f);
    c(SHADOW_COLOR, rgba(0, 0, 0, 64));
    f(PIXEL_SCALE, 1.0f);
}

} // namespace Tulm
