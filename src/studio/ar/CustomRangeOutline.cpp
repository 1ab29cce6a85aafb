/*
 * Draws the outline by adding the same shape twice to the view's draw list with different line
 * styles. The tool, the owner and its selection are tested first, then the layer and shape are
 * looked up, and the draw list is taken last. An early return therefore leaves the list untouched.
 */
#include "studio/ar/CustomRangeOutline.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ViewDrawList.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "Tulm/Plan/Shape.h"

#include "Tulm/Draw/DrawList.h"

namespace Tulm::Studio::IntegrationUI {

void renderCustomRangeOutline(Tulm::SceneVisitor* visitor, const Identifiable* owner, const Reference& customRange) {
    using Style = Tulm::DrawListStyle;
    if (GlobalContext::Instance()->interactionMode != 0 || !owner || !(owner->state & Statable::Selected)) {
        return;
    }
    const Item* item = owner->asItem();
    // Each lookup passes null on to the next, so a missing item, layer, range or shape ends at the
    // one test below.
    const Layer* layer = item ? item->layer() : nullptr;
    const GeometryItem* range = liveGeometryOf(customRange);
    const Tulm::Plan::Shape* shape = range ? range->shape() : nullptr;
    if (!layer || !shape) {
        return;
    }
    ViewDrawList view(visitor);
    if (!view) {
        return;
    }
    Tulm::DrawList& list = *view.get();
    const uint32_t color = toRGBA8(layer->color.x, layer->color.y, layer->color.z);
    Tulm::DrawList::Scope scope = list.scope();
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, 0);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_OUTLINE);
    list.setBatch(3);
    // The wider line has to go in first: the 0.5 line added next lies over the middle of this 1.0
    // one and leaves a rim of the darker colour.
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, offsetRGBA8(color, -0.5f));
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 1.0f);
    list.addShape(shape->feature);
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, color);
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 0.5f);
    list.addShape(shape->feature);
}

} // namespace Tulm::Studio::IntegrationUI
