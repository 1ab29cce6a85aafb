#pragma once

#include "Tulm/Shape/Feature.h"

#include <cstdint>
#include <string>

namespace Tulm::Impl {

// Writes a feature record with its triangulation as polygon-mesh JSON: "indices", "indices.count",
// "segment.count", "segments" (count, offset, parent, range, type), "type" (the geometry kind, "FeaturePolygon"
// and so on), "vertices" ([x, y, z] each) and "vertices.count", keys in byte order. A negative indentation gives
// the compact form, 0 or more one member per line indented by that many blanks per level.
class PolygonMeshWriter {
public:
    static std::string write(const FeatureT<double, uint32_t>& feature, int indent);
    // Float vertices are widened to double: 0.1f is written 0.10000000149011612.
    static std::string write(const FeatureT<float, uint32_t>& feature, int indent);
};

} // namespace Tulm::Impl
