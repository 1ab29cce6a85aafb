// The editor UI callback and the redraw predicate it goes with.
#include "studio/shell/EditorFrame.h"

#include "studio/account/AuthSession.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/shell/ContextMenus.h"
#include "studio/core/DockLayout.h"
#include "studio/shell/EditorWindows.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/LandingForm.h"
#include "studio/shell/RedrawPredicate.h"
#include "studio/shell/ScreenLayouts.h"
#include "studio/core/ShortcutManager.h"
#include "studio/shell/Shortcuts.h"
#include "studio/core/StudioWindow.h"
#include "studio/interchange/PopupRecoverWork.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/shell/UpdateForm.h"
#include "studio/account/VersionChecker.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Item.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Gizmo.h"
#include "Tulm/UI/InstanceUI.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/UI/Toasts.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"

#include <chrono>

namespace Tulm::Studio::EditorFrame {

namespace {

constexpr int kViews = 4;
// The screen layout mode of the sign-in landing.
constexpr int32_t LandingLayoutMode = -1;

} // namespace

void AttachGizmos(GlobalContext& global) {
    Node* node = nullptr;
    if (global.interactionMode == 0 && global.project) {
        IntegrationUI::Identifiable* first = global.project->selection().first();
        IntegrationUI::Locatable* locatable = first ? first->asLocatable() : nullptr;
        IntegrationUI::Item* item = first ? first->asItem() : nullptr;
        if (locatable && locatable->isGizmoTarget() && item) {
            node = item->getNode();
        }
    }
    for (int i = 0; i < kViews; ++i) {
        Gizmo* gizmo = global.GetGizmo(i);
        // A gizmo held in a drag keeps its target until the drag ends.
        if (gizmo && !gizmo->isDragging() && gizmo->getTarget() != static_cast<void*>(node)) {
            gizmo->attach(node);
        }
    }
}

bool Run(GlobalContext& global, bool inFrame) {
    if (global.preference) {
        global.ApplyPreference();
    }
    const bool versionAllowed = VersionChecker::IsValid();
    bool signedIn = false;
    if (inFrame) {
        if (!versionAllowed) {
            static UpdateForm updateForm(VersionChecker::instance());
            updateForm.render(global);
        } else if (!AuthSession::instance().keepAlive()) {
            static LandingForm landingForm;
            landingForm.render(global, AuthSession::instance());
        } else {
            signedIn = true;
        }
        // Confirm boxes and toasts, whatever the gate says.
        IntegrationUI::RenderFrameOverlays();
    } else {
        signedIn = versionAllowed && AuthSession::instance().keepAlive();
    }
    if (!versionAllowed || !signedIn) {
        return false;
    }
    // The work a program ended from outside kept, offered once the editor shows every face: the frames that take in
    // the whole atlas are slow enough to hide the toast of a kept file that is refused.
    if (UI::InstanceUI::hasAllFaces()) {
        IntegrationUI::OfferRecovery();
    }
    // The editor shows every face: a worker still building the whole atlas is waited for, and the next frame takes
    // it in.
    if (!UI::InstanceUI::hasAllFaces()) {
        UI::InstanceUI::waitForAllFaces();
    }

    IntegrationUI::CommandContext::Instance().manager.flush();
    ShortcutManager::beginFrame();
    ExpansionRegistry::instance().update();
    if (global.project) {
        global.project->selection().Update();
    }
    if (inFrame) {
        global.Render();
        IntegrationUI::RenderEditorWindows();
        IntegrationUI::ContextMenus::render();
        if (global.dockLayout && global.screenLayouts) {
            float area[4];
            global.dockLayout->screenArea(area);
            IntegrationUI::SetScreenArea(global, area);
        }
    }
    IntegrationUI::UpdateShortcuts(true);
    AttachGizmos(global);
    if (global.project) {
        global.project->update();
    }
    IntegrationUI::UnsavedWork::Settle();
    return true;
}

void Callback(UI::ScreenUI* screen, void*) {
    const bool inFrame = screen && screen->isWithinFrame();
    Run(*GlobalContext::Instance(), inFrame);
    if (inFrame) {
        // Last: the action that asked for a dialog in this frame has it covered in the same picture.
        IntegrationUI::RenderFileDialogCover();
    }
}

void Install(GlobalContext& global) {
    if (global.uiScreen) {
        global.uiScreen->renderCallback = &Callback;
        global.uiScreen->renderCallbackUserData = nullptr;
    }
    Window* window = global.window;
    if (window && window->engineWindow) {
        static RedrawPredicate predicate;
        window->engineWindow->registerSkip([&global, window](Tulm::Window* engineWindow) {
            const float frameTime = global.context ? global.context->deltaTime : 0.0f;
            // The landing's background changes in every picture, and the loop sleeps between them.
            // The landing starts awake: its first pictures are the start's, drawn as soon as they are ready.
            static const auto firstCheck = std::chrono::steady_clock::now();
            const std::chrono::duration<double> running = std::chrono::steady_clock::now() - firstCheck;
            const WindowManager* manager = global.context ? global.context->getWindowManager() : nullptr;
            const bool awake =
                running.count() < LandingAwake || (manager && manager->secondsSinceInput() < LandingAwake);
            predicate.setRateLimit(global.GetInt("screen.layout.mode", 0) != LandingLayoutMode ? 60.0f
                                   : awake                                                   ? LandingRate
                                                                                             : LandingIdleRate);
            constexpr uint32_t lostPixels =
                Tulm::Window::EXPOSED_THIS_FRAME | Tulm::Window::SHOWN_THIS_FRAME | Tulm::Window::RESIZED_THIS_FRAME;
            return predicate.shouldSkip(frameTime, EditorSignature(global), (window->flags & Window::SHOWN) != 0,
                                        (engineWindow->flags() & lostPixels) != 0);
        });
        window->idleRate = [window] { return (window->flags & Window::SHOWN) ? predicate.rate() : 5.0f; };
    }
}

} // namespace Tulm::Studio::EditorFrame
