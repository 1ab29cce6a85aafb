/*
 * Edits and queries on a feature whose vertices lie in one array, cut into segments by offset and
 * count. An edit by global vertex index goes through `locateVertex` to a segment and position,
 * then through a `SegmentCursor`, which changes the vertex array, the segment's count and the
 * later offsets together. The queries that reach vertices through offsets check `segmentsInBounds`
 * first and give an empty or negative answer when it fails. Parts and outlines are built as new
 * features, so the source stays as it was.
 */
#include "studio/document/FeatureEditing.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Impl::FeatureEditing {

namespace {

// Runs front to back, since each offset builds on the one just refreshed. Counts 5, 3, 2 give
// offsets 0, 5, 8 when the first is 0. Segment 0 has no predecessor and keeps its offset, hence
// the lower bound of 1.
void recomputeOffsets(Feature& feature, size_t from) {
    for (size_t i = std::max<size_t>(from, 1); i < feature.segments.size(); ++i) {
        feature.segments[i].offset = feature.segments[i - 1].offset + feature.segments[i - 1].count;
    }
}

Feature::Vertex cross(const Feature::Vertex& a, const Feature::Vertex& b) {
    return Feature::Vertex(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double squaredLength(const Feature::Vertex& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

} // namespace

int32_t edgeCount(const Feature::Segment& segment) {
    if (segment.type & SegmentType::Polyline) {
        return segment.count < 2 ? 0 : segment.count - 1;
    }
    if (segment.type & SegmentType::Ring) {
        // A ring does not store its first vertex twice, so the closing edge makes as many edges as
        // vertices. With two vertices the way back would be the same edge again.
        return segment.count < 2 ? 0 : segment.count == 2 ? 1 : segment.count;
    }
    return 0;
}

bool SegmentCursor::seek(int32_t index) {
    const int32_t n = int32_t(feature ? feature->segments.size() : 0);
    if (index < 0 || index >= n) {
        // With three segments, both 7 and -5 become 3; only -1 is kept.
        segment = index == -1 ? -1 : n;
        firstEdge = endEdge = firstVertex = endVertex = 0;
        return false;
    }
    segment = index;
    firstEdge = 0;
    // Edge numbers run through the whole feature, and the end values are exclusive. For an open
    // line of 3 vertices followed by a ring of 4, seeking 1 gives edges 2 to 6 and, with offset 3,
    // vertices 3 to 7.
    for (int32_t i = 0; i < index; ++i) {
        firstEdge += edgeCount(feature->segments[size_t(i)]);
    }
    const Feature::Segment& s = feature->segments[size_t(index)];
    endEdge = firstEdge + edgeCount(s);
    firstVertex = s.offset;
    endVertex = s.offset + s.count;
    return true;
}

void SegmentCursor::insert(int32_t position, const Feature::Vertex* source, int32_t count) {
    if (!feature || segment < 0 || segment >= int32_t(feature->segments.size()) || count <= 0 || !source) {
        return;
    }
    Feature::Segment& s = feature->segments[size_t(segment)];
    const int32_t at = std::clamp(position, 0, s.count);
    // The limit keeps the iterator valid if the segment claims more vertices than the array has.
    // `source` must not point into this feature's own vertices, because a vector cannot insert a
    // range of itself.
    const size_t where = std::min(feature->vertices.size(), size_t(s.offset) + size_t(at));
    feature->vertices.insert(feature->vertices.begin() + ptrdiff_t(where), source, source + count);
    s.count += count;
    recomputeOffsets(*feature, size_t(segment) + 1);
    // The vertex and edge ranges held by the cursor are out of date once the count has changed.
    seek(segment);
}

VertexLocator SegmentCursor::erase(int32_t position) {
    if (!feature || segment < 0 || segment >= int32_t(feature->segments.size())) {
        return {};
    }
    Feature::Segment& s = feature->segments[size_t(segment)];
    // Has to come before the clamp, whose upper bound would otherwise be -1, below its lower one.
    // A segment that loses its last vertex stays in the list with count 0.
    if (s.count <= 0) {
        return {};
    }
    const int32_t at = std::clamp(position, 0, s.count - 1);
    const size_t where = size_t(s.offset) + size_t(at);
    if (where >= feature->vertices.size()) {
        return {};
    }
    feature->vertices.erase(feature->vertices.begin() + ptrdiff_t(where));
    s.count -= 1;
    recomputeOffsets(*feature, size_t(segment) + 1);
    const int32_t index = segment;
    seek(index);
    // Tells where the vertex stood before the erase. After erasing the last of four vertices the
    // position is 3, which now equals the count.
    return VertexLocator{at, int32_t(where), index};
}

VertexLocator locateVertex(const Feature& feature, int64_t index, bool allowEnd) {
    if (index < 0 || feature.segments.empty()) {
        return {};
    }
    for (size_t i = 0; i < feature.segments.size(); ++i) {
        const Feature::Segment& s = feature.segments[i];
        // The sum is made in 64 bits so that it cannot overflow. With counts 3 and 4 from offset
        // 0, index 5 gives position 2 in segment 1. An empty segment matches no index.
        if (index >= s.offset && index < int64_t(s.offset) + s.count) {
            return VertexLocator{int32_t(index - s.offset), int32_t(index), int32_t(i)};
        }
    }
    if (!allowEnd) {
        return {};
    }
    const Feature::Segment& last = feature.segments.back();
    if (index < int64_t(last.offset) + last.count) {
        return {}; // inside a gap that segments do not cover
    }
    // The end is one past the last vertex, so no vertex stands there: with counts 3 and 4, index 7
    // or 50 gives position 4, vertex 7, segment 1.
    return VertexLocator{last.count, last.offset + last.count, int32_t(feature.segments.size() - 1)};
}

VertexLocator removeVertex(Feature& feature, int64_t index) {
    // The end is not allowed here because there is no vertex there to erase.
    const VertexLocator at = locateVertex(feature, index, false);
    if (!at.valid()) {
        return at;
    }
    SegmentCursor cursor{&feature};
    cursor.seek(at.segment);
    return cursor.erase(at.position);
}

VertexLocator insertVertices(Feature& feature, int64_t index, const Feature::Vertex* source, int32_t count) {
    // Has to run first, since `locateVertex` finds nothing in a feature without segments. The
    // segment stays even if the index turns out to be invalid.
    ensureSegment(feature);
    const VertexLocator at = locateVertex(feature, index, true);
    if (at.valid()) {
        SegmentCursor cursor{&feature};
        cursor.seek(at.segment);
        // At the end of a segment of 4 the position is 4, and the resulting 5 is clamped back to 4
        // by `insert`, so the vertices are appended.
        cursor.insert(at.position + 1, source, count);
    }
    return at;
}

void ensureSegment(Feature& feature) {
    if (!feature.segments.empty()) {
        return;
    }
    uint32_t type = 0;
    if (feature.featureType & FeatureType::Points) {
        type = SegmentType::PointSet;
    } else if (feature.featureType & FeatureType::Lines) {
        type = SegmentType::Polyline;
    } else if (feature.featureType & FeatureType::Polygons) {
        type = SegmentType::Ring;
    } else if (feature.featureType & 8) {
        type = 16; // the fourth kind: one segment over what is there, no vertex made up
    }
    Feature::appendSegment(feature, type, nullptr, int32_t(feature.vertices.size()));
}

bool hasDegenerateSegment(const Feature& feature) {
    return std::any_of(feature.segments.begin(), feature.segments.end(), [](const Feature::Segment& s) {
        return s.count <= 0 || ((s.type & SegmentType::Polyline) && s.count == 1) ||
               ((s.type & SegmentType::Ring) && s.count <= 2);
    });
}

bool isParallelogram(const Feature& feature) {
    if (!isSinglePolygon(feature) || feature.segments.empty() || feature.segments[0].count != 4 ||
        !feature.segmentsInBounds()) {
        return false;
    }
    const Feature::Vertex* p = feature.vertices.data() + feature.segments[0].offset;
    // The cross product of parallel edges is zero. The limit applies to its squared length, so the
    // product must be shorter than 0.01 whatever the lengths of the edges. Corners (0,0,0),
    // (2,0,0), (3,0,-1), (1,0,-1) give zero for both pairs.
    return squaredLength(cross(p[1] - p[0], p[3] - p[2])) < 1e-4 &&
           squaredLength(cross(p[2] - p[1], p[0] - p[3])) < 1e-4;
}

int32_t partCount(const Feature& feature) {
    if (feature.featureType & FeatureType::Points) {
        return feature.vertices.size() > 2 ? int32_t(feature.segments.size()) : 0;
    }
    // Each line is a part, numbered as in `extractPart`: three lines give 3, a single line gives
    // 0.
    if (feature.featureType & FeatureType::Lines) {
        return feature.segments.size() > 1 ? int32_t(feature.segments.size()) : 0;
    }
    if (isMultiPolygon(feature)) {
        return feature.outerRingCount();
    }
    return 0;
}

Feature extractPart(const Feature& feature, int32_t index) {
    Feature part;
    if (index < 0 || !feature.segmentsInBounds()) {
        return part;
    }
    const auto copySegment = [&](const Feature::Segment& s, uint32_t type, int32_t parent) {
        Feature::appendSegment(part, type, feature.vertices.data() + s.offset, s.count);
        part.segments.back().parent = parent;
    };
    if (feature.featureType & (FeatureType::Points | FeatureType::Lines)) {
        if (index >= int32_t(feature.segments.size())) {
            return part;
        }
        part.featureType = feature.featureType;
        const Feature::Segment& s = feature.segments[size_t(index)];
        copySegment(s, s.type & ~1u, -1);
        return part;
    }
    int32_t outer = -1;
    for (size_t i = 0, seen = 0; i < feature.segments.size(); ++i) {
        // `seen` advances only on rings without a parent. In the order outer, hole, outer, part 1
        // is therefore segment 2.
        if (feature.segments[i].parent == -1 && int32_t(seen++) == index) {
            outer = int32_t(i);
            break;
        }
    }
    if (outer < 0) {
        return part;
    }
    part.featureType = feature.featureType;
    copySegment(feature.segments[size_t(outer)], SegmentType::Ring, -1);
    for (const Feature::Segment& s : feature.segments) {
        if (s.parent == outer) {
            // The outer ring was copied first and is segment 0 of the part, so the holes' parent
            // changes from `outer` to 0.
            copySegment(s, SegmentType::Ring, 0);
        }
    }
    return part;
}

Feature toOutline(const Feature& feature) {
    Feature outline;
    outline.featureType = feature.featureType;
    outline.setKind(FeatureType::Lines);
    if (!feature.segmentsInBounds()) {
        return outline;
    }
    for (const Feature::Segment& s : feature.segments) {
        if (s.count <= 0) {
            continue;
        }
        const Feature::Vertex* first = feature.vertices.data() + s.offset;
        Feature::appendSegment(outline, SegmentType::Polyline | (s.type & 1u), first, s.count);
        // Works because the segment just appended ends the vertex array, so one more vertex and a
        // higher count extend it. `first` points into the source and survives a reallocation of
        // the outline. A ring of 4 becomes a line of 5 vertices with the same 4 edges.
        outline.vertices.push_back(*first);
        outline.segments.back().count += 1;
    }
    return outline;
}

bool containsGroundPoint(const Feature& feature, double x, double y) {
    if (!(feature.featureType & FeatureType::Polygons) || !feature.segmentsInBounds()) {
        return false;
    }
    // Even-odd rule: each edge crossed on the way from the point towards +x flips the answer. In a
    // square from 0 to 4, point (1, 1) crosses only the edge at x = 4 and is inside; a hole around
    // it adds one more crossing and turns it back. Ring order and parents play no part.
    bool inside = false;
    for (const Feature::Segment& s : feature.segments) {
        const Feature::Vertex* v = feature.vertices.data() + s.offset;
        for (int32_t i = 0, j = s.count - 1; i < s.count; j = i++) {
            const double xi = v[i].x, yi = -v[i].z, xj = v[j].x, yj = -v[j].z;
            // The first test is half-open: a vertex level with the point is not counted twice, and
            // a level edge is passed over, which also keeps the divisor from being zero.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
                inside = !inside;
            }
        }
    }
    return inside;
}

} // namespace Tulm::Impl::FeatureEditing
