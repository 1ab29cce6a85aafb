/*
 * Turns an annotation's transform, anchor and colour into a box outline with marks and draws them
 * into a scene draw list. renderOverlay checks the visitor's list, overlay computes the
 * world-space geometry without drawing, and drawAnnotationOverlay issues the styles and shapes.
 * contentBounds shifts the unit box against the anchor's offset, so that the chosen anchor point
 * lands on the item's origin. The selection bit raises the alpha scale from 0.5 to 1 and hides the
 * marks.
 */
#include "studio/document/AnnotationItem.h"

#include "studio/document/ColorRGBA8.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"
#include "studio/document/ScratchText.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr uint64_t InteractiveNodeFlags = 0xa0000;

uint32_t packed(const float4& c, float alphaScale) {
    auto channel = [](float x) {
        const float v = std::trunc(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f);
        return uint32_t(std::clamp(v, 0.0f, 255.0f));
    };
    return channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16 | channel(c.a * alphaScale) << 24;
}

} // namespace

double3 boxAnchorOffset(int i) {
    // An index outside 0 to 26 takes the nearest end. Index 22 gives x = 22 % 3 - 1 = 0, y = 1 - 2
    // = -1 and z = 1 - 7 % 3 = 0.
    const int a = std::clamp(i, 0, 26);
    return double3(a % 3 - 1, 1 - a / 9, 1 - (a / 3) % 3);
}

double3 boxAnchorPoint(const mat4& box, int anchor) {
    const double3 o = boxAnchorOffset(anchor);
    return box[3].xyz + o.x * box[0].xyz + o.y * box[1].xyz + o.z * box[2].xyz;
}

void drawAnnotationOverlay(Tulm::DrawList& list, const AnnotationOverlay& overlay, const double3& cameraPosition) {
    using Style = Tulm::DrawListStyle;
    Tulm::DrawList::Scope scope = list.scope();
    list.setSpaceDomain(Tulm::DrawList::WORLD);
    // Each push is added to the scope's tallies; a new push has to be counted there too.
    scope.transforms += list.pushTransform(mat4::translation(-cameraPosition), false);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_OUTLINE);
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, overlay.lineWidth);
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, overlay.color);
    list.addOrientedBox(overlay.box);
    if (!overlay.marks) {
        return;
    }
    scope.styles += list.pushStyleInt(Style::POINT_SHAPE, overlay.pointStyle);
    scope.styles += list.pushStyleFloat(Style::POINT_SIZE, overlay.pointSize);
    scope.styles += list.pushStyleColor(Style::POINT_COLOR, overlay.color);
    list.addPoints(&overlay.anchor, 1);
    for (const AnnotationOverlay::Line& axis : overlay.axes) {
        scope.styles += list.pushStyleColor(Style::LINE_COLOR, axis.color);
        const double3 ends[2] = {axis.from, axis.to};
        list.addPolyline(ends, 2, false);
    }
}

AnnotationItem::AnnotationItem() {
    itemType = ItemType::Annotation;
    state |= OverlayAlwaysDrawn;
}

TypeFactoryBase* AnnotationItem::typeFactory() const {
    return &AnnotationItemTypeFactory::instance();
}

void AnnotationItem::initialize() {
    createNode();
    if (node) {
        node->flags |= InteractiveNodeFlags;
    }
}

const char* AnnotationItem::displayName() const {
    if (classId.empty()) {
        return Identifiable::displayName();
    }
    char* text = ScratchText::next();
    // snprintf cuts a class id too long for the scratch buffer and still terminates the text.
    std::snprintf(text, ScratchText::Capacity, "%s #%d", classId.c_str(), id);
    return text;
}

void AnnotationItem::renderOverlay(Tulm::SceneVisitor* visitor, float) {
    Tulm::Node* list = visitor ? visitor->drawList() : nullptr;
    // The type check must come before the cast below. A list that is not null also proves that the
    // visitor is not null.
    if (!list || list->getType() != Tulm::DRAW_LIST) {
        return;
    }
    drawAnnotationOverlay(*static_cast<Tulm::DrawList*>(list), overlay(), visitor->snapshot().matrices.cameraPosition);
}

Box AnnotationItem::contentBounds() const {
    // Anchor 22 has the offset (0, -1, 0), so the centre is (0, 0.5, 0) and the box spans y from 0
    // to 1.
    return Box{-boxAnchorOffset(anchor) * 0.5, double3(0.5)};
}

AnnotationOverlay AnnotationItem::overlay() const {
    AnnotationOverlay out;
    // The unit box (half axes 0.5) through the world transform.
    const Box local = contentBounds();
    const mat4 world = getWorldTransform();
    mat4 unit;
    // With the half extents on the diagonal, the product's first three columns are the world half
    // axes, the form boxAnchorPoint expects. A world scale of 4 in y and anchor 22 give a centre
    // at y = 2, a half axis of 2 and an anchor at y = 0.
    unit[0][0] = local.halfExtent.x;
    unit[1][1] = local.halfExtent.y;
    unit[2][2] = local.halfExtent.z;
    unit[3] = double4(local.center, 1.0);
    out.box = world * unit;
    const bool selected = (state & Selected) != 0;
    out.color = packed(color, selected ? 1.0f : 0.5f);
    out.marks = !selected;
    out.anchor = boxAnchorPoint(out.box, anchor);
    const uint32_t axisColors[3] = {offsetRGBA8(0xFF0000FFu, 0.33f), offsetRGBA8(0xFF00FF00u, 0.33f),
                                    offsetRGBA8(0xFFFF0000u, 0.33f)};
    for (int k = 0; k < 3; ++k) {
        const double3 axis = out.box[k].xyz;
        const double l = length(axis);
        const double3 face = out.box[3].xyz + axis;
        out.axes[k].from = face;
        // A box scaled to nothing along an axis has length 0 there; its mark shrinks to a point
        // instead of dividing by zero.
        out.axes[k].to = l > 0.0 ? face + axis / l : face;
        out.axes[k].color = axisColors[k];
    }
    return out;
}

} // namespace Tulm::Studio::IntegrationUI
