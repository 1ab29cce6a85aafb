/*
 * Treats a sound source as a single point: the icon, the screen rectangle and the pick all come
 * from its accurate position, which is why the box arguments stay unnamed and unread. Creation
 * makes only an interactive node, and each update just forwards to the asset reference. The
 * overlay draws the icon in either state and adds a floor ring, a dot and a dashed line for a
 * selected source that is off the floor plane.
 */
#include "studio/ar/AudioARItem.h"

#include "studio/ar/ARPicking.h"
#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/ViewDrawList.h"
#include "studio/document/ItemType.h"
#include "studio/document/ScreenPick.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/UI/Icons.h"

#include <cmath>

namespace Tulm::Studio::IntegrationUI {

AudioARItem::AudioARItem() {
    itemType = ItemType::Audio;
}

TypeFactoryBase* AudioARItem::typeFactory() const {
    return &AudioARItemTypeFactory::instance();
}

void AudioARItem::initialize() {
    createInteractiveNode();
}

void AudioARItem::update() {
    asset.update();
}

Tulm::Node::ScreenRect AudioARItem::screenBounds(const mat4& viewProjection, const mat4*) const {
    // The perspective divide gives the centre, and the corner lies 0.05 below it on both axes: a
    // centre of (0.2, -0.3) gives a rectangle starting at (0.15, -0.35).
    const double4 p = viewProjection * double4(getPositionAccurate(), 1.0);
    const double3 ndc = p.xyz / p.w;
    return {ndc.x - 0.05, ndc.y - 0.05, 0.1, 0.1, ndc.z};
}

bool AudioARItem::pick(Tulm::PickQuery& query, const mat4*, float* distance) {
    if (!query.context) {
        return false;
    }
    double squared = 0.0;
    // The test reports a squared distance, so the root is taken before it is handed out. A miss
    // returns early and leaves the caller's value untouched.
    if (!pickPointOnScreen(query.context->ray(), getPositionAccurate(), &squared, 8.0 * kARPickRadius)) {
        return false;
    }
    if (distance) {
        *distance = float(std::sqrt(squared));
    }
    return true;
}

void AudioARItem::renderOverlay(Tulm::SceneVisitor* visitor, float) {
    using Style = Tulm::DrawListStyle;
    ViewDrawList view(visitor);
    if (!view) {
        return;
    }
    Tulm::DrawList& list = *view.get();
    const bool selected = (state & Selected) != 0;
    const double3 q = getPositionAccurate();
    const double3 floor(q.x, 0.0, q.z);
    addIconMark(list, Tulm::Icons::Audio, q, 16.0f, selected ? 0xFFFFFFFFu : 0x7FFFFFFFu);
    // The floor is the plane y = 0. The comparison is strict and uses the magnitude, so a source
    // at 0.25 gets no line while one at -0.3 does.
    if (!selected || std::abs(q.y) <= 0.25) {
        return;
    }
    // The scope keeps a count of the styles pushed below, so a further push has to be added to it
    // as well.
    Tulm::DrawList::Scope scope = list.scope();
    // The ring keeps 32 points across wherever it is seen from.
    const int billboard = list.pushBillboard(floor, 32.0);
    scope.styles += list.pushStyleInt(Style::SHAPE_FLAGS, Style::DRAW_OUTLINE);
    scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 0.5f);
    scope.styles += list.pushStyleColor(Style::LINE_COLOR, 0xFFFFFFFFu);
    list.addCircle(floor, double3(0.0, 1.0, 0.0), 16, false, 0.5);
    // The billboard transform ends here because the dot and the line that follow are given in
    // scene coordinates.
    list.popTransform(size_t(billboard));
    scope.styles += list.pushStyleInt(Style::POINT_SHAPE, Style::DISC);
    scope.styles += list.pushStyleColor(Style::POINT_COLOR, 0xFFFFFFFFu);
    list.addPoints(&floor, 1);
    scope.styles += list.pushStyleFloat(Style::DASH_LENGTH, 6.0f);
    scope.styles += list.pushStyleFloat(Style::DASH_GAP, 6.0f);
    scope.styles += list.pushStyleFloat(Style::DASH_SPEED, 0.0f);
    const double3 drop[2] = {floor, q};
    list.addPolyline(drop, 2, false);
}

} // namespace Tulm::Studio::IntegrationUI
