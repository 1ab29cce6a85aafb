/*
 * Ties the studio's expansion callbacks to the one editor window. Each frame it updates that
 * window, and its Window menu entry flips the window's open flag. Start-up and project loading
 * both hand the editor a null document, start-up only when it holds no project yet.
 */
#include "studio/fsm/ExpansionVisualFSM.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/Labels.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/fsm/SaveLoadEditor.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace Tulm::VisualFSM {

void ExpansionVisualFSM::initialize() {
    // The start-up project has no "fsm" to give: a project without a document.
    if (!SaveLoadEditor::instance().project) {
        EditorWindow::instance().loadFSMProject(nullptr);
    }
}

void ExpansionVisualFSM::render() {
    EditorWindow::instance().update();
}

void ExpansionVisualFSM::renderWindowMenu() {
    EditorWindow& window = EditorWindow::instance();
    char* label = ScratchText::next();
    std::snprintf(label, ScratchText::Capacity, "%s  %s###window.fsm", Icons::StateMachine,
                  translate("VisualFSM Editor"));
    // The open flag is the item's tick and is only flipped here; drawing follows from render().
    if (Widgets::MenuItem(label, nullptr, window.open, true)) {
        window.open = !window.open;
    }
}

void ExpansionVisualFSM::onProjectLoaded(Studio::IntegrationUI::Project*) {
    EditorWindow::instance().loadFSMProject(nullptr);
}

} // namespace Tulm::VisualFSM
