#pragma once

#include "studio/document/Appendix.h"
#include "studio/document/Reference.h"

namespace Tulm::Studio::IntegrationUI {

// The custom trigger range of a graph node or a POI: a geometry whose area stands for the owner's range. Written
// with its owner only while the range is live. A graph node with a transit type needs one: without a live range
// it reports itself broken.
class AppendixARCustomRange : public Appendix {
public:
    const std::type_info& typeInfo() const override { return typeid(AppendixARCustomRange); }
    const char* typeName() const override { return "AppendixARCustomRange"; }
    TypeFactoryBase* typeFactory() const override;

    bool isBroken() const override;
    // Follows the custom range.
    void update() override;
    void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) override;
    bool isSerializable() const override;

    Reference customRange; // a GeometryItem
};

} // namespace Tulm::Studio::IntegrationUI
