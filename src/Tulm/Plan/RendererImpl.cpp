/*
 * Turns plan objects and overlay aids into draw-list primitives by reading the list's current
 * style, pushing values derived from it and popping them again. `begin` stores the view's camera,
 * frustum and draw list; the draw methods then write to the list they are given or to that one,
 * and do nothing when neither exists. Passing a list doesn't replace `begin`: framed labels, edge
 * arrows, guides and the marquee still use the stored camera or frustum. Framed nodes and edges
 * share `drawHalo`, and snap guides are built from `drawGuide`. The size presets stay pushed until
 * the caller pops them.
 */
#include "Tulm/Plan/RendererImpl.h"

#include "Tulm/Core/Color.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Plan/GraphEdge.h"
#include "Tulm/Plan/Label.h"
#include "Tulm/Plan/SegmentClip.h"
#include "Tulm/Plan/Shape.h"
#include "Tulm/Plan/SnapGeometry.h"
#include "Tulm/Plan/ViewPass.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Text/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Plan {

using filament::math::double2;
using filament::math::double3;
using filament::math::double4;
using S = DrawListStyle;
namespace FeatureType = Tulm::Impl::FeatureType;

namespace {

constexpr float kHighlight = 0.33f;

// Reads the slot as it stands now, with earlier pushes included, so a value derived from it
// depends on where in the push order it is read.
uint32_t color(DrawList& list, int slot) {
    return list.style().getColor(slot);
}

float number(DrawList& list, int slot) {
    return list.style().getFloat(slot);
}

// Pushes a colour slot brightened (or, negative, darkened) by k.
uint64_t brighten(DrawList& list, int slot, float k) {
    return uint64_t(list.pushStyleColor(slot, offsetRGBA8(color(list, slot), k)));
}

// Clamps first, then rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.7 gives 255.
uint32_t alphaByte(float alpha) {
    return uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
}

bool isZero(const double3& v) {
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// What one object's drawing pushed, undone when it goes: its styles, then the batch it found. The draw list's own
// scope also takes a scratch buffer from the shared ring, which no drawing here uses, at every object.
struct Pushed {
    // Reads the batch at construction, so the scope has to be made before the method calls
    // `setBatch`.
    explicit Pushed(DrawList& list) : list(list), batch(list.batch()) {}
    ~Pushed() {
        if (styles) {
            list.popStyle(styles);
        }
        list.setBatch(batch);
    }
    Pushed(const Pushed&) = delete;
    Pushed& operator=(const Pushed&) = delete;

    DrawList& list;
    // Every push made under this scope must be added here; one left out would stay on the list and
    // shift the pops of whoever pushed before.
    size_t styles = 0;
    int batch;
};

} // namespace

void RendererImpl::begin(const ViewPass& pass) {
    // Without a screen the previous camera stays in `ray`, while the frustum and the draw list are
    // replaced on each call.
    if (pass.screen) {
        ray.setCamera(pass.screen);
        ray.screen = pass.screen;
        ray.pixelScale = pass.pixelScale;
    }
    frustum = pass.frustum;
    drawList = pass.drawList;
    // Falls back to the scene's own list. The result may still be null, which the draw methods
    // check for.
    if (!drawList && pass.screen && pass.screen->getScene()) {
        drawList = static_cast<DrawList*>(pass.screen->getScene()->getDrawList());
    }
}

void RendererImpl::drawShape(Shape& shape, const Options& options, DrawList* list) {
    DrawList* l = target(list);
    if (!l) {
        return;
    }
    const Tulm::Impl::Feature& f = shape.feature;
    Pushed scope(*l);
    // The fill is added before the highlight colours are pushed, so it keeps its own colour.
    // `fillAlpha` multiplies the alpha already in the style: 200 with 0.5 gives 100.
    if (options.fill && (f.featureType & FeatureType::Polygons)) {
        scope.styles += l->pushStyleColor(S::FILL_COLOR, scaleAlphaRGBA8(color(*l, S::FILL_COLOR), options.fillAlpha));
        l->addTriangles(f.vertices.data(), f.vertices.size(), f.indices.data(), f.indices.size());
    }
    if (options.highlight) {
        for (int slot : {S::POINT_COLOR, S::POINT_BORDER_COLOR, S::LINE_COLOR, S::FILL_COLOR}) {
            scope.styles += brighten(*l, slot, kHighlight);
        }
    }
    if (!f.segments.empty()) {
        if (!(f.featureType & FeatureType::Points)) {
            const bool closed = (f.featureType & FeatureType::Polygons) != 0;
            for (const auto& s : f.segments) {
                // Skips empty ranges and ranges that reach past the vertices. A negative offset is
                // ruled out first because the cast to size_t would wrap it to a huge value.
                if (s.offset >= 0 && s.count > 0 && size_t(s.offset) + size_t(s.count) <= f.vertices.size()) {
                    l->addPolyline(f.vertices.data() + s.offset, size_t(s.count), closed);
                }
            }
        }
    } else {
        // With no segments the whole vertex list counts as one closed outline, whatever the
        // feature type.
        l->addPolyline(f.vertices.data(), f.vertices.size(), true);
    }
    if (options.points) {
        l->addPoints(f.vertices.data(), f.vertices.size());
    }
    if (options.box && !isZero(shape.halfExtents)) {
        scope.styles += l->pushStyleColor(S::LINE_COLOR, scaleAlphaRGBA8(color(*l, S::LINE_COLOR), 0.1f));
        scope.styles += l->pushStyleInt(S::SHAPE_FLAGS, S::DRAW_OUTLINE);
        l->addBox(shape.center, shape.halfExtents);
    }
}

void RendererImpl::drawLabel(Label& label, const Options& options, DrawList* list) {
    DrawList* l = target(list);
    if (!l) {
        return;
    }
    // Taken before the anchor's style is pushed, so that style has no say in the text size.
    const float size = number(*l, S::TEXT_SIZE) - (options.pressed ? 2.0f : 0.0f);
    double3 at = label.point;
    if (options.anchor) {
        pushObjectStyle(*options.anchor);
        {
            // This scope has to end before `popObjectStyle`: styles come off in reverse order, and
            // the object's lie underneath.
            Pushed scope(*l);
            scope.styles += l->pushStyleFloat(S::POINT_SIZE, size);
            scope.styles += l->pushStyleColor(S::POINT_COLOR, 0);
            scope.styles += l->pushStyleFloat(S::POINT_BORDER_WIDTH, 1.0f);
            const double3 anchorAt = options.anchor->position();
            if (options.box) {
                scope.styles += brighten(*l, S::POINT_BORDER_COLOR, 0.5f);
                l->addPoints(&anchorAt, 1);
                at = anchorAt;
            } else {
                l->addPoints(&anchorAt, 1);
                const double3 leader[2] = {anchorAt, label.point};
                l->addLines(leader, 2, nullptr, 0);
            }
        }
        popObjectStyle();
    }
    Pushed scope(*l);
    if (options.highlight) {
        scope.styles += brighten(*l, S::TEXT_COLOR, kHighlight);
        scope.styles += brighten(*l, S::OUTLINE_COLOR, kHighlight);
    }
    scope.styles += l->pushStyleFloat(S::TEXT_SIZE, size);
    scope.styles += l->pushStyleFloat(S::OUTLINE_WIDTH, 1.0f);
    const std::string& text = label.text && !label.text->empty() ? *label.text : emptyText;
    TextBounds box;
    // Fills `box`, which the fields below and the frame depend on. With several views the label
    // keeps the box of the last one drawn.
    l->addText(text.data(), text.size(), at, &box);
    label.center = double3(box.centerX, box.centerY, 0.0);
    label.halfExtents = double3(box.halfWidth, box.halfHeight, 0.0);
    if (options.framed) {
        // Finds the text position in window pixels. The matrix expects camera-relative points, so
        // the camera position is subtracted first; dividing by w finishes the projection.
        const double4 h = ray.windowFromRelative * double4(at - ray.cameraPosition, 1.0);
        const double2 p = h.xy / h.w;
        const int batch = l->batch();
        l->setBatch(2);
        l->pushTransform(ray.relativeFromWindow, true);
        // Pads the text box by 2 pixels on each side. At p = (100, 50) with centre 0 and half
        // extents 30 by 8 this is a rectangle from (68, 40), 64 wide and 20 high.
        l->addRect(p.x + label.center.x - label.halfExtents.x - 2.0, p.y + label.center.y - label.halfExtents.y - 2.0,
                   2.0 * label.halfExtents.x + 4.0, 2.0 * label.halfExtents.y + 4.0, 0.0);
        l->popTransform(1);
        l->setBatch(batch);
    }
}

void RendererImpl::drawNode(GraphNode& node, const Options& options, DrawList* list) {
    DrawList* l = target(list);
    if (!l) {
        return;
    }
    // Kept from before the highlight is pushed: the framed rings below shade this value, so
    // highlight and frame don't add up.
    const uint32_t c = color(*l, S::POINT_COLOR);
    const uint32_t d = node.flags & (Object::ANCHORED | Object::TRANSIT);
    const float size = number(*l, S::POINT_SIZE) + (d == (Object::ANCHORED | Object::TRANSIT) ? 2.0f : 0.0f) -
                       (options.pressed ? 2.0f : 0.0f);
    Pushed scope(*l);
    // The list's size as it stands needs no push of its own (the plain node, most of a plan).
    if (size != number(*l, S::POINT_SIZE)) {
        scope.styles += l->pushStyleFloat(S::POINT_SIZE, size);
    }
    if (options.highlight) {
        scope.styles += l->pushStyleColor(S::POINT_COLOR, offsetRGBA8(c, kHighlight));
    }
    const double3& at = node.point;
    if (d != 0) {
        const int shape = d == (Object::ANCHORED | Object::TRANSIT) ? S::DIAMOND
                          : d == Object::ANCHORED                    ? S::SQUARE
                                                                     : S::DISC;
        scope.styles += l->pushStyleInt(S::POINT_SHAPE, shape);
        if (options.framed) {
            // A framed node with a flag gets two rings of the same size, a light one 2 wide and a
            // dark one 1 wide on top. `scope` puts the batch back.
            l->setBatch(3);
            scope.styles += l->pushStyleColor(S::POINT_COLOR, 0);
            scope.styles += l->pushStyleFloat(S::POINT_SIZE, size + 2.0f);
            scope.styles += l->pushStyleColor(S::POINT_BORDER_COLOR, offsetRGBA8(c, kHighlight));
            scope.styles += l->pushStyleFloat(S::POINT_BORDER_WIDTH, 2.0f);
            l->addPoints(&at, 1);
            scope.styles += l->pushStyleColor(S::POINT_BORDER_COLOR, offsetRGBA8(c, -kHighlight));
            scope.styles += l->pushStyleFloat(S::POINT_BORDER_WIDTH, 1.0f);
            l->addPoints(&at, 1);
        } else {
            // The border takes the point colour here, highlight included. This must come before
            // the point colour is set to 0, or the ring would turn transparent as well.
            scope.styles += l->pushStyleColor(S::POINT_BORDER_COLOR, color(*l, S::POINT_COLOR));
            scope.styles += l->pushStyleFloat(S::POINT_BORDER_WIDTH, 1.0f);
            scope.styles += l->pushStyleColor(S::POINT_COLOR, 0);
            scope.styles += l->pushStyleFloat(S::POINT_SIZE, size + 1.0f);
            l->addPoints(&at, 1);
        }
    } else if (options.framed) {
        drawHalo(&at, 1, {false, true, 2.0f, kHighlight, 1.0f}, l);
    } else {
        l->addPoints(&at, 1);
    }
}

void RendererImpl::drawEdge(GraphEdge& edge, const Options& options, DrawList* list) {
    DrawList* l = target(list);
    if (!l || !edge.hasEnds()) {
        return;
    }
    Pushed scope(*l);
    if (options.highlight) {
        const uint32_t c = offsetRGBA8(color(*l, S::POINT_COLOR), kHighlight);
        scope.styles += l->pushStyleColor(S::LINE_COLOR, c);
        scope.styles += l->pushStyleColor(S::POINT_COLOR, c);
    }
    const double3 ends[2] = {edge.from->point, edge.to->point};
    if (options.framed) {
        drawHalo(ends, 2, {true, options.points, 2.0f, kHighlight, 1.0f}, l);
    } else {
        l->addLines(ends, 2, nullptr, 0);
    }
    if (options.arrow == 0 || options.arrow == 1) {
        const double3 middle = (ends[0] + ends[1]) * 0.5;
        // Projects both ends, so that the arrow follows the edge's direction in the view and not
        // in the plan.
        const double4 a = ray.projectionViewRotation * double4(ends[0] - ray.cameraPosition, 1.0);
        const double4 b = ray.projectionViewRotation * double4(ends[1] - ray.cameraPosition, 1.0);
        const double2 delta = b.xy / b.w - a.xy / a.w;
        // An edge running up the view has an atan2 of pi/2 and gets rotation 0; one running right
        // has 0 and gets pi/2. `arrow` 1 adds pi to turn the triangle round.
        const double rotation = M_PI / 2.0 - std::atan2(delta.y, delta.x) + (options.arrow == 1 ? M_PI : 0.0);
        Pushed arrow(*l);
        arrow.styles += l->pushStyleInt(S::POINT_SHAPE, S::TRIANGLE);
        arrow.styles += l->pushStyleFloat(S::POINT_SIZE, 10.0f);
        arrow.styles += l->pushStyleFloat(S::POINT_ROTATION, float(rotation));
        if (options.framed) {
            drawHalo(&middle, 1, {false, true, 2.0f, kHighlight, 1.0f}, l);
        } else {
            l->addPoints(&middle, 1);
        }
    }
}

void RendererImpl::drawHalo(const double3* points, size_t count, const HaloOptions& options, DrawList* list) {
    DrawList* l = target(list);
    if (!l || !points || count == 0) {
        return;
    }
    const int batch = l->batch();
    const float scale = number(*l, S::PIXEL_SCALE);
    const uint32_t alpha = alphaByte(options.alpha);
    // Both colours are read before anything is pushed, so the second pass darkens the original
    // colour and not the lightened one.
    const uint32_t point = color(*l, S::POINT_COLOR);
    const uint32_t line = color(*l, S::LINE_COLOR);
    auto add = [&] {
        if (options.lines) {
            l->addPolyline(points, count, false);
        }
        if (options.points) {
            l->addPoints(points, count);
        }
    };
    l->setBatch(2);
    size_t pushed = 0;
    pushed += l->pushStyleColor(S::POINT_COLOR, withAlphaRGBA8(offsetRGBA8(point, options.shade), alpha));
    // The underlay grows by the halo width: width 2 at pixel scale 1 turns a point of 6 into 8.
    // Lines grow by half of it, from 0.625 to 1.625.
    pushed += l->pushStyleFloat(S::POINT_SIZE, options.width * scale + number(*l, S::POINT_SIZE));
    pushed += l->pushStyleFloat(S::POINT_BORDER_WIDTH, 0.0f);
    pushed += l->pushStyleColor(S::LINE_COLOR, withAlphaRGBA8(offsetRGBA8(line, options.shade), alpha));
    pushed += l->pushStyleFloat(S::LINE_WIDTH, options.width * scale * 0.5f + number(*l, S::LINE_WIDTH));
    pushed += l->pushStyleFloat(S::DASH_LENGTH, 0.0f);
    pushed += l->pushStyleFloat(S::DASH_GAP, 0.0f);
    pushed += l->pushStyleFloat(S::DASH_SPEED, 0.0f);
    add();
    // Brings back the caller's sizes, border and dashes for the top pass, which changes just the
    // two colours. `alpha` therefore applies to the underlay alone.
    l->popStyle(pushed);
    l->setBatch(3);
    pushed = 0;
    pushed += l->pushStyleColor(S::POINT_COLOR, offsetRGBA8(point, -options.shade));
    pushed += l->pushStyleColor(S::LINE_COLOR, offsetRGBA8(line, -options.shade));
    add();
    l->popStyle(pushed);
    l->setBatch(batch);
}

void RendererImpl::drawMarker(const double3& point, const MarkerOptions& options, DrawList* list) {
    DrawList* l = target(list);
    if (!l) {
        return;
    }
    const float size = number(*l, S::POINT_SIZE) - (options.pressed ? 2.0f : 0.0f);
    Pushed scope(*l);
    l->setBatch(3);
    for (int slot : {S::POINT_COLOR, S::POINT_BORDER_COLOR, S::LINE_COLOR, S::FILL_COLOR}) {
        scope.styles += brighten(*l, slot, options.shade);
    }
    scope.styles += l->pushStyleFloat(S::POINT_SIZE, size * options.scale);
    scope.styles += l->pushStyleFloat(S::POINT_BORDER_WIDTH, 0.0f);
    l->addPoints(&point, 1);
    // These pushes stack over the dot's own and are popped together with them. Size 6 at scale 1
    // gives a dot of 6 and a ring of 12.
    scope.styles += l->pushStyleFloat(S::POINT_SIZE, 2.0f * size * options.scale);
    scope.styles += l->pushStyleColor(S::POINT_COLOR, 0);
    scope.styles += l->pushStyleFloat(S::POINT_BORDER_WIDTH, 1.0f);
    l->addPoints(&point, 1);
}

void RendererImpl::drawGuide(const double3& point, const double3& direction, const GuideOptions& options,
                             DrawList* list) {
    DrawList* l = target(list);
    if (!l) {
        return;
    }
    // Far enough to leave the view; the part inside it is what is drawn (a line the clip misses keeps its ends).
    auto clipped = [&](const double3& d, double3* segment) {
        // `d` isn't normalised, so the reach grows with its length: a unit direction goes 65536
        // units each way.
        segment[0] = point - 65536.0 * d;
        segment[1] = point + 65536.0 * d;
        double3 a, b;
        if (clipSegment(frustum, segment[0], segment[1], &a, &b).visible) {
            segment[0] = a;
            segment[1] = b;
        }
    };
    auto draw = [&](const double3* segment, bool solid, bool half) {
        size_t pushed = 0;
        pushed += l->pushStyleColor(S::LINE_COLOR, S::rgba(32, 32, 32, alphaByte(options.underlayAlpha)));
        l->addLines(segment, 2, nullptr, 0);
        pushed += l->pushStyleColor(S::LINE_COLOR,
                                    S::rgba(255, 255, 255, alphaByte(options.lineAlpha * (half ? 0.5f : 1.0f))));
        // The dash style is pushed after the dark line was added, so dashes break up the light
        // line alone and the dark one shows in the gaps.
        if (!solid) {
            pushed += l->pushStyleFloat(S::DASH_LENGTH, 6.0f);
            pushed += l->pushStyleFloat(S::DASH_GAP, 6.0f);
        }
        l->addLines(segment, 2, nullptr, 0);
        l->popStyle(pushed);
    };
    const int batch = l->batch();
    l->setBatch(2);
    if (options.flags & GuideOptions::LINE) {
        double3 segment[2];
        clipped(direction, segment);
        draw(segment, options.flags & GuideOptions::SOLID, options.flags & GuideOptions::HALF_ALPHA);
    }
    if (options.flags & GuideOptions::CROSSING) {
        double3 segment[2];
        // Swapping x and z and turning one sign gives a right angle for a horizontal direction:
        // (1, 0, 0) becomes (0, 0, -1).
        clipped(double3(direction.z, direction.y, -direction.x), segment);
        draw(segment, options.flags & GuideOptions::CROSSING_SOLID, options.flags & GuideOptions::CROSSING_HALF_ALPHA);
    }
    l->setBatch(batch);
}

void RendererImpl::drawSnapGuides(const SnapGeometry& geometry, const SnapResult& snap) {
    const float faint = snap.kind != 0 ? 0.05f : 0.1f;
    // 0x13 contains LINE and SOLID but not CROSSING, so each call draws one solid line.
    const GuideOptions quiet{0x13, faint, faint};
    const GuideOptions strong{0x13, 0.33f, 0.33f};
    for (const SnapGeometry::Line& line : geometry.lines) {
        drawGuide(line.a, line.b - line.a, quiet);
    }
    auto through = [&](int32_t index) {
        if (index >= 0 && size_t(index) < geometry.lines.size()) {
            const SnapGeometry::Line& line = geometry.lines[size_t(index)];
            drawGuide(snap.point, line.b - line.a, strong);
        }
    };
    if (snap.kind == 1 && snap.index >= 0 && size_t(snap.index) < geometry.crossings.size()) {
        const SnapGeometry::Crossing& c = geometry.crossings[size_t(snap.index)];
        through(c.first);
        through(c.second);
    } else if (snap.kind == 2) {
        through(snap.index);
    }
}

void RendererImpl::drawMarquee(const double2& a, const double2& b, DrawList* list) {
    DrawList* l = target(list);
    if (!l) {
        return;
    }
    const double2 lo = min(a, b), hi = max(a, b);
    constexpr double depth = 0.99;
    // The first corner is repeated at the end to close the outline, as the polyline is added open.
    const double3 run[5] = {{lo.x, lo.y, depth}, {hi.x, lo.y, depth}, {hi.x, hi.y, depth}, {lo.x, hi.y, depth},
                            {lo.x, lo.y, depth}};
    // The corners are window pixels and this matrix carries them back to camera-relative space, so
    // `begin` must have set the camera.
    l->pushTransform(ray.relativeFromWindow, true);
    {
        Pushed scope(*l);
        l->setBatch(3);
        scope.styles += l->pushStyleFloat(S::LINE_WIDTH, 2.0f);
        scope.styles += l->pushStyleColor(S::LINE_COLOR, S::rgba(0, 0, 0, 128));
        l->addPolyline(run, 5, false);
        scope.styles += l->pushStyleFloat(S::LINE_WIDTH, 0.5f);
        scope.styles += l->pushStyleColor(S::LINE_COLOR, S::rgba(255, 255, 255, 255));
        l->addPolyline(run, 5, false);
    }
    l->popTransform(1);
}

// Works on `drawList` alone, so a push and its pop must both come before the next `begin`, which
// may switch lists. Without a list nothing is pushed and the count is 0.
int RendererImpl::pushSizes(float pointSize, float lineWidth) {
    if (!drawList) {
        return 0;
    }
    return drawList->pushStyleFloat(S::POINT_SIZE, pointSize) + drawList->pushStyleFloat(S::LINE_WIDTH, lineWidth);
}

int RendererImpl::popSizes() {
    return drawList ? int(drawList->popStyle(2)) : 0;
}

int RendererImpl::pushSmall() {
    return pushSizes(4.0f, 0.625f);
}

int RendererImpl::popSmall() {
    return popSizes();
}

int RendererImpl::pushMedium() {
    return pushSizes(6.0f, 0.9375f);
}

int RendererImpl::popMedium() {
    return popSizes();
}

int RendererImpl::pushLarge() {
    return pushSizes(8.0f, 1.25f);
}

int RendererImpl::popLarge() {
    return popSizes();
}

} // namespace Tulm::Plan
