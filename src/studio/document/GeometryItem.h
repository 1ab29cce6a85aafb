#pragma once

#include "studio/document/ItemPlannable.h"

#include <memory>

namespace Tulm::Plan {
class Shape;
} // namespace Tulm::Plan

namespace Tulm::Studio::IntegrationUI {

// An area, line or point set on a stage's plane, held as a feature record by its plan shape. POIs and graph nodes
// anchored to it are its dependents in the project's link registry and hear of its edits. Main thread only.
class GeometryItem : public ItemPlannable {
public:
    static constexpr uint32_t ShapeChanged = 0x10; // pending: the shape was edited or read

    GeometryItem();
    ~GeometryItem() override;

    const std::type_info& typeInfo() const override { return typeid(GeometryItem); }
    const char* typeName() const override { return "GeometryItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Geometry"; }
    const GeometryItem* asGeometryItem() const override { return this; }
    GeometryItem* asGeometryItem() override { return this; }
    bool isGeometryItem() const override { return true; }

    void initialize() override;
    // Marks the shape for rebuilding (triangulation, outline) before the plan next uses it.
    void update() override;
    // Tells the anchored POIs and graph nodes that the geometry changed.
    void notifyLinks() override;
    // Outlines the shape for the link mode (states 3 and 4), brighter while hovered, then the base mark.
    void renderLinkIndicator(Tulm::SceneVisitor* visitor, uint32_t mode) override;
    const Tulm::Plan::Object* getPlanObject() const override;
    Tulm::Plan::Object* getPlanObject() override;

    Tulm::Plan::Shape* shape() const { return planShape.get(); }

private:
    std::unique_ptr<Tulm::Plan::Shape> planShape;
};

} // namespace Tulm::Studio::IntegrationUI
