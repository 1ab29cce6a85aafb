#pragma once

#include "Tulm/Core/Signal.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace filament {
class Engine;
class SwapChain;
class Renderer;
class View;
class Scene;
class Camera;
class TransformManager;
class RenderableManager;
class LightManager;
class Texture;
class IndexBuffer;
class ColorGrading;
class IndirectLight;
class Material;
} // namespace filament

namespace utils {
class EntityManager;
class NameComponentManager;
} // namespace utils

namespace Tulm {

class Application;
class Base;
class DrawList;
class EventManager;
class Font;
class InputManager;
class LayoutTree;
class NodeManager;
class ResourceManager;
class Screen;
class SharedData;
class TweenManager;
class WindowManager;

// The engine instance: it owns the Filament engine, the engine's own managers (nodes, resources, events, tweens),
// the window manager, the five frame signals, the frame clock, the list of root screens, the name registries for
// materials, fonts and shared data, a set of default GPU resources, and the set of live engine objects. Because
// every engine object is in that set, `destroy` is safe to repeat, and the context deletes whatever is left when
// it goes.
//
// Main thread, except that engine objects may register and unregister from any thread (`registryMutex`) and
// screens may touch the screen list under `screenListMutex`.
class Context {
public:
    // Filament's back-end numbering: 0 default, 1 OpenGL, 2 Vulkan, 3 Metal, 4 no-op.
    Context(void* nativeWindow, uint8_t backend);
    ~Context();

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Deletes the object when it is live; a null, unknown or already deleted pointer does nothing.
    void destroy(Base* object);
    // For owners that know the object is alive.
    void destroyUnchecked(Base* object);
    // Waits until the engine has run every command queued so far (a window's swap chain may then go).
    int flush();

    std::string dumpRegistry(bool listObjects, int indent) const;
    bool isLive(const Base* object) const;
    size_t liveCount() const;

    // Called by `Base` only.
    void registerObject(Base* object);
    void unregisterObject(Base* object);

    filament::Engine* getEngine() const { return engine; }
    uint8_t getBackend() const { return backend; }
    filament::View* getDefaultView() const { return defaultView; }
    utils::EntityManager* getEntityManager() const { return entityManager; }
    utils::NameComponentManager* getNameManager() const { return nameManager; }
    filament::TransformManager* getTransformManager() const { return transformManager; }
    filament::RenderableManager* getRenderableManager() const { return renderableManager; }
    filament::LightManager* getLightManager() const { return lightManager; }

    NodeManager* getNodeManager() const { return nodeManager; }
    ResourceManager* getResourceManager() const { return resourceManager; }
    EventManager* getEventManager() const { return eventManager; }
    TweenManager* getTweenManager() const { return tweenManager; }
    WindowManager* getWindowManager() const { return windowManager; }

    // The current window's objects, filled by the window manager whenever it makes a window current.
    void* getNativeWindow() const { return nativeWindow; }
    filament::SwapChain* getSwapChain() const { return swapChain; }
    filament::Renderer* getRenderer() const { return renderer; }
    InputManager* getInputManager() const { return inputManager; }
    LayoutTree* getLayoutTree() const { return layoutTree; }
    void setCurrentWindowSlots(void* native, filament::SwapChain* chain, filament::Renderer* r, InputManager* input,
                               LayoutTree* layout);

    Signal layoutSignal;
    Signal postInputSignal;
    Signal preRenderSignal;
    Signal renderStartSignal;
    Signal postRenderSignal;

    // The application that runs this context's frames, when one does.
    Application* application = nullptr;

    int64_t lastFrameTime = 0;
    uint64_t frameCount = 0;
    float deltaTime = 0.0f;
    float elapsedTime = 0.0f;

    // Root screens in creation order; a destroyed screen leaves a null entry so the other indexes stay valid.
    std::vector<Screen*> screens;
    std::mutex screenListMutex;

    // Material names begin with "::". Look up; when absent, build from the package and insert.
    filament::Material* findMaterial(const std::string& name) const;
    void registerMaterial(const std::string& name, filament::Material* material);
    tsl::robin_map<std::string, Font*>& getFonts() { return fonts; }
    tsl::robin_map<std::string, SharedData*>& getSharedData() { return sharedData; }

    filament::Texture* whiteTexture = nullptr;
    filament::Texture* blackTexture = nullptr;
    filament::Texture* normalTexture = nullptr;
    filament::Texture* whiteCubemap = nullptr;
    filament::IndexBuffer* quadIndexBuffer = nullptr;
    filament::ColorGrading* defaultColorGrading = nullptr;
    filament::IndirectLight* defaultIndirectLight = nullptr;
    DrawList* globalDrawList = nullptr;

private:
    void createDefaultResources();
    void registerBuiltInMaterials();

    void* nativeWindow = nullptr;
    uint8_t backend = 0;
    filament::Engine* engine = nullptr;
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;
    filament::View* defaultView = nullptr;
    utils::EntityManager* entityManager = nullptr;
    utils::NameComponentManager* nameManager = nullptr;
    filament::TransformManager* transformManager = nullptr;
    filament::RenderableManager* renderableManager = nullptr;
    filament::LightManager* lightManager = nullptr;
    NodeManager* nodeManager = nullptr;
    ResourceManager* resourceManager = nullptr;
    InputManager* inputManager = nullptr;
    EventManager* eventManager = nullptr;
    TweenManager* tweenManager = nullptr;
    LayoutTree* layoutTree = nullptr;
    WindowManager* windowManager = nullptr;

    tsl::robin_map<std::string, filament::Material*> materials;
    tsl::robin_map<std::string, Font*> fonts;
    tsl::robin_map<std::string, SharedData*> sharedData;

    tsl::robin_set<Base*> liveObjects;
    mutable std::mutex registryMutex;
};

} // namespace Tulm
