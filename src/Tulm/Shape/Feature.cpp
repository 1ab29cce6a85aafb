/*
 * Maps each geometry kind to a fixed English name; the switch has no default, so None breaks out
 * of it and reaches the final return.
 */
#include "Tulm/Shape/Feature.h"

namespace Tulm::Impl {

const char* geometryKindName(GeometryKind kind) {
    switch (kind) {
    case GeometryKind::Point:
        return "Point";
    case GeometryKind::MultiPoint:
        return "MultiPoint";
    case GeometryKind::LineString:
        return "LineString";
    case GeometryKind::MultiLineString:
        return "MultiLineString";
    case GeometryKind::Polygon:
        return "Polygon";
    case GeometryKind::MultiPolygon:
        return "MultiPolygon";
    case GeometryKind::None:
        break;
    }
    return "Unknown";
}

} // namespace Tulm::Impl
