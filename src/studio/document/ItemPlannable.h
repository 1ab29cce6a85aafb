#pragma once

#include "studio/document/Item.h"

namespace Tulm::Studio::IntegrationUI {

// An item drawn by a plan object of the plan view (geometry, POI, graph node and edge). It has no transform of
// its own: position and geometry edits go to the plan object's vertices. Each kind owns its plan object and
// answers it from getPlanObject. Main thread only.
class ItemPlannable : public Item {
public:
    const std::type_info& typeInfo() const override { return typeid(ItemPlannable); }
    const char* typeName() const override { return "ItemPlannable"; }
    const char* typeLabel() const override { return "ItemPlannable"; }
    const ItemPlannable* asItemPlannable() const override { return this; }
    ItemPlannable* asItemPlannable() override { return this; }
    bool isItemPlannable() const override { return true; }

    // Also mark the plan object selected.
    void select() override;
    void deselect() override;

    float3 getPosition() const override;
    double3 getPositionAccurate() const override;
    // Whether the plan shows the plan object in the view; true where the plan has no record of the view.
    bool isOnScreen(const ScreenView& view) const override;
    bool isInsideRect(const mat4f& viewProjection, const SelectionRect& rect) const override;
    bool isInsideRect(const mat4& viewProjection, const SelectionRect& rect) const override;

    void setTransform(const mat4f& transform) override;
    void setTransform(const mat4& transform) override;
    void transformPositions(const PositionFunction& function) override;
    void translate(const float3& delta) override;
    void translate(const double3& delta) override;
    void setPosition(const float3& position) override;
    void setPosition(const double3& position) override;
};

} // namespace Tulm::Studio::IntegrationUI
