/*
 * Shows a geometry's identity and, as a plain text row, the kind of feature its shape holds. The
 * kind is worked out again on each draw from the type bits and element counts.
 */
#include "studio/panels/EditableGeometryItem.h"

#include "studio/panels/PanelSupport.h"
#include "studio/panels/PanelRows.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/PlanOwner.h"

#include "Tulm/Shape/Feature.h"

namespace Tulm::Studio::IntegrationUI {

const char* GeometryFeatureTypeName(const Tulm::Impl::Feature& shape) {
    namespace FeatureType = Tulm::Impl::FeatureType;
    // featureType is tested as a bit mask, points before lines before polygons. A set bit without
    // elements falls through: points with no vertices plus lines with two segments gives
    // "MultiLineString".
    if (shape.featureType & FeatureType::Points) {
        if (shape.vertices.size() == 1) {
            return "Point";
        }
        if (shape.vertices.size() > 1) {
            return "MultiPoint";
        }
    }
    if (shape.featureType & FeatureType::Lines) {
        if (shape.segments.size() == 1) {
            return "LineString";
        }
        if (shape.segments.size() > 1) {
            return "MultiLineString";
        }
    }
    if (shape.featureType & FeatureType::Polygons) {
        // Outer rings alone are counted, so one outline with two holes is still a "Polygon".
        const int outer = shape.outerRingCount();
        if (outer == 1) {
            return "Polygon";
        }
        if (outer > 1) {
            return "MultiPolygon";
        }
    }
    return "Unknown";
}

void EditableGeometryItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<GeometryItem*>(object);
    if (!item) {
        return;
    }
    last = item;
    PanelScope scope(item);
    RenderIdentitySection("GeometryItem", item);
    if (TranslatedCollapsingHeader("Properties", true)) {
        // The shape may be null, in which case the row reads "Unknown".
        const Tulm::Plan::Shape* shape = item->shape();
        RenderValueRow(TranslatedText("FeatureType"), shape ? GeometryFeatureTypeName(shape->feature) : "Unknown");
    }
    RenderAppendixPanels(item, false);
}

} // namespace Tulm::Studio::IntegrationUI
