#include "studio/editing/StreetViewAction.h"

#include "studio/core/GlobalContext.h"
#include "studio/editing/ToolRules.h"
#include "studio/document/Item.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

// What entering street-view editing saved, for leaving it.
struct SelectionSnapshot {
    const Project* project = nullptr;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
    int32_t typeFilter = -1;
    std::vector<Identifiable*> selected;
};

SelectionSnapshot& snapshot() {
    static SelectionSnapshot instance;
    return instance;
}

Item* visibleStreetView(const Layer* layer) {
    for (Item* item : layer->items) {
        if (item->itemType == ItemType::StreetView && item->isAlive() && item->isVisible()) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

namespace StreetViewAction {

void ToggleEditing() {
    GlobalContext* context = GlobalContext::Instance();
    Project* project = context->project;
    if (!project || context->interactionMode != Tool::Select) {
        return;
    }
    Selection& selection = project->selection();
    Stage* stage = selection.currentStage();
    Layer* streetViews = stage ? stage->findLayerFor(ItemType::StreetView) : nullptr;
    Layer* current = selection.currentLayer();
    if (!streetViews || !current) {
        return;
    }
    SelectionSnapshot& saved = snapshot();
    if (Layer::Accepts(current, ItemType::StreetView)) {
        if (saved.project != project) {
            return;
        }
        selection.Assign(saved.selected);
        if (saved.stage) {
            selection.setCurrentStage(saved.stage);
        }
        if (saved.layer) {
            selection.setCurrentLayer(saved.layer);
        }
        if (saved.typeFilter == -1) {
            selection.ClearTypeFilter();
        } else {
            selection.SetTypeFilter(saved.typeFilter);
        }
        // The saved objects may have been removed while the street view was edited.
        selection.Prune();
        return;
    }
    saved.project = project;
    saved.stage = stage;
    saved.layer = current;
    saved.typeFilter = selection.typeFilter;
    saved.selected.assign(selection.selected().begin(), selection.selected().end());
    selection.ClearTypeFilter();
    selection.setCurrentLayer(streetViews);
    if (Item* item = visibleStreetView(streetViews)) {
        selection.SelectOnly(item);
    }
}

void TurnToNeighbour(int32_t) {
    Project* project = GlobalContext::Instance()->project;
    Identifiable* first = project ? project->selection().first() : nullptr;
    const Item* item = first ? first->asItem() : nullptr;
    if (!item || item->itemType != ItemType::StreetView) {
        return;
    }
    // The street viewer's frames and their groups are not loaded here yet, so no frame has a neighbour to turn to.
}

} // namespace StreetViewAction

} // namespace Tulm::Studio::IntegrationUI
