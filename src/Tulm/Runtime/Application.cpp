/*
 * Drives the engine one frame at a time, taking the windows through a fixed order of phases from
 * event polling to rendering, and closes a frame that throws. `frame` is the guarded entry: it
 * calls `frameMultiWindow` and hands an exception to `abandonFrame`. The two share `openRenderer`
 * and `transformTransactionOpen`, which record work that Filament expects to be ended, so the
 * cleanup ends just what was begun. Loops over windows set the render context's window and the
 * current window, and put both back before shared work runs. Smaller methods store output settings
 * or pass them to the renderer.
 */
#include "Tulm/Runtime/Application.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowEventHandler.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include <filament/Renderer.h>
#include <filament/TransformManager.h>

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace Tulm {

namespace {

// The type of the exception being handled, readable: Filament's panics are no std::exception.
std::string currentExceptionType() {
    // Null when no C++ exception is being handled, so this is only useful from inside a catch
    // block.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
        return "unknown exception";
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : type->name();
}

} // namespace

Application* Application::instance() {
    static Application* application = new Application();
    return application;
}

void Application::frame(uint64_t frameTimeNanos) {
    try {
        frameMultiWindow(frameTimeNanos);
    } catch (const std::exception& e) {
        // The temporary string lives until the call returns, so its `c_str()` stays valid
        // throughout `abandonFrame`.
        abandonFrame((currentExceptionType() + ": " + e.what()).c_str());
    } catch (...) {
        // Filament has written the panic's reason and call stack already.
        abandonFrame(currentExceptionType().c_str());
    }
}

// At most one of the two cleanup steps below has work to do, since the transaction is closed
// before rendering starts. Each flag is cleared before its call, so a second throw cannot lead to
// a second attempt.
void Application::abandonFrame(const char* reason) {
    Logger::fatal("Application::frame() -> the frame was ended by an exception, quitting : {}", reason);
    frameFailed = true;
    // Each step may meet the same broken state again: none may throw out of here.
    if (filament::Renderer* renderer = openRenderer) {
        openRenderer = nullptr;
        try {
            renderer->endFrame();
        } catch (...) {
        }
    }
    if (transformTransactionOpen && context) {
        transformTransactionOpen = false;
        try {
            context->getTransformManager()->commitLocalTransformTransaction();
        } catch (...) {
        }
    }
    WindowManager* wm = context ? context->getWindowManager() : nullptr;
    if (!wm) {
        return;
    }
    RenderContext& rc = wm->renderContext();
    rc.window = nullptr;
    rc.windowNode = nullptr;
    rc.phase = RenderContext::NONE;
    wm->setInFrame(false);
    // `frameMultiWindow` takes this request back as it starts, so the caller has to read it before
    // running another frame.
    wm->setQuitRequested(true);
}

void Application::frameMultiWindow(uint64_t frameTimeNanos) {
    Context* c = context;
    WindowManager* wm = c ? c->getWindowManager() : nullptr;
    // Returning here leaves `lastFrameTime` and `frameCount` alone, so the next frame's delta also
    // covers the turns without windows.
    if (!wm || wm->windowCount() == 0) {
        return;
    }
    RenderContext& rc = wm->renderContext();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();

    rc.phase = RenderContext::BEGIN;
    wm->setQuitRequested(false);
    // The difference is taken in integers and divided as a double before narrowing: 16,000,000 ns
    // gives 0.016 s.
    wm->beginSignal().emit(scratch, float(double(now - c->lastFrameTime) / 1e9));
    // Has to come before the list is copied below, or the copy would hold pointers to destroyed
    // windows.
    wm->destroyClosedWindows();
    for (Window* window : wm->windows()) {
        window->applyPendingChanges();
    }
    wm->setInFrame(true);

    // Restored after each loop over windows, so that the signals and managers in between run with
    // the window that was current at the start.
    const int32_t savedId = wm->currentWindowId();
    const std::vector<Window*> windows = wm->windows();

    rc.phase = RenderContext::PRE_INPUT;
    wm->clearFrameEvents();
    wm->PollAndDistributeEvent();
    for (Window* window : windows) {
        rc.window = window;
        wm->makeCurrent(window->id());
        if (WindowEventHandler* handler = window->eventHandler()) {
            handler->handle(window);
        }
    }
    rc.window = nullptr;
    wm->makeCurrent(savedId);

    rc.phase = RenderContext::PRE_LAYOUT;
    for (Window* window : windows) {
        window->updateLayout();
    }

    rc.phase = RenderContext::WAIT_CHECK;
    std::vector<int> ready;
    for (size_t i = 0; i < windows.size(); ++i) {
        Window* window = windows[i];
        // Chosen after events and layout, which can change a window's state. With three windows of
        // which the second is hidden, `ready` becomes 0 and 2.
        if (window->isActive() && !window->isCloseRequested() && !window->isHidden()) {
            ready.push_back(int(i));
        }
    }
    // Positions in the frame's copy; the manager's list may change under callbacks, so windows go by pointer.
    auto makeCurrent = [&](Window* window) { wm->makeCurrent(window->id()); };

    if (ready.empty()) {
        // Time and count advance even with nothing to show, so the delta does not grow while
        // windows are hidden. The frame ends here without the end signal, and `elapsedTime` does
        // not count it.
        c->lastFrameTime = now;
        ++c->frameCount;
        wm->setInFrame(false);
        rc.phase = RenderContext::NONE;
        return;
    }

    // The first frame has no earlier one to measure from and gets 0. Later ones measure from start
    // to start: 1.000 s to 1.016 s gives 0.016.
    const float dt = c->frameCount == 0 ? 0.0f : float(double(now - c->lastFrameTime) / 1e9);
    c->deltaTime = dt;
    c->elapsedTime += dt;

    rc.phase = RenderContext::LAYOUT;
    for (int i : ready) {
        windows[size_t(i)]->notifyResize();
    }
    c->layoutSignal.emit(scratch, dt);

    rc.phase = RenderContext::RESOURCE;
    c->getResourceManager()->update();

    rc.phase = RenderContext::SCENE_GRAPH;
    NodeManager* nodes = c->getNodeManager();
    // A node's reset may destroy nodes: the count is read afresh each turn.
    for (uint32_t i = 1; i < nodes->getInstanceCount(); ++i) {
        if (Node* node = nodes->getNode(i)) {
            node->endFrame();
        }
    }
    filament::TransformManager* transforms = c->getTransformManager();
    // While the transaction is open Filament postpones computing world transforms, so the local
    // changes made by input, tweens and events cost one pass at the commit. World transforms read
    // before then may be out of date.
    transforms->openLocalTransformTransaction();
    transformTransactionOpen = true;

    rc.phase = RenderContext::INPUT;
    for (int i : ready) {
        Window* window = windows[size_t(i)];
        makeCurrent(window);
        rc.window = window;
        window->inputManager()->update(dt);
    }
    wm->makeCurrent(savedId);
    rc.window = nullptr;

    rc.phase = RenderContext::TWEEN;
    c->getTweenManager()->update(dt);

    rc.phase = RenderContext::EVENT;
    c->getEventManager()->dispatch();
    // Cleared ahead of the commit, so a commit that throws is not repeated by `abandonFrame`.
    // Listeners and screens from the next phase on see current world transforms.
    transformTransactionOpen = false;
    transforms->commitLocalTransformTransaction();

    rc.phase = RenderContext::POST_INPUT;
    c->postInputSignal.emit(scratch, dt);

    rc.phase = RenderContext::PREPARE;
    wm->prepareScreens();
    for (int i : ready) {
        Window* window = windows[size_t(i)];
        makeCurrent(window);
        rc.window = window;
        for (WindowNode* node : window->getSortedWindowNodes(Window::SORT_PREPARE)) {
            rc.windowNode = node;
            if (Screen* screen = node->screen()) {
                screen->prepare();
            }
        }
    }
    rc.window = nullptr;
    rc.windowNode = nullptr;
    wm->makeCurrent(savedId);

    rc.phase = RenderContext::PRE_RENDER;
    c->preRenderSignal.emit(scratch, dt);
    if (flushBeforeRender) {
        c->flush();
    }

    rc.phase = RenderContext::RENDER;
    bool renderedAny = false;
    std::vector<WindowNode*> kept;
    for (int i : ready) {
        Window* window = windows[size_t(i)];
        // The predicates are asked also when the window must render: they keep what they saw last.
        const bool forced = window->takeRedrawRequest();
        if (window->shouldSkip() && !forced) {
            continue;
        }
        makeCurrent(window);
        rc.window = window;
        kept.clear();
        for (WindowNode* node : window->getSortedWindowNodes(Window::SORT_RENDER)) {
            // The predicate has to stand first: with `forced` in front, short-circuiting would
            // leave it unasked on a forced redraw.
            if (!node->shouldSkip() || forced) {
                kept.push_back(node);
            }
        }
        filament::Renderer* renderer = window->renderer();
        if (kept.empty() || !renderer || !window->swapChain()) {
            // `takeRedrawRequest` has consumed the request, so it is put back for a later frame
            // when nothing could be drawn.
            if (forced) {
                window->requestRedraw();
            }
            continue;
        }
        if (!renderer->beginFrame(window->swapChain(), frameTimeNanos)) {
            // The GPU is behind and the renderer drops this picture. Its predicate has taken the change as drawn,
            // so without a request the window would keep showing an older picture until something else changes.
            window->requestRedraw();
            continue;
        }
        // Set only once `beginFrame` has returned true, since Filament allows `endFrame` only
        // after that.
        openRenderer = renderer;
        if (!renderedAny) {
            c->renderStartSignal.emit(scratch, dt);
        }
        window->renderSignal().emit(scratch, dt);
        for (WindowNode* node : kept) {
            rc.windowNode = node;
            if (Screen* screen = node->screen()) {
                screen->render();
            }
        }
        renderedAny = true;
        // Cleared first: if `endFrame` throws, `abandonFrame` must not call it again.
        openRenderer = nullptr;
        renderer->endFrame();
        window->markRendered();
    }
    rc.window = nullptr;
    rc.windowNode = nullptr;
    wm->makeCurrent(savedId);
    // Only a rendered frame hands the engine's command buffer to the driver: frames that every skip predicate
    // skipped still queue the work of their prepare phase, and enough of them overflow the buffer.
    if (!renderedAny) {
        c->flush();
        // Said too, so that a reader of the log can tell a loop with nothing to draw from a frame still under way.
        ++unchangedFrames;
        Logger::debug("Application::frame() -> unchanged frames : {}", unchangedFrames);
    } else {
        ++renderedFrames;
        Logger::debug("Application::frame() -> rendered frames : {}", renderedFrames);
    }

    rc.phase = RenderContext::POST_RENDER;
    c->postRenderSignal.emit(scratch, dt);

    rc.phase = RenderContext::END;
    wm->setInFrame(false);
    // Listeners here run outside the frame and still see the old `lastFrameTime` and `frameCount`.
    wm->endSignal().emit(scratch, dt);
    // `now` is the time this frame started, so the next delta includes the time spent in it.
    c->lastFrameTime = now;
    ++c->frameCount;
    rc.phase = RenderContext::NONE;
}

void Application::setResolution(int w, int h, bool fromDrawable) {
    if (w == width && h == height) {
        return;
    }
    width = w;
    height = h;
    resizeMarker = fromDrawable ? 8 : 0;
    resizeCompanion = 0;
}

void Application::setClearOptions(filament::math::float4 color, bool clear, bool discard) {
    // Stored before looking for a renderer, so the options survive when there is none yet.
    clearOptions = {color, clear, discard, true};
    filament::Renderer* renderer = context ? context->getRenderer() : nullptr;
    if (!renderer) {
        return;
    }
    filament::Renderer::ClearOptions options;
    options.clearColor = color;
    options.clear = clear;
    options.discard = discard;
    renderer->setClearOptions(options);
}

// Unlike the clear options, these values are not stored: without a renderer the call has no
// effect.
void Application::setDisplayInfo(float refreshRate, uint64_t presentationDeadlineNanos, uint64_t vsyncOffsetNanos) {
    filament::Renderer* renderer = context ? context->getRenderer() : nullptr;
    if (!renderer) {
        return;
    }
    filament::Renderer::DisplayInfo info;
    info.refreshRate = refreshRate;
    info.presentationDeadlineNanos = presentationDeadlineNanos;
    info.vsyncOffsetNanos = vsyncOffsetNanos;
    renderer->setDisplayInfo(info);
}

Screen* Application::screen(int index) const {
    if (!context || index < 0) {
        return nullptr;
    }
    // The lock covers the lookup alone and does not keep the returned screen alive.
    std::lock_guard<std::mutex> lock(context->screenListMutex);
    return size_t(index) < context->screens.size() ? context->screens[size_t(index)] : nullptr;
}

} // namespace Tulm
