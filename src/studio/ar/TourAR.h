#pragma once

#include "studio/document/Appendix.h"
#include "studio/document/DocumentMath.h"
#include "studio/document/Reference.h"

#include <optional>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// A guided walk: the appendix of a Tour layer (layer type 100), whose courses are the CourseAR items of that layer.
// It keeps the tour's courses in tour order, a preview picture, the stage where the tour starts and a geometry
// that triggers it. Main thread only.
class TourAR : public Appendix {
public:
    // Pending-update bit: the start position moved.
    static constexpr uint32_t StartPositionChanged = 0x40;

    const std::type_info& typeInfo() const override { return typeid(TourAR); }
    const char* typeName() const override { return "TourAR"; }
    TypeFactoryBase* typeFactory() const override;

    // Follows the start stage and the custom range.
    void update() override;

    // The tour that governs an object: none for a stage, a layer's own, an item's layer's.
    static TourAR* of(const Identifiable* object);
    // The position of the first live node of the first course of the tour's layer that has one; none without.
    std::optional<double3> startPosition();

    std::vector<Reference> courses; // CourseAR items, in tour order
    Reference preview;              // an asset
    Reference stage;                // a Stage
    Reference customRange;          // a GeometryItem

private:
    double3 startCache{0.0};
};

} // namespace Tulm::Studio::IntegrationUI
