/*
 * Links a tour to its layer: it finds the tour governing an object through the layer's appendices,
 * and derives the start position from the layer's courses, remembering the last one to notice a
 * move.
 */
#include "studio/ar/TourAR.h"

#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/CourseAR.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"

namespace Tulm::Studio::IntegrationUI {

TypeFactoryBase* TourAR::typeFactory() const {
    return &TourARTypeFactory::instance();
}

void TourAR::update() {
    stage.update();
    customRange.update();
}

TourAR* TourAR::of(const Identifiable* object) {
    if (!object || object->isStage()) {
        return nullptr;
    }
    const Layer* layer = object->isLayer() ? object->asLayer() : nullptr;
    if (!layer) {
        const Item* item = object->asItem();
        layer = item ? item->layer() : nullptr;
    }
    return layer ? static_cast<TourAR*>(layer->findAppendix(typeid(TourAR))) : nullptr;
}

std::optional<double3> TourAR::startPosition() {
    const Layer* layer = owner ? owner->asLayer() : nullptr;
    if (!layer) {
        return std::nullopt;
    }
    for (const Item* item : layer->items) {
        // The exact type match is what permits the static_cast; other items in the layer are
        // passed over.
        const auto* course = item && item->typeInfo() == typeid(CourseAR) ? static_cast<const CourseAR*>(item) : nullptr;
        const GraphNodeItem* first = course ? course->firstLiveNode() : nullptr;
        if (!first) {
            continue;
        }
        const double3 position = first->getPositionAccurate();
        // The flag is raised only when the position differs from the remembered one. If no course
        // has a live node, cache and flag stay as they were.
        if (position != startCache) {
            startCache = position;
            pendingFlags |= StartPositionChanged;
        }
        return startCache;
    }
    return std::nullopt;
}

} // namespace Tulm::Studio::IntegrationUI
