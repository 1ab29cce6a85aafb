/*
 * Removes and reorders the layers of a stage by issuing commands. Both functions first look the
 * layer up in stage->layers, since the commands take its current index, and return false without a
 * command when it is not there.
 */
#include "studio/editing/LayerAction.h"

#include "studio/core/ActionSupport.h"
#include "studio/commands/CommandLayer.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI::LayerAction {

namespace {

uint64_t positionIn(const Stage* stage, const Layer* layer) {
    return stage && layer ? PositionIn(stage->layers, layer) : NotInList;
}

} // namespace

bool RemoveLayer(Stage* stage, Layer* layer, bool applyNow) {
    const uint64_t at = positionIn(stage, layer);
    if (at == NotInList) {
        return false;
    }
    IssueCommand<CommandLayerAddOrRemove<CommandFacing::Remove>>(applyNow, stage->project(), stage, layer, at);
    return true;
}

bool ReorderLayer(Stage* stage, Layer* layer, uint64_t position, bool applyNow) {
    if (!layer || layer->stage != stage) {
        return false;
    }
    const uint64_t from = positionIn(stage, layer);
    if (from == NotInList) {
        return false;
    }
    // The layer was found, so the list is not empty and size() - 1 cannot wrap; among 3 layers,
    // position 10 becomes 2.
    IssueCommand<CommandLayerReorder>(applyNow, layer, from, std::min<uint64_t>(position, stage->layers.size() - 1));
    return true;
}

} // namespace Tulm::Studio::IntegrationUI::LayerAction
