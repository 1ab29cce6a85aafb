/*
 * Ties key chords to editor actions and lets them fire once per frame. Registration wraps a
 * function without parameters into the callback form the shortcut manager takes; a chord that
 * needs a number gets it from a small factory that stores the number in the closure. State such as
 * the current stage or a lock is read when the key is pressed, not when the chord is registered,
 * so the closures stay valid while projects come and go.
 */
#include "studio/shell/Shortcuts.h"

#include "studio/interchange/AssetImport.h"
#include "studio/editing/EditAction.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/core/ShortcutManager.h"
#include "studio/editing/StageViewAction.h"
#include "studio/editing/StreetViewAction.h"
#include "studio/editing/ToolAction.h"
#include "studio/editing/ToolRules.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/editing/ViewAction.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include <functional>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Null without a project. The callers ask again on each press, because the project pointer may
// have changed since start-up.
Stage* currentStage() {
    Project* project = GlobalContext::Instance()->project;
    return project ? project->selection().currentStage() : nullptr;
}

} // namespace

void InitializeShortcuts() {
    ShortcutManager& manager = ShortcutManager::main();
    // The closures below copy this pointer, so the context has to live as long as the shortcuts
    // can fire.
    GlobalContext* context = GlobalContext::Instance();
    // Drops the shortcut argument the manager passes and fires on press. The stored closure owns
    // the action; the reference to the manager is used only during registration.
    auto add = [&manager](const char* chord, std::function<void()> action) {
        manager.registerShortcut(
            chord, [action = std::move(action)](const ShortcutTuple&) { action(); }, ShortcutManager::PRESSED);
    };
    // These helpers return closures: layout(5) yields a function that calls SetLayoutMode(5)
    // later. They capture by value, since the stored functions outlive this one.
    auto layout = [context](int32_t mode) { return [context, mode] { context->SetLayoutMode(mode); }; };
    auto layerGroup = [context](int group) { return [context, group] { context->ToggleLayerGroup(group); }; };
    auto gizmoMode = [context](int32_t mode) { return [context, mode] { context->SetGizmoMode(mode); }; };
    auto toggleTool = [](int32_t tool) { return [tool] { ToggleTool(tool); }; };

    // New, Open and Quit would throw a changed project away: they ask first.
    add("MOD+N", [] { UnsavedWork::Guard("New Project", FileAction::NewProject); });
    add("MOD+O", [] { UnsavedWork::Guard("Open Project", FileAction::LoadProject); });
    add("MOD+S", FileAction::SaveProject);
    add("MOD+SHIFT+S", FileAction::SaveAsProject);
    add("MOD+Q", [] { UnsavedWork::Guard("Quit", FileAction::Quit); });
    add("MOD+C", ItemAction::Copy);
    add("MOD+X", [] {});
    add("MOD+V", [] { ItemAction::Duplicate(true); });
    add("MOD+SHIFT+V", [] { ItemAction::Duplicate(false); });
    add("MOD+Z", EditAction::Undo);
    add("MOD+Y", EditAction::Redo);
    add("DELETE", ItemAction::RemoveSelected);
    add("BACKSPACE", ItemAction::RemoveSelected);
    add("MOD+SHIFT+I", AssetAction::ImportAsset);
    add("MOD+ALT+SHIFT+I", AssetAction::ImportAssetFolder);
    add("MOD+SHIFT+'", [context] { context->ToggleGrid(); });
    add("MOD+1", layout(0));
    add("MOD+2", layout(1));
    add("MOD+3", layout(2));
    // The digit is not the mode: MOD+4 selects mode 5 and MOD+5 mode 6, while modes 3 and 4 have
    // no chord here. The tool bar's layout table repeats these pairs, so both need to change
    // together.
    add("MOD+4", layout(5));
    add("MOD+5", layout(6));
    add("MOD+-", [context] { context->AddLabelFontSize(-1.0f); });
    add("MOD+=", [context] { context->AddLabelFontSize(1.0f); });
    // The digit equals the layer group number, and the status bar's toggles rely on the same
    // pairing.
    add("1", layerGroup(1));
    add("2", layerGroup(2));
    add("3", layerGroup(3));
    add("4", layerGroup(4));
    add("5", layerGroup(5));
    add("6", layerGroup(6));
    add("7", layerGroup(7));
    add("Q", gizmoMode(0));
    add("W", gizmoMode(1));
    add("E", gizmoMode(2));
    add("R", gizmoMode(3));
    add("D", GizmoAction::StepOption);
    add("A", SelectTool);
    add("C", ToggleLinkTool);
    // The tool bar names these same letters for its tool buttons, so a changed letter has to be
    // changed there too.
    add("P", toggleTool(Tool::ShapeDrawing));
    add("M", toggleTool(Tool::RectangleDrawing));
    add("O", toggleTool(Tool::EllipseDrawing));
    add("U", toggleTool(Tool::ShapeStamping));
    add("T", toggleTool(Tool::POIStamping));
    add("V", toggleTool(Tool::ShapeEditing));
    add("N", toggleTool(Tool::GraphDrawing));
    add("L", toggleTool(Tool::ObjectLabeling));
    // This and the next three chords read the present state and set its opposite, so they stay
    // right when a button or menu changed it in between.
    add("\\", [] { ViewAction::SetLayerLock(!ViewAction::IsLayerLock()); });
    add("`", [] { ViewAction::SetStageLock(!ViewAction::IsStageLock()); });
    add("'", [] { ViewAction::SetHelperMeasure(!ViewAction::IsHelperMeasure()); });
    add(";", [] { ViewAction::SetAutoFocus(!ViewAction::IsAutoFocus()); });
    add("/", ViewAction::ToggleTilemapShown);
    add("ENTER", ConfirmDrawing);
    add("ESCAPE", Cancel);
    // The stage is looked up inside the closure; without a project the action receives null.
    add(",", [] { StageAction::SelectNextLayer(currentStage(), nullptr, true); });
    add(".", [] { StageAction::SelectPreviousLayer(currentStage(), nullptr, true); });
    add("MOD+/", [] { StageAction::SetActive(nullptr, false); });
    add("ALT+/", [] { StageAction::SetActive(nullptr, true); });
    add("[", StageAction::NextDefaultLayer);
    add("]", StageAction::PreviousDefaultLayer);
    add("F", [context] { context->FocusSelection(); });
    add("S", StreetViewAction::ToggleEditing);
    add("LEFT", [] { StreetViewAction::TurnToNeighbour(0); });
    add("RIGHT", [] { StreetViewAction::TurnToNeighbour(1); });
}

void UpdateShortcuts(bool gatePassed) {
    // Unsaved work is observed on each call, even while the gate is still closed; only the chords
    // wait for it.
    UnsavedWork::Observe();
    if (gatePassed) {
        ShortcutManager::main().update();
    }
}

} // namespace Tulm::Studio::IntegrationUI
