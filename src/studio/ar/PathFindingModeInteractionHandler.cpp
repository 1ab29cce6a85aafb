/*
 * Lets the user pick the two ends of a route by tapping the floor, and draws the ends and the
 * found route. The state lives in the PathFinderContext of the current project, which is looked up
 * anew each time and may be absent. onTap() only records the ground point; update() turns it into
 * an endpoint and moves the pick target on. accept() changes none of that state: it draws the
 * hover pin, the route segments and the endpoint pins from it.
 */
#include "studio/ar/PathFindingModeInteractionHandler.h"

#include "studio/ar/AppendixARProject.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/ar/ViewDrawList.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/editing/ToolRules.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListLabels.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Text/FontRegistry.h"
#include "Tulm/UI/Icons.h"

#include <algorithm>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;
using Style = Tulm::DrawListStyle;

namespace {

constexpr uint32_t kBlue = Style::rgba(0, 0, 255, 255);
constexpr uint32_t kRed = Style::rgba(255, 0, 0, 255);
constexpr uint32_t kRouteBlue = Style::rgba(30, 144, 255, 255);
constexpr uint32_t kWhite = Style::rgba(255, 255, 255, 255);
// Text anchor 7: the glyph's foot on the point, so a pin stands on it.
constexpr int32_t kPinAnchor = 7;

// Alpha is the top byte and the other three are kept. A factor of 0.5 on alpha 255 gives 127.5,
// stored as 127; the clamp keeps a factor above 1 from overflowing the byte.
uint32_t withAlpha(uint32_t color, float factor) {
    const float alpha = std::clamp(float(color >> 24) * factor, 0.0f, 255.0f);
    return (color & 0x00FFFFFFu) | uint32_t(alpha) << 24;
}

// Glyphs of the icon font at world positions, in front of the route (batch 3).
class GlyphMarks {
public:
    // Sets up the text state shared by the glyphs that follow. What each push returns is added to
    // the label scope, so the state is bound to this object's lifetime and a block around it
    // limits its effect.
    GlyphMarks(Tulm::DrawList& list, float size, float outline, int32_t anchor)
        : list(list), label(list.labelScope()), font(Tulm::FontRegistry::findFont(*list.getContext(), "::remixicon")) {
        list.setTextMode(Tulm::DrawList::WORLD);
        list.setBatch(3);
        label.styles += list.pushStyleFloat(Style::TEXT_SIZE, size);
        label.styles += list.pushStyleInt(Style::TEXT_ANCHOR, anchor);
        label.styles += list.pushStyleFloat(Style::OUTLINE_WIDTH, outline);
        label.styles += list.pushStyleColor(Style::OUTLINE_COLOR, kWhite);
        if (font) {
            label.fonts += list.pushFont(font);
        }
    }
    void add(const char* glyph, const double3& at, uint32_t color) {
        // Without the icon font nothing is drawn, since another font would show the wrong glyphs
        // for these codes.
        if (!font) {
            return;
        }
        // Each glyph pushes its own colour on top of the previous one, so marks of different
        // colours can share one object.
        label.styles += list.pushStyleColor(Style::TEXT_COLOR, color);
        list.addText(glyph, std::strlen(glyph), at);
    }

private:
    Tulm::DrawList& list;
    Tulm::DrawList::LabelScope label;
    Tulm::Font* font;
};

} // namespace

PathFindingModeInteractionHandler::PathFindingModeInteractionHandler(Tulm::Context* context)
    : InteractionHandler(context) {
    acceptedKinds = AcceptedKinds;
    enabled = [context] { return IsToolModeLive(context, Tool::PathFinding); };
}

PathFindingModeInteractionHandler::~PathFindingModeInteractionHandler() = default;

// Returns a pointer the appendix still owns, or null without a project or its AR appendix; callers
// test it before use.
PathFinderContext* PathFindingModeInteractionHandler::currentContext() {
    Project* project = GlobalContext::Instance()->project;
    auto* appendix =
        project ? static_cast<AppendixARProject*>(project->findAppendix(typeid(AppendixARProject))) : nullptr;
    return appendix ? appendix->pathFinder.get() : nullptr;
}

void PathFindingModeInteractionHandler::hover(Tulm::PickContext& context) {
    hoverValid = groundPoint(context.ray(), &hoverPoint);
}

// A tap that misses the ground clears tapValid, so the point of an earlier tap is not used again.
void PathFindingModeInteractionHandler::onTap(Tulm::PickContext& context) {
    tapValid = groundPoint(context.ray(), &tapPoint);
}

void PathFindingModeInteractionHandler::update() {
    // Read before the base turns this frame's states into the lasting ones.
    const bool tapped = (flags & TAPPED) != 0;
    InteractionHandler::update();
    PathFinderContext* pathFinder = currentContext();
    // tapValid outlasts the tap, so the TAPPED bit read above is what limits each tap to one
    // endpoint.
    if (!tapValid || !tapped || !pathFinder || !isLive()) {
        return;
    }
    Project* project = GlobalContext::Instance()->project;
    // The endpoint takes the stage that is current now, at the update, together with the point the
    // tap stored.
    const PathEndpoint endpoint{tapPoint.x, tapPoint.y, tapPoint.z, project->selection().currentStage()};
    // Two taps in a row set the start and then the end. After that the target is PickNothing and
    // further taps change nothing until the panel selects a target again.
    if (pathFinder->pickTarget == PathFinderContext::PickStart) {
        pathFinder->setStart(endpoint);
        pathFinder->pickTarget = PathFinderContext::PickEnd;
    } else if (pathFinder->pickTarget == PathFinderContext::PickEnd) {
        pathFinder->setEnd(endpoint);
        pathFinder->pickTarget = PathFinderContext::PickNothing;
    }
}

void PathFindingModeInteractionHandler::accept(Tulm::SceneVisitor& visitor, float) {
    GlobalContext* global = GlobalContext::Instance();
    Project* project = global->project;
    PathFinderContext* pathFinder = currentContext();
    if (global->interactionMode != Tool::PathFinding || !project || !project->selection().currentStage() ||
        !pathFinder) {
        return;
    }
    ViewDrawList view(&visitor);
    if (!view) {
        return;
    }
    Tulm::DrawList& list = *view.get();
    const Tulm::Screen* screen = visitor.screen();
    const bool inside =
        screen && (static_cast<const Tulm::InputHandler*>(screen)->flags & Tulm::Screen::POINTER_INSIDE);
    const int32_t target = pathFinder->pickTarget;
    // The pin previews the next tap, so it is shown only while a tap would set an end and the
    // pointer is inside the screen. Half opacity sets it apart from the pins already placed.
    if (hoverValid && inside && (target == PathFinderContext::PickStart || target == PathFinderContext::PickEnd)) {
        const uint32_t base = offsetRGBA8(target == PathFinderContext::PickStart ? kBlue : kRed, 0.25f);
        GlyphMarks pin(list, 12.0f, 0.0f, kPinAnchor);
        pin.add(Icons::RouteEndpoint, hoverPoint, withAlpha(base, 0.5f));
    }

    // Points into the stored results, which stay unchanged during the loop; it is null when there
    // is no preceding segment to link to.
    const double3* previousEnd = nullptr;
    for (const PathSegment& segment : pathFinder->results) {
        // A segment without a known stage is not drawn and also breaks the chain: for stage A, an
        // unknown area and stage B, no dashed line joins A to B.
        if (!segment.stage || segment.points.empty()) {
            previousEnd = nullptr;
            continue;
        }
        const double3* points = segment.points.data();
        const size_t count = segment.points.size();
        // One scope per segment, so the dash styles pushed for a link do not carry over to the
        // next segment's solid line.
        Tulm::DrawList::Scope scope = list.scope();
        list.setSpaceDomain(Tulm::DrawList::WORLD);
        list.setBatch(2);
        scope.styles += list.pushStyleColor(Style::LINE_COLOR, kWhite);
        scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 2.0f);
        list.addPolyline(points, count, false);
        scope.styles += list.pushStyleInt(Style::POINT_SHAPE, Style::DISC);
        scope.styles += list.pushStyleColor(Style::POINT_COLOR, kWhite);
        scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 4.5f);
        list.addPoints(points, count);
        // The blue disc is half the size of the white one beneath it, which leaves a white rim.
        // The lines work the same way, with blue at width 1 over white at width 2.
        scope.styles += list.pushStyleColor(Style::POINT_COLOR, kRouteBlue);
        scope.styles += list.pushStyleFloat(Style::POINT_SIZE, 2.25f);
        list.addPoints(points, count);
        list.setBatch(3);
        scope.styles += list.pushStyleColor(Style::LINE_COLOR, kRouteBlue);
        scope.styles += list.pushStyleFloat(Style::LINE_WIDTH, 1.0f);
        list.addPolyline(points, count, false);
        // The link keeps the blue colour and width 1 pushed just above, and adds only the dash
        // pattern.
        if (previousEnd) {
            // Where the route changes stage: a dashed line between the two stages' ends, marked at both.
            scope.styles += list.pushStyleFloat(Style::DASH_LENGTH, 6.0f);
            scope.styles += list.pushStyleFloat(Style::DASH_GAP, 6.0f);
            scope.styles += list.pushStyleFloat(Style::DASH_SPEED, 0.0f);
            const double3 link[2] = {*previousEnd, points[0]};
            list.addPolyline(link, 2, false);
            GlyphMarks marks(list, 9.0f, 1.0f, 0);
            marks.add(Icons::RouteConnector, *previousEnd, kRouteBlue);
            marks.add(Icons::RouteConnector, points[0], kRouteBlue);
        }
        previousEnd = &segment.points.back();
    }

    const bool startLive = Statable::checkAlive(pathFinder->start.stage);
    const bool endLive = Statable::checkAlive(pathFinder->end.stage);
    // The pins depend only on their stage being alive, so they appear before any route is found
    // and also when a search fails.
    if (startLive || endLive) {
        GlyphMarks pins(list, 12.0f, 1.0f, kPinAnchor);
        if (startLive) {
            const PathEndpoint& e = pathFinder->start;
            pins.add(Icons::RouteEndpoint, double3(e.x, e.y, e.z), offsetRGBA8(kBlue, 0.25f));
        }
        if (endLive) {
            const PathEndpoint& e = pathFinder->end;
            pins.add(Icons::RouteEndpoint, double3(e.x, e.y, e.z), offsetRGBA8(kRed, 0.25f));
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
