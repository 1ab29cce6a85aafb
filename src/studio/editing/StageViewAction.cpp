/*
 * Steps the current layer, shows or hides a stage against the others, and selects the items of
 * certain layers. The functions reach the project and its selection through the GlobalContext and
 * do nothing without a project. The next and previous variants are thin wrappers over shared
 * helpers that differ only in a direction argument.
 */
#include "studio/editing/StageViewAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/StageAction.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

#include <vector>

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
    // Clearing comes before the search, so the selection is emptied even when no layer is found
    // and the current layer stays.
    if (clear) {
        selection->Clear();
    }
    Layer* layer = next ? stage->nextLayerForItem(item, true) : stage->previousLayerForItem(item, true);
    if (layer) {
        selection->setCurrentLayer(layer);
    }
}

// The direction code is 2 for next and 1 for previous, not a signed step.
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
    // This loop also touches the chosen stage, so its own visibility has to be set afterwards.
    // With stages A, B and C and B active, all three are hidden and then B is shown.
    for (Stage* other : project->stages) {
        other->setNodeVisible(!active);
    }
    stage->setNodeVisible(active);
}

void SelectPlannable(Stage* stage) {
    Project* project = GlobalContext::Instance()->project;
    if (!project || !stage) {
        return;
    }
    Selection& selection = project->selection();
    // The flag is raised only for this call, so that items of different kinds can be selected
    // together, and the caller's setting is put back at the end.
    const bool mixed = selection.mixedSelectionAllowed;
    selection.mixedSelectionAllowed = true;
    selection.Clear();
    std::vector<Identifiable*>& items = project->nextScratchList();
    for (const Layer* layer : stage->layers) {
        if (layer->layerType == LayerType::Shape || layer->layerType == LayerType::Symbol ||
            layer->layerType == LayerType::Route) {
            items.insert(items.end(), layer->items.begin(), layer->items.end());
        }
    }
    EditState::selectMany(selection, items.data(), items.size());
    selection.mixedSelectionAllowed = mixed;
}

} // namespace StageAction

namespace EditState {

// Newness is judged by the selection's size, so adding objects that are already selected returns
// false, although the last selected one may change.
bool selectMany(Selection& selection, Identifiable* const* objects, size_t count) {
    const size_t before = selection.selected().size();
    for (size_t i = 0; i < count; ++i) {
        // Add checks the object may join, tells it it is selected when new, and makes it the last selected.
        selection.Add(objects[i]);
    }
    return selection.selected().size() != before;
}

} // namespace EditState

} // namespace Tulm::Studio::IntegrationUI
