/*
 * Joins type bits looked up by class name into masks; the two fixed masks are filled on their
 * first call, so a factory registered later does not change them.
 */
#include "studio/document/TypeMasks.h"

#include "studio/document/TypeFactoryRegistry.h"

#include <initializer_list>

namespace Tulm::Studio::IntegrationUI {

namespace {

uint32_t maskOf(std::initializer_list<const char*> names) {
    const TypeFactoryRegistry& registry = TypeFactoryRegistry::instance();
    uint32_t mask = 0;
    for (const char* name : names) {
        // A name without a factory adds 0, which leaves the mask as it was.
        mask |= registry.typeBitByName(name);
    }
    return mask;
}

} // namespace

uint32_t PlannableTypeMask() {
    static const uint32_t mask = maskOf({"GeometryItem", "POIItem", "GraphNodeItem", "GraphEdgeItem"});
    return mask;
}

uint32_t DocumentTypeMask() {
    static const uint32_t mask =
        maskOf({"Stage", "Layer", "ModelItem", "PointCloudItem", "ImageItem", "GeometryItem", "POIItem",
                "GraphNodeItem", "GraphEdgeItem", "VectorMapItem", "StreetViewItem", "AnnotationItem"});
    return mask;
}

bool IsTypeMaskOf(uint32_t mask, const std::string& className) {
    const uint32_t bit = TypeFactoryRegistry::instance().typeBitByName(className);
    // With bit 4, mask 4 matches and mask 6 does not; an unregistered name fails even against mask
    // 0.
    return bit != 0 && mask == bit;
}

} // namespace Tulm::Studio::IntegrationUI
