/*
 * Forwards updating and overlay drawing to `objectConfig.customRange`, using the same outline
 * helper as AppendixARCustomRange and ignoring the overlay's time argument.
 */
#include "studio/ar/AppendixARModel.h"

#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/CustomRangeOutline.h"

namespace Tulm::Studio::IntegrationUI {

TypeFactoryBase* AppendixARModel::typeFactory() const {
    return &AppendixARModelTypeFactory::instance();
}

void AppendixARModel::update() {
    objectConfig.customRange.update();
}

void AppendixARModel::renderOverlay(Tulm::SceneVisitor* visitor, float) {
    renderCustomRangeOutline(visitor, owner, objectConfig.customRange);
}

} // namespace Tulm::Studio::IntegrationUI
