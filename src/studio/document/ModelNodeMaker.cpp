/*
 * Holds the installed maker in a process-wide slot and supplies the default shadow switches, which
 * gather a model's renderables and set them together. The slot is null until install() is called,
 * so callers must test installed() first.
 */
#include "studio/document/ModelNodeMaker.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/RenderableInstanceCollector.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// Not owned: the maker must stay alive while it is installed.
ModelNodeMaker*& slot() {
    static ModelNodeMaker* maker = nullptr;
    return maker;
}

} // namespace

void ModelNodeMaker::setCastShadows(Tulm::Node& model, bool enable) {
    Tulm::RenderableInstanceCollector collector(model.getContext()->getRenderableManager());
    // Collected afresh on each call, so renderables added since the last one are included.
    collector.collect(&model, true).setCastShadows(enable);
}

void ModelNodeMaker::setReceiveShadows(Tulm::Node& model, bool enable) {
    Tulm::RenderableInstanceCollector collector(model.getContext()->getRenderableManager());
    collector.collect(&model, true).setReceiveShadows(enable);
}

void ModelNodeMaker::install(ModelNodeMaker* maker) {
    slot() = maker;
}

ModelNodeMaker* ModelNodeMaker::installed() {
    return slot();
}

} // namespace Tulm::Studio::IntegrationUI
