#pragma once

#include "Tulm/Core/ContextService.h"
#include "Tulm/Core/Signal.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstdint>
#include <memory>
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
class EventManager;
class Font;
class InputManager;
class LayoutTree;
class Node;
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
// The managers come from the libraries above the core, which install them (`install`); the context owns them and
// deletes them in a fixed order: the window manager first, then the live objects, then the node, resource, event
// and tween managers and the keeper of the registered fonts, then the engine. `ContextFactory` (in the runtime
// library) makes a context with all of them.
//
// Main thread, except that engine objects may register and unregister from any thread (`registryMutex`) and
// screens may touch the screen list under `screenListMutex`. Destroying is main thread only (see `destroy`).
class Context {
public:
    using Slot = ContextService::Slot;
    static constexpr Slot WINDOW_MANAGER_SLOT = ContextService::WINDOW_MANAGER_SLOT;
    static constexpr Slot NODE_MANAGER_SLOT = ContextService::NODE_MANAGER_SLOT;
    static constexpr Slot RESOURCE_MANAGER_SLOT = ContextService::RESOURCE_MANAGER_SLOT;
    static constexpr Slot EVENT_MANAGER_SLOT = ContextService::EVENT_MANAGER_SLOT;
    static constexpr Slot TWEEN_MANAGER_SLOT = ContextService::TWEEN_MANAGER_SLOT;
    static constexpr Slot FONT_REGISTRY_SLOT = ContextService::FONT_REGISTRY_SLOT;
    static constexpr Slot SLOT_COUNT = ContextService::SLOT_COUNT;

    // Filament's back-end numbering: 0 default, 1 OpenGL, 2 Vulkan, 3 Metal, 4 no-op.
    Context(void* nativeWindow, uint8_t backend);
    ~Context();

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Deletes the object when it is live; a null, unknown or already deleted pointer does nothing. Main thread
    // only: the live test and the delete are two steps, so two threads destroying the same object could both find
    // it live and delete it twice.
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
    // Tells every installed manager that `object` is going.
    void releaseTarget(Base* object);

    // Installs `service` (a manager naming its `contextSlot`) unless the slot holds one already; the result is the
    // slot's manager either way.
    template <typename T> T* install(std::unique_ptr<T> service) {
        T* typed = service.get();
        return static_cast<T*>(adopt(T::contextSlot, std::move(service), typed));
    }

    filament::Engine* getEngine() const { return engine; }
    uint8_t getBackend() const { return backend; }
    filament::View* getDefaultView() const { return defaultView; }
    utils::EntityManager* getEntityManager() const { return entityManager; }
    utils::NameComponentManager* getNameManager() const { return nameManager.get(); }
    filament::TransformManager* getTransformManager() const { return transformManager; }
    filament::RenderableManager* getRenderableManager() const { return renderableManager; }
    filament::LightManager* getLightManager() const { return lightManager; }

    NodeManager* getNodeManager() const { return static_cast<NodeManager*>(typed[NODE_MANAGER_SLOT]); }
    ResourceManager* getResourceManager() const { return static_cast<ResourceManager*>(typed[RESOURCE_MANAGER_SLOT]); }
    EventManager* getEventManager() const { return static_cast<EventManager*>(typed[EVENT_MANAGER_SLOT]); }
    TweenManager* getTweenManager() const { return static_cast<TweenManager*>(typed[TWEEN_MANAGER_SLOT]); }
    WindowManager* getWindowManager() const { return static_cast<WindowManager*>(typed[WINDOW_MANAGER_SLOT]); }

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
    // Set by the drawing library when it is installed: the global draw list (a `DrawList`) that every scene takes
    // in while it is active, and the maker of each scene's own draw list. Without them a scene shows its tree alone.
    Node* globalDrawList = nullptr;
    Node* (*createDrawList)(Context* context) = nullptr;

private:
    void* adopt(Slot slot, std::unique_ptr<ContextService> service, void* typedService);
    void release(Slot slot);
    void createDefaultResources();
    void registerBuiltInMaterials();

    void* nativeWindow = nullptr;
    uint8_t backend = 0;
    filament::Engine* engine = nullptr;
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;
    filament::View* defaultView = nullptr;
    utils::EntityManager* entityManager = nullptr;
    std::unique_ptr<utils::NameComponentManager> nameManager;
    filament::TransformManager* transformManager = nullptr;
    filament::RenderableManager* renderableManager = nullptr;
    filament::LightManager* lightManager = nullptr;
    InputManager* inputManager = nullptr;
    LayoutTree* layoutTree = nullptr;
    // The installed managers, and the same pointers as their own types for the typed accessors.
    std::unique_ptr<ContextService> services[SLOT_COUNT];
    void* typed[SLOT_COUNT] = {};

    tsl::robin_map<std::string, filament::Material*> materials;
    tsl::robin_map<std::string, Font*> fonts;
    tsl::robin_map<std::string, SharedData*> sharedData;

    tsl::robin_set<Base*> liveObjects;
    mutable std::mutex registryMutex;
};

} // namespace Tulm
