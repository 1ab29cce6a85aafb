#pragma once

#include "studio/document/ItemAssetable.h"

namespace Tulm::Format {
class ShapeFileNode;
}

namespace Tulm::Studio::IntegrationUI {

// A shape layer (shapefile, HDF5 shape set or SQLite table) drawn below its item node in one colour, in the
// file's own coordinates. Main thread only.
class VectorMapItem : public ItemAssetable {
public:
    static constexpr uint32_t ColorChanged = 0x10; // pending

    VectorMapItem();
    ~VectorMapItem() override;

    const std::type_info& typeInfo() const override { return typeid(VectorMapItem); }
    const char* typeName() const override { return "VectorMapItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "VectorMap"; }
    const VectorMapItem* asVectorMapItem() const override { return this; }
    VectorMapItem* asVectorMapItem() override { return this; }
    bool isVectorMapItem() const override { return true; }

    void initialize() override;
    // A changed asset means a new shape node: the node loads its file once, at creation.
    void update() override;
    // The shape node's bounds; the zero box without one.
    Box contentBounds() const override;

    float4 color{1.0f};
    // Owned through the engine context.
    Tulm::Format::ShapeFileNode* shapeNode = nullptr;

private:
    void destroyShapeNode();
};

} // namespace Tulm::Studio::IntegrationUI
