#pragma once

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"

#include <cstdint>
#include <vector>

// What a draw list recorded, read back from its buffers: every point with its encoded size, shape, rotation,
// border width and colours' alpha, and every line segment's colour alpha, per batch.
struct RecordedPoint {
    float x, y, z;
    float size, borderWidth, shape, rotation;
    uint32_t fillAlpha, borderAlpha;
};

inline std::vector<RecordedPoint> recordedPoints(const Tulm::DrawList& list, int batch) {
    std::vector<RecordedPoint> out;
    const Tulm::DrawList::Buffer& b = list.batchBuffer(batch, Tulm::DrawList::POINTS);
    const auto* v = reinterpret_cast<const Tulm::DrawList::PointVertex*>(b.vertices.data);
    for (uint64_t i = 0; i < b.vertices.count; ++i) {
        out.push_back({v[i].position[0], v[i].position[1], v[i].position[2], v[i].params[0], v[i].params[1],
                       v[i].params[2], v[i].params[3], v[i].fill >> 24, v[i].border >> 24});
    }
    return out;
}

// The segments of a batch: each is four line vertices.
inline std::vector<uint32_t> recordedSegmentAlphas(const Tulm::DrawList& list, int batch) {
    std::vector<uint32_t> out;
    const Tulm::DrawList::Buffer& b = list.batchBuffer(batch, Tulm::DrawList::LINES);
    const auto* v = reinterpret_cast<const Tulm::DrawList::LineVertex*>(b.vertices.data);
    for (uint64_t i = 0; i + 3 < b.vertices.count; i += 4) {
        out.push_back(v[i].color >> 24);
    }
    return out;
}

inline uint64_t recordedTriangleIndices(const Tulm::DrawList& list, int batch) {
    return list.batchBuffer(batch, Tulm::DrawList::TRIANGLES).indices.count;
}

// The alpha of the first triangle vertex of a batch, or -1 without triangles.
inline int recordedTriangleAlpha(const Tulm::DrawList& list, int batch) {
    const Tulm::DrawList::Buffer& b = list.batchBuffer(batch, Tulm::DrawList::TRIANGLES);
    if (b.vertices.count == 0) {
        return -1;
    }
    return int(reinterpret_cast<const Tulm::DrawList::TriangleVertex*>(b.vertices.data)[0].color >> 24);
}
