#pragma once

#include "Tulm/Shape/Feature.h"

#include <cstdint>

// Vertex and segment edits of a feature record, used by the plan's shape editing and the shape operations.
// Segments stay back to back: every edit recomputes the offsets of the segments after it. Main thread only.
namespace Tulm::Impl::FeatureEditing {

// Where a vertex stands: its position in its segment, its global index and the segment; -1 everywhere when invalid.
struct VertexLocator {
    int32_t position = -1;
    int32_t vertexIndex = -1;
    int32_t segment = -1;

    bool valid() const { return segment >= 0; }
};

// Edges of one segment: count - 1 for an open polyline, count for a ring (one for two vertices), none otherwise.
int32_t edgeCount(const Feature::Segment& segment);

// A cursor on one segment of a feature.
struct SegmentCursor {
    Feature* feature = nullptr;
    int32_t segment = -1;
    int32_t firstEdge = 0;
    int32_t endEdge = 0;
    int32_t firstVertex = 0;
    int32_t endVertex = 0;

    // Fills the cursor for `index`; outside the segments the index becomes the segment count (-1 stays), the rest
    // is cleared and the answer is false.
    bool seek(int32_t index);
    // Inserts at min(position, count) (0 for a negative position) and seeks again.
    void insert(int32_t position, const Feature::Vertex* source, int32_t count);
    // Erases the vertex at the position clamped to 0 .. count - 1; invalid for an empty segment or a cursor
    // that is on no segment.
    VertexLocator erase(int32_t position);
};

// Invalid for a negative index, no segments or an index past the last vertex; with `allowEnd` such an index gives
// the end of the last segment.
VertexLocator locateVertex(const Feature& feature, int64_t index, bool allowEnd);
VertexLocator removeVertex(Feature& feature, int64_t index);
// Inserts after the located vertex (or at the end of the last segment); returns the located vertex.
VertexLocator insertVertices(Feature& feature, int64_t index, const Feature::Vertex* source, int32_t count);
// A feature without segments gets one covering all its vertices, of the kind its type says.
void ensureSegment(Feature& feature);
// Some segment is empty, an open polyline of one vertex or a ring of two vertices or fewer.
bool hasDegenerateSegment(const Feature& feature);
// One polygon, one outer ring of four vertices whose opposite edges are parallel.
bool isParallelogram(const Feature& feature);
// The parts a cascade splits the feature into (0 when it is one part).
int32_t partCount(const Feature& feature);
// Part `index` as a feature of its own; an empty feature for an index that is not a part.
Feature extractPart(const Feature& feature, int32_t index);
// The polygon as closed lines: each ring repeats its first vertex at its end.
Feature toOutline(const Feature& feature);
// Whether (x, y) lies inside the polygons on the ground plane (x, -z), holes excepted; false for other kinds.
bool containsGroundPoint(const Feature& feature, double x, double y);

} // namespace Tulm::Impl::FeatureEditing
