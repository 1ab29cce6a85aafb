/*
 * Holds the canvas's drawing state and its affine arithmetic. Setters check their input before
 * storing it, and `save` pushes a copy of the state on a linked stack from which `restore` moves
 * it back. The transform calls multiply a new matrix into the current one and hand the result to
 * `setForward`, which stores the forward matrix with its inverse. `apply` uses the forward one to
 * take user points to device space, and `toUser` uses the inverse to take them back, so the two
 * must change together.
 */
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Carto/Srgb.h"
#include "Tulm/Core/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tulm::Carto {

// Everything `save` keeps; the path, polylines, runs, image paint and pixels are not part of it.
struct Canvas::SavedState {
    int32_t globalCompositeOperation;
    float shadowOffsetX, shadowOffsetY;
    int32_t lineCap, lineJoin;
    float lineDashOffset;
    int32_t textAlign, textBaseline;
    Transform forward, inverse;
    float globalAlpha;
    float shadowColor[4];
    float shadowBlur;
    float lineWidth, miterLimit;
    std::vector<float> lineDash;
    Paint fillPaint, strokePaint;
    std::vector<Run> clipMask;
    Font font;
    // The next older state, owned by this one: the stack is a chain reached from `saved_`.
    std::unique_ptr<SavedState> below;
};

Canvas::Canvas(int width, int height) {
    if (width < 1 || height < 1 || width > maxSize || height > maxSize) {
        Logger::warn("Canvas::Canvas() -> size out of range : {}x{}", width, height);
        width = height = 0;
    }
    width_ = width;
    height_ = height;
    pixels_.reset(new float[size_t(width) * size_t(height) * 4]());
    // A default `Paint` has no colour and would sample as transparent, so both slots start as
    // opaque black.
    setColor(PaintSlot::fill, 0, 0, 0, 1);
    setColor(PaintSlot::stroke, 0, 0, 0, 1);
    clipMask_.reserve(size_t(height) * 2);
    for (int y = 0; y < height; ++y) {
        // The clip starts as the whole canvas: on a row of width 4 the running sum is 1 for pixels
        // 0 to 3 and falls back to 0 at x = 4.
        clipMask_.push_back({0, uint16_t(y), 1.0f});
        clipMask_.push_back({uint16_t(width), uint16_t(y), -1.0f});
    }
}

Canvas::~Canvas() {
    // Unlinked one by one so a deep stack does not recurse in the destructors.
    while (saved_)
        saved_ = std::move(saved_->below);
}

void Canvas::setGlobalAlpha(float alpha) {
    // NaN fails both comparisons, so it is ignored too.
    if (alpha >= 0.0f && alpha <= 1.0f)
        globalAlpha_ = alpha;
}

void Canvas::setShadowColor(float r, float g, float b, float a) {
    // `fmax` returns its other operand for NaN, so a NaN component becomes 0.
    const auto unit = [](float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); };
    const float alpha = unit(a);
    shadowColor_[0] = Srgb::toLinear(unit(r)) * alpha;
    shadowColor_[1] = Srgb::toLinear(unit(g)) * alpha;
    shadowColor_[2] = Srgb::toLinear(unit(b)) * alpha;
    shadowColor_[3] = alpha;
}

void Canvas::setShadowBlur(float blur) {
    if (blur >= 0.0f)
        shadowBlur_ = blur;
}

void Canvas::setLineWidth(float width) {
    if (width > 0.0f)
        lineWidth_ = width;
}

void Canvas::setMiterLimit(float limit) {
    if (limit > 0.0f)
        miterLimit_ = limit;
}

void Canvas::setLineDash(const float* segments, int count) {
    if (!segments || count <= 0) {
        lineDash_.clear();
        return;
    }
    // One negative length rejects the whole list, and the old pattern stays.
    for (int i = 0; i < count; ++i)
        if (segments[i] < 0.0f)
            return;
    lineDash_.assign(segments, segments + count);
    // An odd list is doubled so that dashes and gaps pair up when it repeats: 5, 3, 2 becomes 5,
    // 3, 2, 5, 3, 2.
    if (count % 2 != 0)
        lineDash_.insert(lineDash_.end(), segments, segments + count);
}

void Canvas::save() {
    auto state = std::make_unique<SavedState>();
    state->globalCompositeOperation = globalCompositeOperation;
    state->shadowOffsetX = shadowOffsetX;
    state->shadowOffsetY = shadowOffsetY;
    state->lineCap = lineCap;
    state->lineJoin = lineJoin;
    state->lineDashOffset = lineDashOffset;
    state->textAlign = textAlign;
    state->textBaseline = textBaseline;
    state->forward = forward_;
    state->inverse = inverse_;
    state->globalAlpha = globalAlpha_;
    std::memcpy(state->shadowColor, shadowColor_, sizeof shadowColor_);
    state->shadowBlur = shadowBlur_;
    state->lineWidth = lineWidth_;
    state->miterLimit = miterLimit_;
    state->lineDash = lineDash_;
    state->fillPaint = fillPaint_;
    state->strokePaint = strokePaint_;
    state->clipMask = clipMask_;
    state->font = font_;
    // The old top must move under the new state first; assigning `saved_` before that would
    // destroy the whole stack.
    state->below = std::move(saved_);
    saved_ = std::move(state);
}

void Canvas::restore() {
    // A restore without a matching save changes nothing.
    if (!saved_)
        return;
    SavedState& state = *saved_;
    globalCompositeOperation = state.globalCompositeOperation;
    shadowOffsetX = state.shadowOffsetX;
    shadowOffsetY = state.shadowOffsetY;
    lineCap = state.lineCap;
    lineJoin = state.lineJoin;
    lineDashOffset = state.lineDashOffset;
    textAlign = state.textAlign;
    textBaseline = state.textBaseline;
    forward_ = state.forward;
    inverse_ = state.inverse;
    globalAlpha_ = state.globalAlpha;
    std::memcpy(shadowColor_, state.shadowColor, sizeof shadowColor_);
    shadowBlur_ = state.shadowBlur;
    lineWidth_ = state.lineWidth;
    miterLimit_ = state.miterLimit;
    lineDash_ = std::move(state.lineDash);
    fillPaint_ = std::move(state.fillPaint);
    strokePaint_ = std::move(state.strokePaint);
    clipMask_ = std::move(state.clipMask);
    font_ = std::move(state.font);
    // Must come last: it frees the state that `state` refers to.
    saved_ = std::move(state.below);
}

// The product applies n to a point first, then m. With m a scale by 2 and n a translation by 3
// along x, e = 2 * 3 = 6, so the user origin lands on device x = 6.
Canvas::Transform Canvas::multiply(const Transform& m, const Transform& n) {
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

void Canvas::setForward(const Transform& t) {
    forward_ = t;
    const float det = t.a * t.d - t.b * t.c;
    // A singular matrix gets an all-zero inverse instead of infinities, so each device point then
    // maps to user (0, 0). For a scale by 2 with e = 6, det is 4 and the inverse has a = 0.5, e =
    // -3, which takes 6 back to 0.
    const float k = det == 0.0f ? 0.0f : 1.0f / det;
    inverse_ = {t.d * k, -t.b * k, -t.c * k, t.a * k, (t.c * t.f - t.d * t.e) * k, (t.b * t.e - t.a * t.f) * k};
}

// Signed: negative when the transform mirrors, zero when it flattens the plane.
float Canvas::determinant() const {
    return forward_.a * forward_.d - forward_.b * forward_.c;
}

Canvas::Point Canvas::apply(float x, float y) const {
    const Transform& m = forward_;
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

Canvas::Point Canvas::toUser(const Point& p) const {
    const Transform& m = inverse_;
    return {m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

void Canvas::scale(float x, float y) {
    setForward(multiply(forward_, {x, 0, 0, y, 0, 0}));
}

void Canvas::rotate(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    setForward(multiply(forward_, {c, s, -s, c, 0, 0}));
}

void Canvas::translate(float x, float y) {
    setForward(multiply(forward_, {1, 0, 0, 1, x, y}));
}

void Canvas::transform(float a, float b, float c, float d, float e, float f) {
    setForward(multiply(forward_, {a, b, c, d, e, f}));
}

void Canvas::setTransform(float a, float b, float c, float d, float e, float f) {
    // Replaces the current matrix, where the other transform calls multiply into it.
    setForward({a, b, c, d, e, f});
}

} // namespace Tulm::Carto
