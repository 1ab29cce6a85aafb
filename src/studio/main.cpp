// The studio's entry point: builds the editor in one fixed order, runs the main window's loop, and ends with its
// result once the close callback has saved the layout and the preferences and disposed of the project.
#include "studio/core/StudioWindow.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/windows/DataTableView.h"
#include "studio/shell/EditorFrame.h"
#include "studio/shell/EditorWindows.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/windows/HierarchyView.h"
#include "studio/shell/Initialization.h"
#include "studio/windows/MessageBoard.h"
#include "studio/shell/MultiViewCameraSync.h"
#include "studio/shell/ProgramRegistrations.h"
#include "studio/panels/PropertyPanelDispatch.h"
#include "studio/shell/ScreenLayouts.h"
#include "studio/shell/Shortcuts.h"
#include "studio/shell/StartupRules.h"
#include "studio/panels/ToolPanels.h"
#include "studio/interchange/RecoveryFile.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/tiles/TilemapSync.h"
#include "studio/windows/ViewAsset.h"
#include "studio/windows/ViewMessageBoard.h"
#include "studio/windows/ViewMessageBoardLogger.h"
#include "studio/document/Project.h"
#include "studio/files/PlatformServices.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/GraphicsEnvironment.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Runtime/ApplicationConfig.h"
#include "Tulm/Runtime/HeapThresholds.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The registries and the GlobalContext are filled while the program loads, before the entry point.
const bool registeredAtLoad = (Tulm::Studio::RegisterAtProgramLoad(), true);

constexpr const char* kLayoutFile = "velmora-1.6.4.ini";
constexpr const char* kPreferenceFile = "velmora-1.6.4.preference";

// Says why the program cannot start, in a box when SDL can show one and on standard error otherwise; the log has
// the details already.
int failStartup(const char* what) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Velmora", what, nullptr) != 0) {
        std::fprintf(stderr, "velmora: %s\n", what);
    }
    return 1;
}

// Both window nodes keep their screens' viewports as the layouts set them.
void keepViewports(Tulm::WindowNode*) {}

Tulm::WindowNode* addWindowNode(Tulm::WindowManager* manager, Tulm::Window* window, Tulm::Screen* screen,
                                int32_t order) {
    Tulm::WindowNode* node = manager->findWindowNode(manager->createWindowNode(window, screen));
    if (node) {
        node->registerResize(&keepViewports);
        node->setRenderOrder(order);
    }
    return node;
}

// Saves the layout and the preferences first: disposing of the project must not lose them.
void onClose(Tulm::Studio::Window* window) {
    Tulm::Studio::GlobalContext* global = Tulm::Studio::GlobalContext::Instance();
    // Only a quit the user confirmed sets `quit`; a window destroyed from outside or a signal cannot ask, so the
    // work is kept for the next start to offer.
    if (window && !window->quit && global->project && Tulm::Studio::IntegrationUI::UnsavedWork::HasChanges()) {
        const std::string name = global->project->filePath.empty() ? "New Project" : global->project->filePath;
        if (Tulm::Studio::IntegrationUI::RecoveryFile::write(*global->project, std::time(nullptr))) {
            Tulm::Logger::warn("Studio::Window::run() -> the program ends without asking, unsaved work kept for "
                               "recovery : {}",
                               name);
        } else {
            Tulm::Logger::warn("Studio::Window::run() -> the program ends without asking, unsaved changes are lost : {}",
                               name);
        }
    }
    global->SaveINI();
    global->SavePreference();
    if (global->project) {
        Tulm::Studio::IntegrationUI::Project::dispose(global->project);
        global->project = nullptr;
    }
}

// Everything between the engine and the first frame, in its fixed order.
void buildEditor(Tulm::Studio::Window& window, int width, int drawableWidth, int drawableHeight) {
    using namespace Tulm::Studio;
    GlobalContext& global = *GlobalContext::Instance();
    Tulm::Context* context = window.application->context;

    Tulm::ApplicationConfig config;
    Tulm::ApplicationConfig::parse(Tulm::ApplicationConfig::builtIn(), config);
    window.application->setup(config, static_cast<uint32_t>(drawableWidth), static_cast<uint32_t>(drawableHeight));

    Tulm::Screen* mainScreen = window.application->screen(0);
    // The landing shows Latin text only: the CJK faces, most of the atlas's build, follow from a worker thread.
    Tulm::UI::InstanceUI::deferLargeFaces(true);
    auto* uiScreen = new Tulm::UI::ScreenUI(context);

    global.window = &window;
    global.application = window.application;
    global.context = context;
    global.mainScreen = mainScreen;
    global.uiScreen = uiScreen;
    global.mainScene = mainScreen ? mainScreen->getScene() : nullptr;
    global.leftMaxWidth = 360.0f;
    global.rightMaxWidth = 360.0f;
    global.downMaxHeight = 240.0f;

    uiScreen->makeCurrent();
    // Before the layout file is read: the state-machine editor keeps its pane split there.
    Tulm::VisualFSM::EditorWindow::installSettingsHandler();
    const char* settings = TulmStudio_GetTemporaryDirectory();
    global.LoadINI(kLayoutFile, settings ? settings : "");
    global.LoadPreference(kPreferenceFile, settings ? settings : "");
    global.SetFlag("layer.lock");

    InitializeMultiViewScreen(global);
    IntegrationUI::InitializeScreenLayouts(global);
    IntegrationUI::InitializeShortcuts();
    if (Tulm::InputManager* input = context->getInputManager()) {
        input->sort();
    }
    InitializeGizmos(global);
    InitializeEventListeners(global);
    InitializeInteractionHandlers(global);
    InitializePlan(global);
    InitializeGlobalDrawList(global);
    InitializeTilemap(global);
    InitializeItemNodeMakers();
    InitializeEntityShortageNotice(global);
    IntegrationUI::CreateDefaultProject();
    InitializeScreenUI(global, width, drawableWidth, drawableHeight, global.uiScale);
    IntegrationUI::InitializeComponents();
    IntegrationUI::SetEditorWindowView(IntegrationUI::EditorWindowId::Hierarchy,
                                       [](const char*) { IntegrationUI::RenderHierarchyWindow(); });
    IntegrationUI::SetEditorWindowView(IntegrationUI::EditorWindowId::Message,
                                       [](const char*) { IntegrationUI::ViewMessageBoard::render(); });
    IntegrationUI::SetEditorWindowView(IntegrationUI::EditorWindowId::Asset,
                                       [](const char*) { IntegrationUI::RenderAssetWindow(); });
    IntegrationUI::SetEditorWindowView(IntegrationUI::EditorWindowId::Editable,
                                       [](const char*) { IntegrationUI::RenderInspector(); });
    IntegrationUI::SetEditorWindowView(IntegrationUI::EditorWindowId::Table,
                                       [](const char*) { IntegrationUI::RenderTableWindow(); });
    IntegrationUI::InstallToolPanels();
    // The four views follow the one moved last, once a frame after input.
    context->postInputSignal.connect(
        Tulm::Runnable::create([] { IntegrationUI::MultiViewCameraSync::instance().update(); }));
    // File dialogs come and answer between frames; the frames go on while one is open.
    context->postRenderSignal.connect(Tulm::Runnable::create([] { IntegrationUI::RunPendingFileDialog(); }));

    Tulm::WindowManager* manager = context->getWindowManager();
    // The scene under the user interface: a window draws its nodes in descending order.
    if (Tulm::WindowNode* node = addWindowNode(manager, window.engineWindow, mainScreen, 1000)) {
        // Filament clears the window to the clear colour only before an opaque view: a translucent one is blended
        // over what the window holds (black at first). The bottom screen is opaque, the ones over it translucent.
        if (Tulm::Screen* screen = node->screen()) {
            screen->setTranslucent(false);
        }
    }
    addWindowNode(manager, window.engineWindow, uiScreen, 0);

    ExpansionRegistry::instance().initializeAll();
    EditorFrame::Install(global);
}

} // namespace

int main(int, char**) {
    Tulm::fixHeapThresholds();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Tulm::prepareGraphicsEnvironment();
    if (!getenv("SDL_VIDEODRIVER")) {
        setenv("SDL_VIDEODRIVER", "x11", 0);
    }
    // VELMORA_LOG_LEVEL=0 to 4 sets the lowest level written to standard output (a release build starts at 2, INFO):
    // the session scripts read DEBUG lines of the build users run.
    if (const char* level = getenv("VELMORA_LOG_LEVEL"); level && level[0] >= '0' && level[0] <= '4' && !level[1]) {
        Tulm::Logger::setLevel(level[0] - '0');
    }
    Tulm::Logger::info("integration-ui -> path : {{\n  executable : {},\n  document : {},\n  cache : {},\n  "
                       "temporary : {}\n}}",
                       TulmStudio_GetExecutableDirectory(), TulmStudio_GetDocumentDirectory(),
                       TulmStudio_GetCacheDirectory(), TulmStudio_GetTemporaryDirectory());
    // The message window shows the process's board.
    Tulm::Studio::IntegrationUI::MessageBoard& board = Tulm::Studio::IntegrationUI::MessageBoard::instance();
    Tulm::Logger::install(new Tulm::Studio::IntegrationUI::ViewMessageBoardLogger(&board, true, Tulm::Logger::INFO));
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
            window.closeCallback = &onClose;
            window.closeRequestCallback = [](Tulm::Studio::Window*) {
                Tulm::Studio::IntegrationUI::UnsavedWork::Guard("Quit", Tulm::Studio::IntegrationUI::FileAction::Quit);
            };
            Tulm::Logger::info("integration-ui -> metric.display : ({}, {}), metric.window : ({}, {}), "
                               "metric.drawable : ({}, {})",
                               displayWidth, displayHeight, width, height, drawableWidth, drawableHeight);
            if (Tulm::ResourceManager* resources = window.application->context->getResourceManager()) {
                resources->setSearchPaths(Tulm::ResourceManager::programSearchPaths());
            }
            buildEditor(window, width, drawableWidth, drawableHeight);
            status = window.run();
        }
    }
    SDL_Quit();
    return status;
}
