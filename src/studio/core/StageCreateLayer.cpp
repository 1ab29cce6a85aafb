// Stage::createLayer lives with the editor's commands: the document library below them only declares it.
#include "studio/core/ActionSupport.h"
#include "studio/commands/CommandLayer.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/StageStyle.h"

#include <atomic>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// Creates the layer through the project, so a stage without one gets null, as does a failed
// creation. The counter is shared by all stages and moves only for an empty name: the first such
// layer is "Layer #0".
Layer* Stage::createLayer(const std::string& layerName, uint64_t index, bool applyNow) {
    static std::atomic<int32_t> running{0};
    Project* owner = project();
    if (!owner) {
        return nullptr;
    }
    auto* layer =
        owner->create<Layer>(layerName.empty() ? "Layer #" + std::to_string(running.fetch_add(1)) : layerName);
    if (!layer) {
        return nullptr;
    }
    layer->stage = this;
    layer->color = Tulm::StageStyle::NextColor(Tulm::StageStyle::MakeRandomizer());
    // Issued last, so the command receives a layer whose stage and color are already set.
    IssueCommand<CommandLayerAddOrRemove<CommandFacing::Add>>(applyNow, owner, this, layer, index);
    return layer;
}

} // namespace Tulm::Studio::IntegrationUI
