/*
 * Answers whether the appendix is broken or can be written from the liveness of `customRange`, and
 * draws the range's outline for the owner.
 */
#include "studio/ar/AppendixARCustomRange.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/CustomRangeOutline.h"
#include "studio/document/GraphNodeItem.h"

namespace Tulm::Studio::IntegrationUI {

TypeFactoryBase* AppendixARCustomRange::typeFactory() const {
    return &AppendixARCustomRangeTypeFactory::instance();
}

bool AppendixARCustomRange::isBroken() const {
    if (!isPresent()) {
        return true;
    }
    const GraphNodeItem* node = owner ? owner->asGraphNodeItem() : nullptr;
    // Just a graph node with a nonzero `transitType` needs a live range; for other owners a
    // missing range is not an error.
    return node && node->transitType != 0 && !isLive(customRange);
}

void AppendixARCustomRange::update() {
    customRange.update();
}

void AppendixARCustomRange::renderOverlay(Tulm::SceneVisitor* visitor, float) {
    renderCustomRangeOutline(visitor, owner, customRange);
}

bool AppendixARCustomRange::isSerializable() const {
    return isLive(customRange);
}

} // namespace Tulm::Studio::IntegrationUI
