/*
 * Connects a draw list to a screen and its camera, pushing transforms and clips that place drawing
 * relative to the camera, at a fixed pixel size or in clip space. accept stores the screen and a
 * snapshot of its view, which the push helpers and the anchor depend on; without a screen they
 * push nothing or return null. attachScreen and detachScreen work as a pair, and a label scope
 * undoes its own pushes when it is destroyed.
 */
#include "Tulm/Draw/DrawList.h"

#include "Tulm/Draw/DrawListLabels.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

// The rotation of a rigid pose, transposed: world directions into view directions.
mat4 viewRotation(const mat4& model) {
    // A new mat4 is the identity, so filling the upper 3x3 leaves no translation. The transpose
    // equals the inverse only while the pose has no scale.
    mat4 r;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 3; ++k) {
            r[c][k] = model[k][c];
        }
    }
    return r;
}

} // namespace

void DrawList::accept(SceneVisitor& visitor, float) {
    Screen* screen = visitor.screen();
    if (!screen) {
        return;
    }
    Impl& s = *state;
    s.screen = screen;
    s.view = visitor.snapshot();
    s.clipFromWorld = s.view.matrices.projectionView;
    s.worldFromClip = s.view.matrices.worldFromClip;
    s.anchor.setScreen(screen);
    pushStyleFloat(DrawListStyle::PIXEL_SCALE, screen->pixelScale);
}

bool DrawList::attachScreen(Screen* screen) {
    // An explicit screen wins over the one stored by accept; with neither, nothing is pushed and
    // no detach is owed.
    Screen* target = screen ? screen : state->screen;
    if (!target) {
        return false;
    }
    const Camera& camera = *target->getCamera();
    const mat4 model = camera.getModelMatrix();
    const mat4 projection = camera.getProjection();
    pushStyleFloat(DrawListStyle::PIXEL_SCALE, target->pixelScale);
    // Camera-relative in doubles: far from the origin, positions keep their accuracy as floats.
    pushTransform(mat4::translation(-model[3].xyz), false);
    // The view part carries only rotation because the transform pushed just before has already
    // moved the camera to the origin.
    pushClip(projection * viewRotation(model));
    // Saved before the two fields below change, so that detachScreen's restore brings back the
    // caller's values.
    saveDrawState();
    state->state.spaceDomain = WORLD;
    state->state.textMode = WORLD;
    ++state->openAttaches;
    return true;
}

void DrawList::detachScreen() {
    // Only what a successful attach pushed is taken off: the caller's own entries stay.
    if (state->openAttaches == 0) {
        return;
    }
    --state->openAttaches;
    // Undoes the attach from its last step: the saved state first, then one transform, one clip
    // and the one pixel scale entry.
    restoreDrawState();
    popTransform(1);
    popClip(1);
    popStyle(1);
}

int DrawList::pushCameraTransform() {
    if (!state->screen) {
        return 0;
    }
    return pushTransform(mat4::translation(-state->view.matrices.cameraPosition), false);
}

int DrawList::pushBillboard(const double3& position, double pixelSize) {
    if (!state->screen) {
        return 0;
    }
    const CameraMatrices& m = state->view.matrices;
    const double4 r = m.viewRotation * double4(position - m.cameraPosition, 1.0);
    const double4 h0 = m.projection * r;
    // Projects a second point one unit to the right in view space; its distance from the first in
    // normalised device coordinates shows how large a unit appears at this depth.
    const double4 h1 = m.projection * double4(r.xyz + double3(1.0, 0.0, 0.0), 1.0);
    const double d = length(h1.xyz / h1.w - h0.xyz / h0.w);
    // Normalised device coordinates span 2 across the width. With inverseWidth 0.001 and d = 0.1,
    // a unit covers 50 pixels, so the scale is 0.02 for each pixel asked for.
    const double scale = state->view.inverseWidth * (2.0 / d) * pixelSize;
    // A point at the camera (or behind a degenerate projection) has no pixel size: nothing is pushed.
    if (!std::isfinite(scale)) {
        return 0;
    }
    // Scaling happens about the position itself, which therefore stays where it is.
    return pushTransform(mat4::translation(position) * mat4::scaling(double3(scale)) * mat4::translation(-position),
                         false);
}

int DrawList::pushClipFromWorld() {
    return state->screen ? pushTransform(state->clipFromWorld, true) : 0;
}

int DrawList::pushWorldFromClip() {
    return state->screen ? pushTransform(state->worldFromClip, true) : 0;
}

DrawList::ScreenAnchor* DrawList::screenAnchor() {
    return state->screen ? &state->anchor : nullptr;
}

DrawList::LabelScope DrawList::labelScope() {
    LabelScope scope;
    scope.drawList = this;
    scope.textMode = state->state.textMode;
    scope.batch = state->state.batch;
    return scope;
}

DrawList::LabelScope::LabelScope(LabelScope&& other) noexcept
    : drawList(other.drawList), styles(other.styles), transforms(other.transforms), fonts(other.fonts),
      textMode(other.textMode), batch(other.batch), bounds(other.bounds), anchor(other.anchor),
      textBounds(other.textBounds), extra{other.extra[0], other.extra[1], other.extra[2]},
      advancing(other.advancing) {
    // When bounds points at the scope's own textBounds, the copied pointer would still refer to
    // the old object, so it is redirected to the new copy.
    if (other.bounds == &other.textBounds) {
        bounds = &textBounds;
    }
    // Clearing the source's list makes its destructor return early, so the pushes are popped only
    // once.
    other.drawList = nullptr;
}

DrawList::LabelScope::~LabelScope() {
    if (!drawList) {
        return;
    }
    if (styles) {
        drawList->popStyle(styles);
    }
    if (transforms) {
        drawList->popTransform(transforms);
    }
    if (fonts) {
        drawList->popFont(fonts);
    }
    drawList->setBatch(batch);
    drawList->setTextMode(textMode);
}

void DrawList::LabelScope::advance() {
    if (!advancing || !bounds || !drawList) {
        return;
    }
    if (!anchor) {
        anchor = drawList->screenAnchor();
    }
    if (anchor) {
        // Moves by the full width of the label, twice its half width, so the next one starts after
        // it.
        anchor->move({double(float(2.0 * bounds->halfWidth)), 0.0});
    }
}

void DrawList::ScreenAnchor::update(const Camera& camera, float x, float y, float width, float height,
                                    float scale) {
    position = double2(0.0);
    result = double4(0.0);
    mat4 k;
    // Maps viewport pixels to clip space: at width 800, x = 0, 400 and 800 become -1, 0 and 1.
    k[0][0] = 2.0 / double(width);
    k[1][1] = 2.0 / double(height);
    k[2][2] = -1.0;
    k[3] = double4(-1.0, -1.0, 0.0, 1.0);
    clipFromViewport = k;
    viewFromViewport = camera.getInverseProjection() * k;
    worldFromViewport = camera.getModelMatrix() * viewFromViewport;
    viewportOrigin = double2(x, y);
    viewportSize = double2(width, height);
    pixelScale = scale;
    // Marks the cached result as stale, so the next resolve computes it from the new matrices.
    moved = 1;
}

void DrawList::ScreenAnchor::setScreen(Screen* screen) {
    if (!screen) {
        return;
    }
    const float4 v = screen->viewport();
    update(*screen->getCamera(), v.x, v.y, v.z, v.w, screen->pixelScale);
}

const double4* DrawList::ScreenAnchor::resolve(int mode) {
    if (!moved) {
        return &result;
    }
    moved = 0;
    // The position is made relative to the viewport corner first, since the matrices from update
    // expect pixels counted from there.
    const double4 p(position - viewportOrigin, 0.9999, 1.0);
    if (mode == PIXELS) {
        result = p;
    } else {
        const double4 h = (mode == CLIP ? clipFromViewport : worldFromViewport) * p;
        // Dividing by w completes the projection and leaves w at 1.
        result = h / h.w;
    }
    return &result;
}

} // namespace Tulm
