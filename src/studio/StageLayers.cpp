/*
 * Creates layers in the project that owns a stage, links them into that stage at once, and clears
 * the undo history. Without a stage or its project, creation returns null before anything is made.
 */
#include "studio/StageLayers.h"

#include "studio/commands/CommandContext.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/StageStyle.h"
#include "Tulm/Scene/Node.h"

#include <atomic>

namespace Tulm::Studio::IntegrationUI {

namespace {

Project* projectOf(Stage* stage) {
    return stage ? stage->project() : nullptr;
}

void insertLayer(Stage* stage, Layer* layer, int32_t index) {
    const auto count = static_cast<int32_t>(stage->layers.size());
    // An index out of range means append, which also keeps the iterator inside the vector: with 3
    // layers, -1 and 7 both become 3.
    const int32_t at = index < 0 || index > count ? count : index;
    stage->layers.insert(stage->layers.begin() + at, layer);
    layer->stage = stage;
    // The scene nodes are linked only when both sides have one; the document link above is made
    // either way.
    if (layer->getNode() && stage->getNode()) {
        layer->getNode()->setParent(stage->getNode());
    }
    stage->pendingFlags |= Stage::LayersChanged;
}

} // namespace

Layer* StageLayers::createLayer(Stage* stage, const std::string& name, int32_t index, bool record) {
    static std::atomic<int32_t> counter{0};
    Project* project = projectOf(stage);
    if (!project) {
        return nullptr;
    }
    // The counter is shared by all stages and advances only for unnamed layers, so the first one
    // is "Layer #0".
    const std::string layerName = name.empty() ? "Layer #" + std::to_string(counter++) : name;
    auto* layer = project->create<Layer>(layerName);
    if (!layer) {
        return nullptr;
    }
    layer->stage = stage;
    layer->color = Tulm::StageStyle::NextColor(Tulm::StageStyle::MakeRandomizer());
    (void)record;
    insertLayer(stage, layer, index);
    return layer;
}

void StageLayers::clearHistory() {
    CommandContext::Instance().manager.clear();
}

} // namespace Tulm::Studio::IntegrationUI
