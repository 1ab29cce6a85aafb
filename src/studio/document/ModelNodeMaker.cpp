#include "studio/document/ModelNodeMaker.h"

#include "Tulm/Context.h"
#include "Tulm/Node.h"
#include "Tulm/RenderableInstanceCollector.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

ModelNodeMaker*& slot() {
    static ModelNodeMaker* maker = nullptr;
    return maker;
}

} // namespace

void ModelNodeMaker::setCastShadows(Tulm::Node& model, bool enable) {
    Tulm::RenderableInstanceCollector collector(model.getContext()->getRenderableManager());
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
