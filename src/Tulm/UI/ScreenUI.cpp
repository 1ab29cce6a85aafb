/*
 * Runs one UI context through the phases of a frame: handleInput feeds the input and begins the UI
 * frame, prepare runs the owner's callback and closes it, and render draws the resulting entity.
 * The bits in frameState link the phases, so that a begun frame is finished at most once. The
 * cached viewport and scale tell when the camera must be aimed again. Input, prepare and the
 * clipboard setters make this screen's context current first, because the library works on one
 * global context.
 */
#include "Tulm/UI/ScreenUI.h"

#include "Tulm/Core/Context.h"
#include "Tulm/UI/InstanceUI.h"

#include <filament/Camera.h>
#include <filament/Scene.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <cmath>

namespace Tulm::UI {

ScreenUI::ScreenUI(Context* context) : Screen(context, nullptr) {
    // The base screen's scene-graph scene stays empty and is never prepared: the renderer scene of the view
    // receives the UI renderable as its only entity.
    filament::View* v = getView();
    v->setShadowingEnabled(false);
    // Post-processing stays for its colour grading (the UI blends in linear light, and is encoded once after), but
    // no full-window pass beyond it: on llvmpipe FXAA and dithering cost more than the UI itself in every frame.
    v->setAntiAliasing(filament::View::AntiAliasing::NONE);
    v->setDithering(filament::View::Dithering::NONE);
    v->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
    if (context->defaultColorGrading) {
        v->setColorGrading(context->defaultColorGrading);
    }
    instance = std::make_unique<InstanceUI>(context);
    v->getScene()->addEntity(instance->entity());
    // The largest unsigned 32-bit value, so that no 32-bit order can compare greater than this
    // one.
    order = 0xFFFFFFFFu;
}

ScreenUI::~ScreenUI() {
    renderCallback = nullptr;
    // The entity leaves the scene while the instance still exists to name it; after the reset it
    // could not be asked for.
    if (filament::Scene* scene = getView()->getScene()) {
        scene->remove(instance->entity());
    }
    instance.reset();
}

// Both tests must hold, so a pointer over a part of the window without UI is left to the other
// screens.
bool ScreenUI::contains(float x, float y) const {
    return Screen::contains(x, y) && instance->wantCaptureMouse();
}

bool ScreenUI::handleInput(const InputState& state, uint32_t above, float dt) {
    instance->makeCurrent();
    // Cleared before the activity check, so that an inactive screen leaves no begun frame for
    // prepare to finish.
    frameState &= ~(FRAME_BEGUN | FRAME_RENDERED);
    if (isActive()) {
        float left, bottom, width, height;
        getViewport(left, bottom, width, height);
        bool changed = false;
        if (left != std::round(cachedViewport[0]) || bottom != std::round(cachedViewport[1]) ||
            width != std::round(cachedViewport[2]) || height != std::round(cachedViewport[3])) {
            cachedViewport[0] = left;
            cachedViewport[1] = bottom;
            cachedViewport[2] = width;
            cachedViewport[3] = height;
            changed = true;
        }
        // A scale of zero or less counts as 1, which keeps the divisions below defined.
        const float s = pixelScale > 0.0f ? pixelScale : 1.0f;
        // Half the extent in UI units: 1600 pixels at scale 2 give 400, so the UI is laid out 800
        // units wide.
        const double hw = 0.5 / s * width;
        const double hh = 0.5 / s * height;
        if (s != cachedScale) {
            cachedScale = s;
            changed = true;
        }
        // An empty viewport leaves the camera alone, since an orthographic box without width or
        // height has no projection. Growing again later counts as a new change.
        if (changed && hw > 0.0 && hh > 0.0) {
            lookAt(0.0, 0.0, 2.0 * hw, 2.0 * hh);
        }
        // The request for the drawn area lasts one frame: it is withdrawn here and the callback
        // may raise it again in prepare.
        instance->setDrawnAreaOnly(false);
        instance->receive(*this, state, dt);
        // Input goes in before newFrame, because the library works out hover, clicks and key
        // presses as it begins a frame.
        instance->feedInput(this);
        instance->newFrame(float(2 * hw), float(2 * hh), s, s, context->deltaTime);
        frameState |= FRAME_BEGUN;
    }
    return Screen::handleInput(state, above, dt);
}

void ScreenUI::prepare() {
    instance->makeCurrent();
    if (!isActive()) {
        setChangeSignature(0);
        return;
    }
    // A second prepare in the same frame, or one without a begun frame, skips the callback and
    // just publishes the signature.
    if ((frameState & FRAME_BEGUN) && !(frameState & FRAME_RENDERED)) {
        if (renderCallback) {
            renderCallback(this, renderCallbackUserData);
        }
        instance->endFrame();
        instance->finishFrame();
        frameState |= FRAME_RENDERED;
    }
    // Activity is asked again because the callback may have switched the screen off.
    setChangeSignature(isActive() ? instance->signature() : 0);
}

void ScreenUI::lookAt(double left, double top, double width, double height) {
    const double hw = 0.5 * width;
    const double hh = 0.5 * height;
    filament::Camera* camera = getFilamentCamera();
    camera->lookAt({left + hw, top + hh, 1.0}, {left + hw, top + hh, 0.0}, {0.0, 1.0, 0.0});
    // Bottom and top are passed swapped, which makes y grow downwards. From z = 1 with a near
    // plane of 1, the visible depth starts at z = 0, where the UI lies.
    camera->setProjection(filament::Camera::Projection::ORTHO, -hw, hw, hh, -hh, 1.0, 10.0);
}

void ScreenUI::renderDrawnAreaOnly() {
    instance->setDrawnAreaOnly(true);
}

void ScreenUI::render() {
    if (!isActive()) {
        return;
    }
    if (!instance->drawnAreaOnly()) {
        Screen::render();
        return;
    }
    const InstanceUI::Area& area = instance->drawnArea();
    // The UI drew nothing, so the whole pass is saved.
    if (area.empty()) {
        return;
    }
    const double s = cachedScale > 0.0f ? cachedScale : 1.0f;
    filament::View* v = getView();
    const filament::Viewport whole = v->getViewport();
    // The area counts rows from the top, the viewport from the bottom: with a height of 1080 and
    // area.bottom 300, the part starts 780 above the bottom.
    const int32_t fromBottom = int32_t(whole.height) - area.bottom;
    v->setViewport({whole.left + area.left, whole.bottom + fromBottom, uint32_t(area.right - area.left),
                    uint32_t(area.bottom - area.top)});
    // Camera and viewport shrink to the same area, so the UI lands on the same pixels as in a full
    // render.
    lookAt(area.left / s, area.top / s, (area.right - area.left) / s, (area.bottom - area.top) / s);
    Screen::render();
    // The rest of the frame, and input, see the whole screen again.
    v->setViewport(whole);
    lookAt(0.0, 0.0, whole.width / s, whole.height / s);
}

ImGuiContext* ScreenUI::makeCurrent() {
    return instance->makeCurrent();
}

void ScreenUI::setSetClipboardTextFn(void (*fn)(void*, const char*)) {
    instance->makeCurrent();
    instance->setSetClipboardTextFn(fn);
}

void ScreenUI::setGetClipboardTextFn(const char* (*fn)(void*)) {
    instance->makeCurrent();
    instance->setGetClipboardTextFn(fn);
}

bool ScreenUI::wantCaptureMouse() const {
    return instance->wantCaptureMouse();
}

bool ScreenUI::wantCaptureKeyboard() const {
    return instance->wantCaptureKeyboard();
}

bool ScreenUI::isWithinFrame() const {
    return instance->isWithinFrame();
}

} // namespace Tulm::UI
