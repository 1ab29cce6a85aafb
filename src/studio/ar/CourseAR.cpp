/*
 * Derives a course's position, bounds, pick segments and drawing from its node list each time they
 * are asked for, so an edited list or a moved node shows without any refresh step. The same height
 * offset raises the bounds, the pick segments and the drawn path, and has to stay common to them
 * or taps would miss the line on screen. The reported position is the exception: it is the plain
 * mean of the nodes, without the offset.
 */
#include "studio/ar/CourseAR.h"

#include "studio/ar/ARPicking.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/ViewDrawList.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/ScreenPick.h"

#include "Tulm/Core/AABB.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListLabels.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickVisitor.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

bool isPresentNode(const GraphNodeItem* node) {
    return Statable::checkPresent(node);
}

} // namespace

CourseAR::CourseAR() : models(16) {
    itemType = ItemType::Course;
    // At most half of the buckets fill before the set grows, which costs memory but keeps lookups
    // short.
    models.max_load_factor(0.5f);
}

TypeFactoryBase* CourseAR::typeFactory() const {
    return &CourseARTypeFactory::instance();
}

void CourseAR::initialize() {
    createNode();
    // The node may be missing after createNode(), and the bits are or-ed in so that flags it
    // already carries stay set.
    if (node) {
        node->flags |= 0xa0000;
    }
}

// Order 5 leaves remainder 1 and gives 0.5, the same height as order 1: the offset repeats after
// four courses.
double CourseAR::heightOffset() const {
    return double((orderNumber % 4) + 1) * 0.25;
}

const GraphNodeItem* CourseAR::firstLiveNode() const {
    for (const GraphNodeItem* node : graphNodes) {
        if (Statable::checkAlive(node)) {
            return node;
        }
    }
    return nullptr;
}

bool CourseAR::canFocus() const {
    for (const GraphNodeItem* node : graphNodes) {
        if (isPresentNode(node)) {
            return true;
        }
    }
    return false;
}

float3 CourseAR::getPosition() const {
    return float3(getPositionAccurate());
}

double3 CourseAR::getPositionAccurate() const {
    double3 sum(0.0);
    size_t count = 0;
    for (const GraphNodeItem* node : graphNodes) {
        if (isPresentNode(node)) {
            sum += node->getPositionAccurate();
            ++count;
        }
    }
    // The count covers only nodes that were summed, and testing it avoids dividing by zero for a
    // course without present nodes.
    return count ? sum / double(count) : double3(0.0);
}

Box CourseAR::contentBounds() const {
    // The box starts inside out, so the first node sets both corners whatever its coordinates are.
    Tulm::AABB box{double3(DBL_MAX), double3(-DBL_MAX)};
    bool any = false;
    for (const GraphNodeItem* node : graphNodes) {
        if (!node) {
            continue;
        }
        double3 p = node->getPositionAccurate();
        // Node heights are dropped, so the box is flat until the margin is added.
        p.y = 0.0;
        box.min = min(box.min, p);
        box.max = max(box.max, p);
        any = true;
    }
    // The engine's bounds have no empty box: no nodes means no bounds.
    if (!any) {
        return {};
    }
    const double3 raise(0.0, heightOffset(), 0.0);
    // For order 0 and one node at (2, 3, 4), the corners become (1.95, 0.2, 3.95) and (2.05, 0.3,
    // 4.05). The result is returned as centre (2, 0.25, 4) and half extent 0.05.
    box.min += raise - double3(0.05);
    box.max += raise + double3(0.05);
    return Box{Tulm::AABB::center(box), Tulm::AABB::halfExtent(box)};
}

bool CourseAR::pick(Tulm::PickQuery& query, const mat4*, float* distance) {
    if (!(query.eventBits & Tulm::PickEvent::TAP) || !query.context) {
        return false;
    }
    const Tulm::PickRay& ray = query.context->ray();
    const double3 raise(0.0, heightOffset(), 0.0);
    const GraphNodeItem* previous = nullptr;
    for (const GraphNodeItem* node : graphNodes) {
        if (!Statable::checkAlive(node)) {
            continue;
        }
        // A segment needs two live nodes, so a course with a single one cannot be picked. The
        // first segment within reach ends the search, even if a later one lies closer to the tap.
        if (previous) {
            double squared = 0.0;
            if (pickSegmentOnScreen(ray, previous->getPositionAccurate() + raise, node->getPositionAccurate() + raise,
                                    nullptr, &squared, 4.0 * kARPickRadius)) {
                if (distance) {
                    *distance = float(std::sqrt(squared));
                }
                return true;
            }
        }
        // Only live nodes become the previous one, so a skipped node does not break the path: with
        // B gone from A, B, C, the segment tested is A to C.
        previous = node;
    }
    return false;
}

void CourseAR::renderOverlay(Tulm::SceneVisitor* visitor, float) {
    using Style = Tulm::DrawListStyle;
    if (!isVisible()) {
        return;
    }
    ViewDrawList view(visitor);
    if (!view) {
        return;
    }
    Tulm::DrawList& list = *view.get();
    Tulm::DrawList::Scope scope = list.scope();
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, 0);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_OUTLINE);
    scope.styles += list.pushStyleInt(Style::POINT_SHAPE, Style::DISC);
    Tulm::DrawList::LabelScope label = list.labelScope();
    list.setTextMode(Tulm::DrawList::WORLD);
    label.styles += list.pushStyleFloat(Style::TEXT_SIZE, 10.0f);
    label.styles += list.pushStyleColor(Style::TEXT_COLOR, 0xFFFFFFFFu);
    label.styles += list.pushStyleFloat(Style::OUTLINE_WIDTH, 1.0f);

    const bool selected = (state & Selected) != 0;
    // The course colour m yields two shades: a for the wide strokes underneath and b for the
    // narrow ones on top. Selection shifts a by +0.25 and b by -0.5; otherwise a is shifted by
    // -0.5 and b is m itself. The value s adds the extra width of a selected course.
    const uint32_t m = toRGBA8(color.r, color.g, color.b);
    const uint32_t a = selected ? offsetRGBA8(m, 0.25f) : offsetRGBA8(m, -0.5f);
    const uint32_t b = selected ? offsetRGBA8(m, -0.5f) : m;
    const float s = selected ? 1.0f : 0.0f;
    const double3 raise(0.0, heightOffset(), 0.0);

    std::vector<double3> route;
    route.reserve(graphNodes.size());
    for (const GraphNodeItem* node : graphNodes) {
        if (isPresentNode(node)) {
            route.push_back(node->getPositionAccurate() + raise);
        }
    }
    // Without present nodes there is no front or back to read, so path, end marks and number are
    // all skipped. The boxes of linked items further down do not depend on this.
    if (!route.empty()) {
        list.setBatch(1);
        scope.styles += list.pushStyleColor(Style::POINT_COLOR, a);
        scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 4.0f + 2.0f * s);
        list.addPoints(route.data(), route.size());
        list.setBatch(2);
        // The path is drawn twice: first 2 wide (3 when selected) in a, then 1 wide in b, which
        // leaves a rim of a on both sides. The order matters, as the wide stroke would cover the
        // narrow one.
        scope.styles += list.pushStyleColor(Style::LINE_COLOR, a);
        scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 2.0f + s);
        list.addPolyline(route.data(), route.size(), false);
        scope.styles += list.pushStyleColor(Style::LINE_COLOR, b);
        scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 1.0f);
        list.addPolyline(route.data(), route.size(), false);
        scope.styles += list.pushStyleColor(Style::POINT_COLOR, b);
        scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 2.0f);
        list.addPoints(route.data(), route.size());
        // The two ends from the nodes' float positions, as the AR client places them.
        const double3 ends[2] = {route.front() - raise, route.back() - raise};
        // The offset is taken off before the rounding to float and put back afterwards, so that
        // the node's own position is what gets rounded. With a single node both marks coincide.
        const double3 marks[2] = {double3(float3(ends[0])) + raise, double3(float3(ends[1])) + raise};
        scope.styles += list.pushStyleColor(Style::POINT_COLOR, a);
        scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 8.0f + 2.0f * s);
        list.addPoints(marks, 2);
        scope.styles += list.pushStyleColor(Style::POINT_COLOR, b);
        scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 6.0f);
        list.addPoints(marks, 2);
        label.styles += list.pushStyleColor(Style::OUTLINE_COLOR, offsetRGBA8(m, -0.75f));
        char text[16];
        // Orders count from 0, so the first course reads "1". Sixteen characters hold any 32-bit
        // int with its sign and terminator.
        const int length = std::snprintf(text, sizeof text, "%d", orderNumber + 1);
        list.addText(text, size_t(length), route.front() + double3(0.0, 0.1, 0.0));
    }
    if (selected && GlobalContext::Instance()->interactionMode == 0) {
        // Keeps the red, green and blue of a and replaces the top byte, the alpha, with 128, about
        // half opaque.
        scope.styles += list.pushStyleColor(Style::LINE_COLOR, (a & 0x00FFFFFFu) | (128u << 24));
        scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 0.5f);
        for (const Item* item : models) {
            // The item is checked for being alive before it is asked for its node, and one without
            // a node draws no box.
            const ItemNodable* nodable = Statable::checkAlive(item) ? item->asItemNodable() : nullptr;
            if (const ItemNode* itemNode = nodable ? nodable->getNode() : nullptr) {
                list.addOrientedBox(itemNode->worldBox());
            }
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
