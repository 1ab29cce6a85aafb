/*
 * Computes where plan objects are and how edits move them. A shape's position and bounds are
 * derived from its vertices on each call, and its editing methods raise REBUILD, which writes
 * through vertex() do not. A graph edge reads its ends instead, so it follows when a node moves.
 * An anchor stores a plain pointer to its target and a place on it; attaching records these and
 * moves nothing.
 */
#include "studio/document/PlanObjects.h"

#include <limits>

namespace Tulm::Studio::IntegrationUI {

namespace {

double3 transformed(const mat4& m, const double3& p) {
    return (m * double4(p, 1.0)).xyz;
}

} // namespace

void PlanAnchor::attachOffset(const PlanObject& on, const double3& position) {
    clear();
    kind = Offset;
    target = &on;
    offset = position - on.position();
}

void PlanAnchor::attachNearestSegment(const PlanShape& on, const double3& position) {
    clear();
    const auto& f = on.feature;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& s : f.segments) {
        // Skips segments too short for an edge and those whose range leaves the vertex array, so
        // the indexing below stays in bounds.
        if (s.offset < 0 || s.count < 2 || size_t(s.offset) + size_t(s.count) > f.vertices.size()) {
            continue;
        }
        const bool closed = (s.type & Tulm::Impl::SegmentType::Ring) != 0;
        const int edges = closed ? s.count : s.count - 1;
        for (int i = 0; i < edges; ++i) {
            const double3 a = f.vertices[size_t(s.offset + i)];
            const double3 b = f.vertices[size_t(s.offset + (i + 1) % s.count)];
            const double3 d = b - a;
            const double l = dot(d, d);
            // Clamped so that the nearest point stays on the edge; an edge of zero length uses its
            // start instead of dividing by zero. From (0,0,0) to (10,0,0), position (3,4,0) gives
            // u = 30 / 100 = 0.3 and a squared distance of 16.
            const double u = l > 0.0 ? std::clamp(dot(position - a, d) / l, 0.0, 1.0) : 0.0;
            const double3 c = a + d * u;
            const double distance = dot(position - c, position - c);
            if (distance < best) {
                best = distance;
                segment = s.offset + i;
                t = u;
            }
        }
    }
    // Without a usable edge the anchor stays cleared, with kind None.
    if (segment >= 0) {
        kind = NearestSegment;
        target = &on;
    }
}

PlanShape::PlanShape(Item* owner) : PlanItemObject(KIND_SHAPE, owner) {
    feature.featureType = Tulm::Impl::FeatureType::Polygons;
}

double3 PlanShape::position() const { return bounds().center; }

Box PlanShape::bounds() const {
    if (feature.vertices.empty()) {
        return Box{};
    }
    double3 lo = feature.vertices.front();
    double3 hi = lo;
    for (const double3& v : feature.vertices) {
        lo = min(lo, v);
        hi = max(hi, v);
    }
    // The centre is the middle of the box, not the vertex average: x values 2, 3 and 10 give
    // centre 6 and half extent 4.
    return Box{(lo + hi) * 0.5, (hi - lo) * 0.5};
}

bool PlanShape::edgeVertices(int64_t edge, uint32_t& first, uint32_t& second) const {
    if (edge < 0) {
        return false;
    }
    for (const auto& s : feature.segments) {
        int64_t edges = 0;
        if (s.type & Tulm::Impl::SegmentType::Ring) {
            edges = s.count > 2 ? s.count : (s.count == 2 ? 1 : 0);
        } else if (s.type & Tulm::Impl::SegmentType::Polyline) {
            edges = s.count > 1 ? s.count - 1 : 0;
        }
        // The edge number is counted down segment by segment. With an open polyline of 4 vertices
        // at offset 0 and a ring of 3 at offset 4, edge 5 becomes 5 - 3 = 2 in the ring, giving
        // vertices 6 and 4.
        if (edge < edges) {
            first = uint32_t(s.offset + edge);
            second = uint32_t(s.offset + (edge + 1) % s.count);
            return true;
        }
        edge -= edges;
    }
    return false;
}

void PlanShape::assign(const PlanShape& other) {
    if (&other == this) {
        return;
    }
    feature = other.feature;
    flags |= REBUILD;
}

// The feature type is kept, so an emptied shape can be filled again as the same kind.
void PlanShape::clear() {
    feature.vertices.clear();
    feature.indices.clear();
    feature.segments.clear();
    vertexReferences.clear();
    flags |= REBUILD;
}

void PlanShape::translate(const double3& delta) {
    for (double3& v : feature.vertices) {
        v += delta;
    }
    flags |= REBUILD;
}

void PlanShape::transform(const mat4& matrix) {
    for (double3& v : feature.vertices) {
        v = transformed(matrix, v);
    }
    flags |= REBUILD;
}

void PlanShape::apply(const PositionFunction& function) {
    for (size_t i = 0; i < feature.vertices.size(); ++i) {
        feature.vertices[i] = function(feature.vertices[i], uint32_t(i));
    }
    flags |= REBUILD;
}

void PlanShape::moveTo(const double3& target) {
    translate(target - position());
}

void PlanAnchoredPoint::transform(const mat4& matrix) {
    at = transformed(matrix, at);
}

Box PlanGraphEdge::bounds() const {
    if (!start || !end) {
        return Box{position(), double3(0.0)};
    }
    const double3 lo = min(start->position(), end->position());
    const double3 hi = max(start->position(), end->position());
    return Box{(lo + hi) * 0.5, (hi - lo) * 0.5};
}

double3 PlanGraphEdge::position() const {
    if (start && end) {
        return (start->position() + end->position()) * 0.5;
    }
    if (start) {
        return start->position();
    }
    return end ? end->position() : double3(0.0);
}

} // namespace Tulm::Studio::IntegrationUI
