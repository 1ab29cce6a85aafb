/*
 * Builds a Filament view with its own camera and scene, and enters the screen in its share group.
 * A root also goes into the context's list; both lists are extended under the context's
 * screenListMutex. Preparing the root reaches the whole group, while preparing another member
 * touches only itself.
 */
#include "Tulm/Screen.h"

#include "Tulm/Camera.h"
#include "Tulm/Context.h"
#include "Tulm/Node.h"
#include "Tulm/Scene.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <utils/EntityManager.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace Tulm {

using namespace filament::math;

Screen::Screen(Context* context, Screen* shareWith) : Base(context, SCREEN) {
    flags |= INPUT_ENABLED;
    shareRoot = shareWith ? shareWith : this;
    scene = new Scene(context, shareWith ? shareWith->getScene()->getRoot() : nullptr);
    camera = new Camera(context);
    filament::Engine* engine = context->getEngine();
    view = engine->createView();
    view->setShadowingEnabled(false);
    view->setDithering(filament::View::Dithering::NONE);
    view->setAntiAliasing(filament::View::AntiAliasing::NONE);
    view->setBlendMode(filament::View::BlendMode::TRANSLUCENT);
    if (context->defaultColorGrading) {
        view->setColorGrading(context->defaultColorGrading);
    }
    view->setScene(scene->getScene());
    view->setCamera(camera->getCamera());

    std::lock_guard<std::mutex> lock(context->screenListMutex);
    if (shareWith) {
        contextIndex = shareWith->contextIndex;
        // The size is read before the push, so it equals the new slot: the first shared screen
        // gets 1, after the root at 0.
        groupIndex = static_cast<int32_t>(shareRoot->groupScreens.size());
        shareRoot->groupScreens.push_back(this);
    } else {
        groupScreens.push_back(this);
        groupIndex = 0;
        contextIndex = static_cast<int32_t>(context->screens.size());
        context->screens.push_back(this);
    }
}

Screen::~Screen() {
    filament::Engine* engine = context->getEngine();
    // The entity is read first because the camera component it comes from is destroyed below,
    // before the entity itself.
    const utils::Entity cameraEntity = camera->getCamera()->getEntity();
    engine->destroy(view);
    engine->destroyCameraComponent(cameraEntity);
    context->getEntityManager()->destroy(cameraEntity);
    delete scene;
    delete camera;
    if (shareRoot == this) {
        std::lock_guard<std::mutex> lock(context->screenListMutex);
        // The slot is nulled, not erased, so the contextIndex of later roots stays valid; readers
        // of the list must expect null entries.
        if (contextIndex >= 0 && static_cast<size_t>(contextIndex) < context->screens.size()) {
            context->screens[contextIndex] = nullptr;
        }
    }
}

Screen* Screen::createShared() {
    // Passing the root, not this, puts a screen made from a sub screen into the same group list.
    return new Screen(context, shareRoot);
}

Screen* Screen::getSubScreen(size_t index) const {
    return shareRoot->groupScreens.at(index);
}

void Screen::setViewport(float x, float y, float w, float h) {
    view->setViewport(filament::Viewport(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)),
                                         static_cast<uint32_t>(std::lround(w)), static_cast<uint32_t>(std::lround(h))));
}

float4 Screen::viewport() const {
    const filament::Viewport& v = view->getViewport();
    return {float(v.left), float(v.bottom), float(v.width), float(v.height)};
}

mat4f Screen::viewportMatrix() const {
    const float4 v = viewport();
    mat4f m;
    m[0][0] = v.z / 2;
    m[1][1] = v.w / 2;
    m[2][2] = -1.0f;
    // For a viewport of (100, 50, 800, 600), x is scaled by 400 and shifted by 500, so -1 maps to
    // 100 and 1 to 900.
    m[3][0] = v.x + v.z / 2;
    m[3][1] = v.y + v.w / 2;
    return m;
}

mat4f Screen::inverseViewportMatrix() const {
    const float4 v = viewport();
    mat4f m;
    m[0][0] = 2 / v.z;
    m[1][1] = 2 / v.w;
    m[2][2] = -1.0f;
    // Needs a nonzero width and height. With left 100 and width 800 the shift is -1.25, so pixel
    // 100 gives 0.25 - 1.25 = -1.
    m[3][0] = -2 * v.x / v.z - 1;
    m[3][1] = -2 * v.y / v.w - 1;
    return m;
}

void Screen::prepare() {
    if (isActive()) {
        changeSignature = scene->prepare(this);
    } else {
        changeSignature = 0;
    }
    if (shareRoot == this) {
        // Starts at 1 because slot 0 is the root itself. The others are prepared even when the
        // root is inactive.
        for (size_t i = 1; i < groupScreens.size(); ++i) {
            groupScreens[i]->prepare();
        }
    }
}

} // namespace Tulm
