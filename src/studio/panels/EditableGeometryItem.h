#pragma once

#include "studio/panels/EditableBase.h"

#include <cstdint>

namespace Tulm::Impl {
template <typename T, typename I> struct FeatureT;
using Feature = FeatureT<double, uint32_t>;
} // namespace Tulm::Impl

namespace Tulm::Studio::IntegrationUI {

class GeometryItem;

// The inspector panel of a geometry: its identity and what its shape amounts to as a feature.
class EditableGeometryItem : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    GeometryItem* last = nullptr;
};

// "Point" or "MultiPoint" for a points shape with one or more vertices, else "LineString" or "MultiLineString" for
// a lines shape with one or more segments, else "Polygon" or "MultiPolygon" for a polygons shape with one or more
// outer rings, else "Unknown".
const char* GeometryFeatureTypeName(const Tulm::Impl::Feature& shape);

} // namespace Tulm::Studio::IntegrationUI
