#pragma once

#include <string>

namespace Tulm {

class Context;
class GestureHandler;
class Screen;

// The factory that `Application::setup` asks for what the engine configuration names: resource loaders, gesture
// recognizers, camera manipulators and post-processors. Each operation answers true when it knows the name and has
// acted, false (doing nothing) otherwise. A program hands setup a subclass to teach it more names.
class ApplicationConfigProvider {
public:
    virtual ~ApplicationConfigProvider() = default;

    // "KTX", "GLTF", "Image", "Assimp": one loader per class, registered for its extensions.
    virtual bool addResourceLoader(const std::string& name, Context* context);
    // "DRAG", "TAP", "LONG_PRESS", "TWO_FINGER_GESTURE".
    virtual bool addGestureRecognizer(const std::string& name, GestureHandler* handler);
    // "OrbitManipulatorY", "OrbitManipulatorZ", "OrbitManipulatorX": around the screen's Filament camera.
    virtual bool setCameraManipulator(const std::string& name, Screen* screen);
    // "Default": a `PostProcessor` with its own view, showing the screen's picture unchanged.
    virtual bool setPostProcessor(const std::string& name, Screen* screen);
};

} // namespace Tulm
