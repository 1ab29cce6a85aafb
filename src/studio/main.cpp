// The studio's entry point: opens the main window and runs its loop until the editor or the window system quits.
#include "StudioWindow.h"
#include "studio/GlobalContext.h"
#include "studio/ProgramRegistrations.h"
#include "studio/StartupRules.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/GraphicsEnvironment.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The registries and the GlobalContext are filled while the program loads, before the entry point.
const bool registeredAtLoad = (Tulm::Studio::RegisterAtProgramLoad(), true);

// Says why the program cannot start, in a box when SDL can show one and on standard error otherwise; the log has
// the details already.
int failStartup(const char* what) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Velmora", what, nullptr) != 0) {
        std::fprintf(stderr, "velmora: %s\n", what);
    }
    return 1;
}

} // namespace

int main(int, char**) {
    Tulm::prepareGraphicsEnvironment();
    if (!getenv("SDL_VIDEODRIVER")) {
        setenv("SDL_VIDEODRIVER", "x11", 0);
    }
    int status = 0;
    {
        Tulm::Studio::Window window;
        if (!Tulm::Studio::Window::initializeSDL()) {
            return failStartup("SDL could not be started");
        }
        int width = 1280, height = 800;
        int displayWidth = 0, displayHeight = 0;
        if (window.requestDisplayResolution(width, height)) {
            displayWidth = width;
            displayHeight = height;
        } else {
            width = 1280;
            height = 800;
        }
        if (!window.initialize(width, height, Tulm::Studio::WindowSettings{"Velmora", 1, 1})) {
            window.shutdown();
            status = failStartup("the main window could not be opened");
        } else {
            window.fps = 60.0f;
            int drawableWidth = 0, drawableHeight = 0;
            window.getDrawableSize(drawableWidth, drawableHeight);
            Tulm::Studio::GlobalContext::Instance()->uiScale =
                Tulm::Studio::ComputeUIScale(static_cast<float>(width), static_cast<float>(drawableWidth));
            Tulm::Logger::info("integration-ui -> metric.display : ({}, {}), metric.window : ({}, {}), "
                               "metric.drawable : ({}, {})",
                               displayWidth, displayHeight, width, height, drawableWidth, drawableHeight);
            if (Tulm::ResourceManager* resources = window.application->context->getResourceManager()) {
                resources->setSearchPaths(Tulm::ResourceManager::programSearchPaths());
            }
            window.engineWindow->setClearOptions(0.11f, 0.12f, 0.14f, 1.0f, true, false);
            // The scene screen's node: drawn first, under the user interface (order 0).
            Tulm::WindowManager* manager = window.application->context->getWindowManager();
            if (Tulm::WindowNode* node =
                    manager->findWindowNode(manager->createWindowNode(window.engineWindow, nullptr))) {
                node->setRenderOrder(1000);
                // Filament clears the window to the clear colour only before an opaque view: a translucent one
                // is blended over what the window holds (black at first). The bottom screen is opaque, the
                // screens drawn over it stay translucent.
                if (Tulm::Screen* screen = node->screen()) {
                    screen->setTranslucent(false);
                }
            }
            status = window.run();
        }
    }
    SDL_Quit();
    return status;
}
