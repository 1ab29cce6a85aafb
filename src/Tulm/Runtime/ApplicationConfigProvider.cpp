/*
 * Matches names, by exact and case-sensitive comparison, to the concrete classes the engine can
 * build. Each operation rejects a null target, compares the name, hands the new object to the
 * context's resource manager, the gesture handler or the screen, and reports whether the name
 * matched. Nothing is kept here, so one provider can serve several screens. A true result means
 * the name is known, not that something was added: asking for the same loader twice answers true
 * both times.
 */
#include "Tulm/Runtime/ApplicationConfigProvider.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/DragRecognizer.h"
#include "Tulm/Input/GestureHandler.h"
#include "Tulm/Input/LongPressRecognizer.h"
#include "Tulm/Input/TapRecognizer.h"
#include "Tulm/Input/TwoFingerGestureRecognizer.h"
#include "Tulm/Resource/LoaderAssimp.h"
#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/LoaderImage.h"
#include "Tulm/Resource/LoaderKTX.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/OrbitManipulator.h"
#include "Tulm/Scene/PostProcessor.h"
#include "Tulm/Scene/Screen.h"

#include <memory>
#include <typeindex>

namespace Tulm {

namespace {

// One loader per class: a second request for the same class keeps the first.
template <typename L>
void registerLoader(Context* context, const std::vector<std::string>& extensions) {
    ResourceManager* manager = context->getResourceManager();
    // The test runs before `make_unique`, so a repeated request constructs nothing and the
    // extensions given first stay in force.
    if (manager->findLoader(std::type_index(typeid(L)))) {
        return;
    }
    // Ownership moves to the manager with the `unique_ptr`; no pointer to the loader is kept here.
    manager->addLoader(std::make_unique<L>(context), extensions);
}

template <typename M>
void install(Screen* screen) {
    screen->setCameraManipulator(new M(screen->getFilamentCamera()));
}

} // namespace

bool ApplicationConfigProvider::addResourceLoader(const std::string& name, Context* context) {
    if (!context) {
        return false;
    }
    if (name == "KTX") {
        registerLoader<LoaderKTX>(context, {"ktx"});
    } else if (name == "GLTF") {
        registerLoader<LoaderGLTF>(context, {"gltf", "glb"});
    } else if (name == "Image") {
        registerLoader<LoaderImage>(context, {"jpg", "jpeg", "png"});
    } else if (name == "Assimp") {
        registerLoader<LoaderAssimp>(context, {"obj", "dae", "fbx", "3ds", "dxf"});
    } else {
        return false;
    }
    return true;
}

// Unlike loaders, recognizers are not checked for duplicates here: naming "TAP" twice calls `add`
// twice.
bool ApplicationConfigProvider::addGestureRecognizer(const std::string& name, GestureHandler* handler) {
    if (!handler) {
        return false;
    }
    if (name == "DRAG") {
        handler->add<DragRecognizer>();
    } else if (name == "TAP") {
        handler->add<TapRecognizer>(64.0f, 0.1f, 1.0f);
    } else if (name == "LONG_PRESS") {
        handler->add<LongPressRecognizer>(8.0f, 1.0f);
    } else if (name == "TWO_FINGER_GESTURE") {
        handler->add<TwoFingerGestureRecognizer>(uint16_t(2), 0.5235988f);
    } else {
        return false;
    }
    return true;
}

// An unknown name leaves the screen's present manipulator in place, because `install` is reached
// only after a match.
bool ApplicationConfigProvider::setCameraManipulator(const std::string& name, Screen* screen) {
    if (!screen) {
        return false;
    }
    if (name == "OrbitManipulatorY") {
        install<OrbitManipulatorY>(screen);
    } else if (name == "OrbitManipulatorZ") {
        install<OrbitManipulatorZ>(screen);
    } else if (name == "OrbitManipulatorX") {
        install<OrbitManipulatorX>(screen);
    } else {
        return false;
    }
    return true;
}

bool ApplicationConfigProvider::setPostProcessor(const std::string& name, Screen* screen) {
    // Any name but "Default", the empty string included, returns before the screen's current
    // post-processor is touched.
    if (!screen || name != "Default") {
        return false;
    }
    // The screen deletes the one it had.
    screen->setPostProcessor(new PostProcessor(screen->getContext(), true));
    return true;
}

} // namespace Tulm
