#include "Tulm/Plan/GraphEdge.h"

#include "Tulm/Plan/SegmentClip.h"
#include "Tulm/Plan/detail/Projection.h"
#include "Tulm/Scene/ScreenPick.h"

#include <cmath>

namespace Tulm::Plan {

using filament::math::double3;
using filament::math::float2;
using filament::math::mat4;

namespace {

const double3 kNowhere{0.0};

} // namespace

void GraphEdge::assign(const Object& source) {
    const GraphEdge* edge = source.asGraphEdge();
    if (!edge) {
        return;
    }
    center = edge->center;
    halfExtents = edge->halfExtents;
    auto copyEnd = [this](GraphNode*& end, std::unique_ptr<GraphNode>& own, const GraphNode* theirs) {
        if (!end && theirs) {
            own = std::make_unique<GraphNode>(KIND_GRAPH_NODE | OWNED_BY_EDGE);
            end = own.get();
            flags |= OWNS_DEPENDANTS;
        }
        if (end && theirs) {
            end->assign(*theirs);
        }
    };
    copyEnd(from, ownFrom, edge->from);
    copyEnd(to, ownTo, edge->to);
}

void GraphEdge::translate(const double3& delta) {
    if (from) {
        from->translate(delta);
    }
    if (to && to != from) {
        to->translate(delta);
    }
    center += delta;
}

bool GraphEdge::setElevation(double value) {
    if (value == elevation) {
        return false;
    }
    elevation = value;
    return true;
}

const double3& GraphEdge::vertex(int index) const {
    const GraphNode* end = index == 0 ? from : to;
    return end ? end->point : kNowhere;
}

double3& GraphEdge::vertex(int index) {
    GraphNode* end = index == 0 ? from : to;
    // Only reachable through an edge without ends, which callers do not edit.
    static double3 scratch;
    scratch = double3(0.0);
    return end ? end->point : scratch;
}

bool GraphEdge::segmentIndices(int, int& first, int& second) const {
    first = 0;
    second = 1;
    return true;
}

bool GraphEdge::segmentPoints(int, double3& first, double3& second) const {
    if (!hasEnds()) {
        return false;
    }
    first = from->point;
    second = to->point;
    return true;
}

std::pair<double3, double3> GraphEdge::segment(int) const {
    return hasEnds() ? std::pair{from->point, to->point} : std::pair{double3(0.0), double3(0.0)};
}

int GraphEdge::pickVertex(const PickContext* pick, double3* out, int, int, double radius) const {
    if (!pick || !hasEnds()) {
        return -1;
    }
    const PickRayF& ray = pick->record.rayF;
    const float r = ray.pixelScale * float(radius);
    auto hit = [&](const GraphNode* node) {
        const float2 p = detail::pixelsF(ray, node->point);
        const float dx = p.x - ray.x, dy = p.y - ray.y;
        return dx * dx + dy * dy < r * r;
    };
    const GraphNode* ends[2] = {from, to};
    for (int i = 0; i < 2; ++i) {
        if (hit(ends[i])) {
            if (out) {
                *out = ends[i]->point;
            }
            return i;
        }
    }
    return -1;
}

int GraphEdge::pickSegment(const PickContext* pick, double3* out, int, int, double radius) const {
    if (!pick || !hasEnds()) {
        return -1;
    }
    return pickSegmentOnScreen(pick->ray(), from->point, to->point, out, nullptr, radius) ? 0 : -1;
}

int GraphEdge::pick(const PickContext* pick, double3* out, int first, int end, double radius) const {
    return pickSegment(pick, out, first, end, radius);
}

bool GraphEdge::isVisible(const Impl::Frustum& frustum) const {
    return hasEnds() && segmentVisible(frustum, from->point, to->point);
}

bool GraphEdge::intersectsRect(const double3& c0, const double3& c1, const mat4& toPixels) const {
    if (!hasEnds()) {
        return false;
    }
    const double3 pa = detail::through(toPixels, from->point);
    const double3 pb = detail::through(toPixels, to->point);
    const float ax = float(pa.x), ay = float(pa.y), bx = float(pb.x), by = float(pb.y);
    const float x0 = float(c0.x), y0 = float(c0.y), x1 = float(c1.x), y1 = float(c1.y);
    const int ca = detail::outcode(ax, ay, x0, y0, x1, y1);
    const int cb = detail::outcode(bx, by, x0, y0, x1, y1);
    if (ca == 0 || cb == 0) {
        return true;
    }
    if (ca & cb) {
        return false;
    }
    return detail::splitsCorners(ax, ay, bx, by, x0, y0, x1, y1);
}

void GraphEdge::clear() {
    center = double3(0.0);
    halfExtents = double3(0.0);
    flags &= KIND_MASK;
    from = nullptr;
    to = nullptr;
    // What it owned goes with the ownership bit rather than being left behind.
    ownFrom.reset();
    ownTo.reset();
}

void GraphEdge::refresh() {
    if (!hasEnds()) {
        return;
    }
    const double3& a = from->point;
    const double3& b = to->point;
    center = (a + b) * 0.5;
    halfExtents = abs(a - b) * 0.5;
}

} // namespace Tulm::Plan
