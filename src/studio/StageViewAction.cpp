/*
 * Moves the current layer or the default layer of a stage and switches the visibility of stage
 * nodes, working on the project held by the global context. Without a project these calls do
 * nothing. The next and previous variants share one helper each and differ only in the argument
 * they pass.
 */
#include "studio/StageViewAction.h"

#include "studio/GlobalContext.h"
#include "studio/StageAction.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

Selection* currentSelection() {
    Project* project = GlobalContext::Instance()->project;
    return project ? &project->selection() : nullptr;
}

void selectLayer(Stage* stage, const Item* item, bool clear, bool next) {
    Selection* selection = currentSelection();
    if (!selection || !stage) {
        return;
    }
    // The clearing comes before the search and is not undone, so the selection stays cleared even
    // when no layer is found.
    if (clear) {
        selection->Clear();
    }
    Layer* layer = next ? stage->nextLayerForItem(item, true) : stage->previousLayerForItem(item, true);
    if (layer) {
        selection->setCurrentLayer(layer);
    }
}

// The direction is a code and not a signed offset: the next variant passes 2, the previous one 1.
void stepDefaultLayer(int32_t direction) {
    Selection* selection = currentSelection();
    if (Stage* stage = selection ? selection->currentStage() : nullptr) {
        StageAction::CycleDefaultLayer(stage, StageAction::DrawKind(stage), direction);
    }
}

} // namespace

namespace StageAction {

void SelectNextLayer(Stage* stage, const Item* item, bool clear) {
    selectLayer(stage, item, clear, true);
}

void SelectPreviousLayer(Stage* stage, const Item* item, bool clear) {
    selectLayer(stage, item, clear, false);
}

void NextDefaultLayer() {
    stepDefaultLayer(2);
}

void PreviousDefaultLayer() {
    stepDefaultLayer(1);
}

void SetActive(Stage* stage, bool active) {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return;
    }
    if (!stage) {
        Identifiable* first = project->selection().first();
        stage = first ? first->asStage() : nullptr;
        if (!stage) {
            return;
        }
    }
    // This loop also touches the stage itself, so its own state must be set afterwards. With
    // stages A, B and C, activating B hides all three and then shows B; deactivating B shows all
    // three and then hides B.
    for (Stage* other : project->stages) {
        other->setNodeVisible(!active);
    }
    stage->setNodeVisible(active);
}

} // namespace StageAction

} // namespace Tulm::Studio::IntegrationUI
