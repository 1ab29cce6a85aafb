/*
 * Removes a layer from its stage or moves it to another position, by issuing commands instead of
 * editing the layer list here. Both entry points look up the layer's index first, return false
 * without issuing anything when it is absent, and hand that index to the command.
 */
#include "studio/LayerAction.h"

#include "studio/ActionSupport.h"
#include "studio/commands/CommandLayer.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI::LayerAction {

namespace {

constexpr uint64_t kNotFound = ~uint64_t(0);

uint64_t positionIn(const Stage* stage, const Layer* layer) {
    if (!stage || !layer) {
        return kNotFound;
    }
    auto it = std::find(stage->layers.begin(), stage->layers.end(), layer);
    return it == stage->layers.end() ? kNotFound : uint64_t(it - stage->layers.begin());
}

} // namespace

bool RemoveLayer(Stage* stage, Layer* layer, bool applyNow) {
    const uint64_t at = positionIn(stage, layer);
    if (at == kNotFound) {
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
    if (from == kNotFound) {
        return false;
    }
    // The target is clamped to the last index, so position 9 among 4 layers becomes 3. The
    // subtraction cannot wrap, since the layer was just found and the list is therefore not empty.
    IssueCommand<CommandLayerReorder>(applyNow, layer, from, std::min<uint64_t>(position, stage->layers.size() - 1));
    return true;
}

} // namespace Tulm::Studio::IntegrationUI::LayerAction
