/*
 * Fills the renderer's base style, which the plan pushes onto a view's draw list before that view
 * is drawn and pops afterwards. Values set here are therefore the starting point for every view.
 */
#include "Tulm/Plan/Renderer.h"

namespace Tulm::Plan {

namespace {

using S = DrawListStyle;

void setFloat(DrawListStyle& style, int slot, float value) {
    // A slot holds a float, an integer or a colour in members of its own, and the index is not
    // checked, so each slot must be written with the setter of its type.
    style.values[slot].f = value;
}

void setInt(DrawListStyle& style, int slot, int32_t value) {
    style.values[slot].i = value;
}

void setColor(DrawListStyle& style, int slot, uint32_t value) {
    style.values[slot].c = value;
}

} // namespace

Renderer::Renderer(Plan* plan) : plan(plan) {
    // A default mat4 is the identity, which gives the frustum defined planes from construction on.
    frustum.setMatrix(filament::math::mat4());
    setFloat(style, S::POINT_SIZE, 3.0f);
    setFloat(style, S::POINT_ROTATION, 0.0f);
    setColor(style, S::POINT_COLOR, S::rgba(255, 255, 255, 255));
    setFloat(style, S::POINT_BORDER_WIDTH, 0.0f);
    setColor(style, S::POINT_BORDER_COLOR, S::rgba(0, 0, 0, 0));
    setInt(style, S::POINT_SHAPE, 1);
    setFloat(style, S::LINE_WIDTH, 0.5f);
    setColor(style, S::LINE_COLOR, S::rgba(255, 255, 255, 255));
    setFloat(style, S::DASH_LENGTH, 0.0f);
    setFloat(style, S::DASH_GAP, 0.0f);
    setFloat(style, S::DASH_SPEED, 0.0f);
    setColor(style, S::FILL_COLOR, S::rgba(255, 0, 0, 255));
    setInt(style, S::SHAPE_FLAGS, 3);
    setFloat(style, S::TEXT_SIZE, 10.0f);
    setColor(style, S::TEXT_COLOR, S::rgba(255, 255, 255, 255));
    setFloat(style, S::LETTER_SPACING, 0.0f);
    setFloat(style, S::LINE_SPACING, 0.0f);
    setInt(style, S::TEXT_ANCHOR, 4);
    setInt(style, S::TEXT_ALIGN, 1);
    setInt(style, S::TEXT_VERTICAL_ALIGN, 1);
    setFloat(style, S::OUTLINE_WIDTH, 1.0f);
    setColor(style, S::OUTLINE_COLOR, S::rgba(0, 0, 0, 255));
    setFloat(style, S::SHADOW_WIDTH, 0.0f);
    // The alpha of 64 out of 255 is about a quarter; the colour is set even though the width
    // starts at 0.
    setColor(style, S::SHADOW_COLOR, S::rgba(0, 0, 0, 64));
    setFloat(style, S::PIXEL_SCALE, 1.0f);
}

Renderer::~Renderer() = default;

} // namespace Tulm::Plan
