/*
 * Runs one viewport: it owns the Filament view, the camera and the scene, hands input to its
 * handlers and receivers, and takes each frame through `prepare` and then `render`. A screen made
 * to share with another joins that one's group and shows the same node tree; the group's first
 * screen prepares and renders the rest after itself. `prepare` fills the Filament scene and leaves
 * a signature of the frame, so it must come before `render`. A requested read-back waits until the
 * screen has rendered with a non-empty viewport.
 */
#include "Tulm/Scene/Screen.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Event/Event.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Input/GestureHandler.h"
#include "Tulm/Input/GestureLock.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/PostProcessor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/ScreenHost.h"

#include <backend/PixelBufferDescriptor.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Tulm {

using namespace filament::math;

namespace {

// Halves away from zero; sizes never below zero.
filament::Viewport rounded(float x, float y, float w, float h) {
    return filament::Viewport(int32_t(std::lround(x)), int32_t(std::lround(y)),
                              uint32_t(std::lround(std::max(w, 0.0f))), uint32_t(std::lround(std::max(h, 0.0f))));
}

// The input manager of the window that shows `screen`'s group, or null.
InputManager* shownInput(Screen* root) {
    ScreenHost* node = root->windowNode();
    return node ? node->inputManager() : nullptr;
}

// What a read-back needs until its pixels arrive on the main thread.
struct Readback {
    Screen::ReadbackCallback callback;
    std::shared_ptr<uint8_t> pixels;
    int width;
    int height;
    uint64_t size;
};

} // namespace

Screen::Screen(Context* context, Screen* shareWith) : Base(context, SCREEN) {
    // Taking the other screen's own root keeps groups flat: sharing with a member joins the same
    // group as sharing with its root.
    shareRoot = shareWith ? shareWith->shareRoot : this;
    Base::flags |= INPUT_ENABLED;

    scene = std::make_unique<Scene>(context, shareWith ? shareWith->getScene()->getRoot() : nullptr);
    gestureHandler = std::make_unique<GestureHandler>();
    gestureLock = std::make_unique<GestureLock>();
    pickHandler = std::make_unique<PickHandler>(this);
    camera = std::make_unique<Camera>(context);
    // This pointer stays the same when the camera object is swapped later; the destructor uses it
    // to destroy the camera component and its entity.
    filamentCamera = camera->getCamera();

    view = context->getEngine()->createView();
    view->setShadowingEnabled(false);
    view->setScreenSpaceRefractionEnabled(false);
    view->setDithering(filament::View::Dithering::NONE);
    view->setAntiAliasing(filament::View::AntiAliasing::NONE);
    view->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
    if (context->defaultColorGrading) {
        view->setColorGrading(context->defaultColorGrading);
    }
    view->setScene(scene->getScene());
    view->setCamera(filamentCamera);

    std::lock_guard<std::mutex> lock(context->screenListMutex);
    if (shareWith) {
        // The whole group uses one context index, and thus one screen-group bit in the visibility
        // masks; the group index tells its views apart.
        contextIndex = shareRoot->contextIndex;
        groupIndex = int32_t(shareRoot->group.size());
        shareRoot->group.push_back(this);
        if (InputManager* input = shownInput(shareRoot)) {
            input->addHandler(this);
        }
    } else {
        group.push_back(this);
        groupIndex = 0;
        // The index is the screen's place in the context's list, so entries of that list must not
        // move.
        contextIndex = int32_t(context->screens.size());
        context->screens.push_back(this);
    }
    order = uint32_t(contextIndex);
}

Screen::~Screen() {
    if (shareRoot == this) {
        // The other screens of the group cannot outlive the content they share.
        for (Screen* member : std::vector<Screen*>(group.begin() + 1, group.end())) {
            // The loop runs over a copy because a member's destructor erases it from `group`.
            // Entry 0 is this screen and is left out.
            context->destroy(member);
        }
    } else if (context->isLive(shareRoot)) {
        // Reached only while the root is still alive, since its list is not there to be edited
        // otherwise.
        auto& list = shareRoot->group;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (InputManager* input = shownInput(shareRoot)) {
            input->removeHandler(this);
        }
    }
    if (node) {
        // Destroyed under its node: the window must not deliver to it any more.
        if (InputManager* input = shownInput(this)) {
            input->removeHandler(this);
        }
        node->setScreen(nullptr);
    }

    // The post-processor hands the view its own output back before the view goes.
    postProcessor.reset();
    filament::Engine* engine = context->getEngine();
    const utils::Entity cameraEntity = filamentCamera->getEntity();
    // The view refers to the camera and the scene, so it is destroyed before both.
    engine->destroy(view);
    engine->destroyCameraComponent(cameraEntity);
    context->getEntityManager()->destroy(cameraEntity);
    scene.reset();
    gestureHandler.reset();
    gestureLock.reset();
    pickHandler.reset();
    if (shareRoot == this) {
        std::lock_guard<std::mutex> lock(context->screenListMutex);
        if (contextIndex >= 0 && size_t(contextIndex) < context->screens.size() &&
            context->screens[contextIndex] == this) {
            // The slot is emptied rather than erased, which would shift the later screens away
            // from their `contextIndex`.
            context->screens[contextIndex] = nullptr;
        }
    }
    readback = nullptr;
    postProcessor.reset();
    manipulator = nullptr;
    camera.reset();
}

Screen* Screen::createShared() {
    return new Screen(context, shareRoot);
}

Screen* Screen::getSubScreen(size_t index) const {
    // Index 0 is the group's root; an index past the end throws `std::out_of_range`.
    return shareRoot->group.at(index);
}

bool Screen::contains(float x, float y) const {
    if ((Base::flags & (ACTIVE | INPUT_ENABLED)) != (ACTIVE | INPUT_ENABLED)) {
        return false;
    }
    const filament::Viewport& v = view->getViewport();
    // All four edges count as inside, and y is measured from the bottom like the viewport itself.
    return x >= float(v.left) && x <= float(v.left) + float(v.width) && y >= float(v.bottom) &&
           y <= float(v.bottom) + float(v.height);
}

void Screen::post(uint16_t type) {
    Event* event = EventManager::EventPool::acquire();
    event->type = type;
    event->source = this;
    event->target = this;
    context->getEventManager()->post(event);
}

// Derives this frame's capture and pointer flags from the previous ones and from `above`, then
// offers input and gestures to the gesture lock, the pick handler, the manipulator and the
// receivers, in that order. The result is false only when the gesture lock took a gesture. A lock
// that is held but took nothing returns true, yet still keeps the input from the later handlers.
bool Screen::handleInput(const InputState& state, uint32_t above, float dt) {
    const uint32_t previous = InputHandler::flags;
    InputHandler::flags = 0;
    if (!isActive()) {
        // Runs once after the screen was switched off, so that a half-finished gesture does not go
        // on when it returns.
        if (Base::flags & ACTIVITY_CHANGED) {
            Base::flags &= ~ACTIVITY_CHANGED;
            gestureHandler->reset();
        }
        return true;
    }

    // A capture bit in `above` ends this screen's own capture.
    const bool held = (previous & CAPTURE) && !(above & CAPTURE);
    const bool firstDown = state.frameFlags & InputState::FIRST_DOWN;
    if (contains(state.position.x, state.position.y)) {
        // A press inside starts the capture and dragging within the viewport keeps it. Dragging
        // outside keeps it too, through the branch below, but a new press out there drops it.
        if (!(above & CAPTURE) && (held || firstDown)) {
            InputHandler::flags |= CAPTURE;
        }
        if (!(above & POINTER_OVER)) {
            InputHandler::flags |= POINTER_OVER;
        }
        // Set even if `above` already has the pointer; POINTER_OVER is the flag that only one of
        // them gets.
        InputHandler::flags |= POINTER_INSIDE;
    } else if (held && !firstDown) {
        // The capture survives outside the viewport until a new press begins.
        InputHandler::flags |= CAPTURE;
    }

    gestureHandler->receive(*this, state, dt);
    bool taken = false;
    for (Gesture& gesture : gestureHandler->gestures) {
        if (!gesture.consumed) {
            // `|=` does not short-circuit, so the lock sees every unconsumed gesture even after it
            // took one.
            taken |= gestureLock->receive(*this, *gestureHandler, gesture);
        }
    }
    if (gestureLock->isLocked()) {
        if (taken) {
            post(EVENT_GESTURE_LOCKED);
            return false;
        }
        return true;
    }
    if (taken) {
        post(EVENT_GESTURE_TAKEN);
        return false;
    }

    // Receivers may change the gesture list: index it afresh each time.
    auto offer = [&](InputReceiver* input, GestureReceiver* gestures) {
        input->receive(*this, state, dt);
        for (size_t i = 0; i < gestureHandler->gestures.size(); ++i) {
            if (!gestureHandler->gestures[i].consumed) {
                gestures->receive(*this, *gestureHandler, gestureHandler->gestures[i]);
            }
        }
    };
    if (pickHandler) {
        offer(pickHandler.get(), pickHandler.get());
    }
    if (manipulator) {
        offer(manipulator, manipulator);
    }

    copyReceivers(receiverCopy);
    // A receiver may register or remove receivers while it runs; the loop's own copy keeps the
    // iteration valid.
    for (InputReceiver* receiver : std::vector<InputReceiver*>(receiverCopy)) {
        receiver->receive(*this, state, dt);
    }
    gestureHandler->deliver(*this);
    return true;
}

void Screen::setViewport(float x, float y, float w, float h) {
    view->setViewport(rounded(x, y, w, h));
}

// Sets the viewport and rebuilds the projection for its aspect ratio, keeping the near and far
// planes of the current one. Nothing happens while the rounded viewport stays the same, so a
// different `p` alone has no effect. A `projection` of -1 leaves the camera's projection as it is.
void Screen::setViewport(const Rect& r, const Projection& p) {
    const filament::Viewport target = rounded(r.x, r.y, r.width, r.height);
    const filament::Viewport& current = view->getViewport();
    if (target.left == current.left && target.bottom == current.bottom && target.width == current.width &&
        target.height == current.height) {
        return;
    }
    // An empty rectangle has no aspect ratio: the projection waits for a real size.
    if (p.projection != -1 && r.width > 0.0f && r.height > 0.0f) {
        const mat4 P = camera->getProjection();
        double n, f;
        // P[3][3] is 1 in an orthographic matrix and 0 in a perspective one, and near and far are
        // solved from the depth terms accordingly. For near 1 and far 3, the orthographic terms
        // P[2][2] = -1 and P[3][2] = -2 give n = -1 / -1 = 1 and f = -3 / -1 = 3; the perspective
        // terms -2 and -3 give n = -3 / -3 = 1 and f = -3 / -1 = 3.
        if (P[3][3] > 0.0) {
            n = (P[3][2] + 1.0) / P[2][2];
            f = (P[3][2] - 1.0) / P[2][2];
        } else {
            n = P[3][2] / (P[2][2] - 1.0);
            f = P[3][2] / (P[2][2] + 1.0);
        }
        const double a = double(r.width) / double(r.height);
        // `fov` is the full angle in degrees, so dividing by 360 yields half of it in radians. The
        // result is the half extent on the near plane: 90 degrees with near 1 gives 1.
        const double h = n * std::tan(p.fov * M_PI / 360.0);
        double w = 0.0, t = 0.0;
        switch (p.fovDirection) {
        case HORIZONTAL:
            w = h;
            t = h / a;
            break;
        case DIAGONAL:
            // Splits the half diagonal h so that w² + t² = h² and w / t = a. An aspect of 4:3
            // gives w = 0.8 h and t = 0.6 h.
            w = h * a / std::sqrt(1.0 + a * a);
            t = h / std::sqrt(1.0 + a * a);
            break;
        case ADAPTIVE:
            // The angle spans the longer side: aspect 2 gives w = h and t = h / 2, aspect 0.5
            // gives t = h and w = h / 2.
            if (a > 1.0) {
                w = h;
                t = h / a;
            } else {
                t = h;
                w = h * a;
            }
            break;
        default:
            t = h;
            w = h * a;
            break;
        }
        // Rejects planes that could not be recovered; a perspective matrix with an infinite far
        // plane has P[2][2] = -1, which makes f a division by zero.
        if (std::isfinite(n) && std::isfinite(f) && f != n && w != 0.0 && t != 0.0 && std::isfinite(w) &&
            std::isfinite(t)) {
            mat4 M;
            if (p.projection == 1) {
                // The half width shown is w / n, which is what the perspective frustum would show
                // at distance 1. The near plane therefore does not change the scale: a vertical
                // angle of 90 degrees shows one unit up and one down.
                M[0][0] = n / w;
                M[1][1] = n / t;
                M[2][2] = -2.0 / (f - n);
                M[3][2] = -(f + n) / (f - n);
            } else {
                M = mat4::frustum(-w, w, -t, t, n, f);
            }
            camera->setCustomProjection(M, n, f);
        } else {
            Logger::warn("Screen::setViewport() -> projection not rebuilt, near : {}, far : {}", n, f);
        }
    }
    // Applied even when the projection was left alone, so the view still follows the window.
    view->setViewport(target);
}

void Screen::getViewport(float& left, float& bottom, float& w, float& h) const {
    const float4 v = viewport();
    left = v.x;
    bottom = v.y;
    w = v.z;
    h = v.w;
}

float4 Screen::viewport() const {
    const filament::Viewport& v = view->getViewport();
    return {float(v.left), float(v.bottom), float(v.width), float(v.height)};
}

// Maps normalized device coordinates to window pixels and flips the sign of z. In a viewport of
// 800 by 600 at the origin, (0, 0) lands on (400, 300) and (-1, -1) on (0, 0).
mat4f Screen::viewportMatrix() const {
    const float4 v = viewport();
    mat4f m;
    m[0][0] = v.z / 2;
    m[1][1] = v.w / 2;
    m[2][2] = -1.0f;
    m[3][0] = v.x + v.z / 2;
    m[3][1] = v.y + v.w / 2;
    return m;
}

// Undoes `viewportMatrix`: with left 100 and width 800, x = 100 becomes 0.25 - 1.25 = -1. Width
// and height must not be zero, as both are divided by.
mat4f Screen::inverseViewportMatrix() const {
    const float4 v = viewport();
    mat4f m;
    m[0][0] = 2 / v.z;
    m[1][1] = 2 / v.w;
    m[2][2] = -1.0f;
    m[3][0] = -2 * v.x / v.z - 1;
    m[3][1] = -2 * v.y / v.w - 1;
    return m;
}

void Screen::setAntiAliasing(bool fxaa) {
    view->setAntiAliasing(fxaa ? filament::View::AntiAliasing::FXAA : filament::View::AntiAliasing::NONE);
}

void Screen::setSampleCount(uint8_t samples) {
    // 0 and 1 both mean a single sample, that is, no multisampling.
    view->setSampleCount(samples < 2 ? 1 : samples);
}

void Screen::setShadowing(bool enabled) {
    view->setShadowingEnabled(enabled);
}

void Screen::setPostProcessing(bool enabled) {
    view->setPostProcessingEnabled(enabled);
}

void Screen::setTranslucent(bool translucent) {
    view->setBlendMode(translucent ? filament::View::BlendMode::TRANSLUCENT : filament::View::BlendMode::OPAQUE);
}

void Screen::requestReadback(ReadbackCallback callback) {
    // One request is held at a time; a new one replaces a request that has not been served yet.
    readback = std::move(callback);
}

double Screen::cameraDistance() const {
    return manipulator ? manipulator->distance() : 0.0;
}

// Takes ownership of `m`, which then serves as the screen's camera object; `manipulator` is a
// second, non-owning pointer to it. Null goes back to a plain camera around the same Filament
// camera.
void Screen::setCameraManipulator(CameraManipulator* m) {
    if (m == manipulator && m) {
        return;
    }
    // The new camera object is in place before the old one goes.
    std::unique_ptr<Camera> old = std::move(camera);
    manipulator = m;
    camera = m ? std::unique_ptr<Camera>(m) : std::make_unique<Camera>(filamentCamera);
    old.reset();
}

void Screen::setPostProcessor(PostProcessor* p) {
    if (p == postProcessor.get()) {
        return;
    }
    // The old post-processor goes first, because its destructor gives the view its own output back
    // and would otherwise undo what the new one set up.
    postProcessor.reset();
    postProcessor.reset(p);
    if (p) {
        p->setScreen(this);
    }
}

void Screen::prepare() {
    uint32_t revision = 0;
    if (isActive()) {
        if (manipulator) {
            // The manipulator's matrix has to be in the camera before the scene takes its
            // snapshot, or the frame would show the previous position.
            manipulator->applyModelMatrix();
        }
        revision = scene->prepare(this);
        if (postProcessor) {
            postProcessor->prepare();
        }
    }
    // Members are prepared even while the root itself is inactive.
    if (shareRoot == this) {
        for (size_t i = 1; i < group.size(); ++i) {
            group[i]->prepare();
        }
    }
    // An inactive screen has signature 0. For an active one, the manipulator mixes its own state
    // into the scene's checksum.
    signature = 0;
    if (isActive()) {
        signature = manipulator ? manipulator->hash(revision) : revision;
    }
}

void Screen::render() {
    if (isActive()) {
        if (postProcessor && postProcessor->enabled) {
            postProcessor->render();
            serveReadback();
        } else if (filament::Renderer* renderer = context->getRenderer()) {
            renderer->render(view);
            serveReadback();
        }
    }
    if (shareRoot == this) {
        for (size_t i = 1; i < group.size(); ++i) {
            group[i]->render();
        }
    }
}

// Serves a pending request right after the screen has rendered. With an empty viewport the request
// stays pending for a later frame.
void Screen::serveReadback() {
    if (!readback) {
        return;
    }
    const filament::Viewport& v = view->getViewport();
    if (v.width == 0 || v.height == 0) {
        return;
    }
    auto request = std::make_unique<Readback>();
    request->width = int(v.width);
    request->height = int(v.height);
    // Four bytes per pixel, so 800 by 600 takes 1,920,000. The cast comes first so that the whole
    // product is computed in 64 bits.
    request->size = uint64_t(v.width) * v.height * 4;
    std::shared_ptr<uint8_t[]> storage = std::make_shared<uint8_t[]>(request->size);
    // Shares ownership of the array under the element type the callback expects; the pixels live
    // as long as someone holds a copy.
    request->pixels = std::shared_ptr<uint8_t>(storage, storage.get());
    request->callback = std::move(readback);
    readback = nullptr;
    uint8_t* bytes = request->pixels.get();
    // Read out beforehand, since `request` is null once `release()` has run and the order in which
    // arguments are evaluated is not fixed.
    const size_t size = request->size;
    filament::backend::PixelBufferDescriptor buffer(
        bytes, size, filament::backend::PixelDataFormat::RGBA, filament::backend::PixelDataType::UBYTE, 1, 0, 0, 0,
        [](void*, size_t, void* user) {
            // Takes back the ownership that `release()` gave up, so the request is deleted after
            // its callback returns.
            std::unique_ptr<Readback> done(static_cast<Readback*>(user));
            done->callback(done->width, done->height, 4, done->pixels, done->size);
        },
        request.release());
    context->getRenderer()->readPixels(uint32_t(v.left), uint32_t(v.bottom), v.width, v.height, std::move(buffer));
}

} // namespace Tulm
