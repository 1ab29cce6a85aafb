#pragma once

// Stand-in item kinds and a small tree builder for the tests of the project tree, the selection and picking: the
// real kinds come later, and these answer the same type queries the tree code asks.
#include "DocumentTreeFixture.h"
#include "SharedContext.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/ItemNode.h"
#include "studio/document/ItemPlannable.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

#include "Tulm/Plan/GraphNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DocumentTree {

using namespace Tulm::Studio::IntegrationUI;
using Tulm::PickRay;

// A nodable item with a unit box that counts what the tree asks of it.
class FakeModel : public ItemNodable {
public:
    FakeModel() { itemType = ItemType::Model; }
    const std::type_info& typeInfo() const override { return typeid(FakeModel); }
    TypeFactoryBase* typeFactory() const override;
    void initialize() override { createNode(); }
    void update() override { ++updates; }
    void renderOverlay(Tulm::SceneVisitor*, float) override { ++overlays; }
    bool canFocus() const override {
        ++focusQuestions;
        return focusable;
    }
    Box contentBounds() const override { return Box{double3(0.0), double3(1.0)}; }

    int updates = 0;
    int overlays = 0;
    bool focusable = true;
    mutable int focusQuestions = 0;
};

class FakePointCloud : public FakeModel {
public:
    FakePointCloud() { itemType = ItemType::PointCloud; }
    const std::type_info& typeInfo() const override { return typeid(FakePointCloud); }
    TypeFactoryBase* typeFactory() const override;
    bool isPointCloudItem() const override { return true; }
};

template <int Type> class FakePlannable : public ItemPlannable {
public:
    FakePlannable() { itemType = Type; }
    const std::type_info& typeInfo() const override { return typeid(FakePlannable); }
    TypeFactoryBase* typeFactory() const override;
    const Tulm::Plan::Object* getPlanObject() const override { return &plan; }
    Tulm::Plan::Object* getPlanObject() override { return &plan; }

    // A plan object that only keeps a position.
    Tulm::Plan::GraphNode plan;
};
using FakePOI = FakePlannable<ItemType::POI>;
using FakeGeometry = FakePlannable<ItemType::Geometry>;

class FakeModelFactory final : public DocumentTypeFactory<FakeModel, FakeModelFactory> {
public:
    const char* typeName() const override { return "FakeModel"; }
    Statable* create() const override { return new FakeModel(); }
};
class FakePointCloudFactory final : public DocumentTypeFactory<FakePointCloud, FakePointCloudFactory> {
public:
    const char* typeName() const override { return "FakePointCloud"; }
    Statable* create() const override { return new FakePointCloud(); }
};
template <int Type>
class FakePlannableFactory final : public DocumentTypeFactory<FakePlannable<Type>, FakePlannableFactory<Type>> {
public:
    const char* typeName() const override { return Type == ItemType::POI ? "FakePOI" : "FakeGeometry"; }
    Statable* create() const override { return new FakePlannable<Type>(); }
};

inline TypeFactoryBase* FakeModel::typeFactory() const {
    return &FakeModelFactory::instance();
}
inline TypeFactoryBase* FakePointCloud::typeFactory() const {
    return &FakePointCloudFactory::instance();
}
template <int Type> TypeFactoryBase* FakePlannable<Type>::typeFactory() const {
    return &FakePlannableFactory<Type>::instance();
}

// Registered before any test runs, so that their type bits are distinct from the document classes'.
inline const bool registeredFakes = [] {
    auto& registry = TypeFactoryRegistry::instance();
    registry.add(typeid(FakeModel), &FakeModelFactory::instance(), "FakeModel");
    registry.add(typeid(FakePointCloud), &FakePointCloudFactory::instance(), "FakePointCloud");
    registry.add(typeid(FakePOI), &FakePlannableFactory<ItemType::POI>::instance(), "FakePOI");
    registry.add(typeid(FakeGeometry), &FakePlannableFactory<ItemType::Geometry>::instance(), "FakeGeometry");
    return true;
}();

} // namespace DocumentTree
