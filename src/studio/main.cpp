// The studio's entry point: opens the main window with its swap chain and renders until the window is closed.
#include "EmbeddedResources.h"
#include "Tulm/GraphicsEnvironment.h"
#include "Tulm/Logger.h"
#include "Tulm/Window/NativeWindow.h"

#include <SDL2/SDL.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <filament/Camera.h>
#include <utils/EntityManager.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int, char**) {
    using namespace filament;
    Tulm::prepareGraphicsEnvironment();
    if (!getenv("SDL_VIDEODRIVER")) {
        setenv("SDL_VIDEODRIVER", "x11", 0);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Tulm::Logger::fatal("Window::Window() -> SDL_Init failed : {}", SDL_GetError());
        std::fprintf(stderr, "velmora: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    int width = 1280, height = 800;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        width = mode.w;
        height = mode.h;
    }
    SDL_Window* window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        Tulm::Logger::fatal("Window::create() -> SDL_CreateWindow failed : {}", SDL_GetError());
        std::fprintf(stderr, "velmora: cannot open the main window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    Engine* engine = Engine::create(Engine::Backend::OPENGL);
    if (!engine) {
        std::fprintf(stderr, "velmora: cannot create the renderer\n");
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 1;
    }
    SwapChain* swapChain = engine->createSwapChain(TulmStudio_GetNativeWindow(window));
    Renderer* renderer = engine->createRenderer();
    Scene* scene = engine->createScene();
    View* view = engine->createView();
    utils::Entity cameraEntity = utils::EntityManager::get().create();
    Camera* camera = engine->createCamera(cameraEntity);
    view->setScene(scene);
    view->setCamera(camera);
    view->setPostProcessingEnabled(false);
    renderer->setClearOptions({.clearColor = {0.11f, 0.12f, 0.14f, 1.0f}, .clear = true});

    bool quit = false;
    const auto period = std::chrono::microseconds(1000000 / 60);
    while (!quit) {
        const auto start = std::chrono::steady_clock::now();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                quit = true;
            }
        }
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        if (w <= 0 || h <= 0) {
            SDL_GetWindowSize(window, &w, &h);
        }
        view->setViewport({0, 0, uint32_t(w), uint32_t(h)});
        if (renderer->beginFrame(swapChain)) {
            renderer->render(view);
            renderer->endFrame();
        }
        std::this_thread::sleep_until(start + period);
    }

    engine->flushAndWait();
    engine->destroy(view);
    engine->destroy(scene);
    engine->destroyCameraComponent(cameraEntity);
    utils::EntityManager::get().destroy(cameraEntity);
    engine->destroy(renderer);
    engine->destroy(swapChain);
    engine->flushAndWait();
    Engine::destroy(&engine);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
