#pragma once

#include "studio/document/ItemAssetable.h"

namespace Tulm::Studio::IntegrationUI {

// A texture shown as a flat picture in the x-z plane, one pixel to a centimetre. Main thread only.
class ImageItem : public ItemAssetable {
public:
    static constexpr uint32_t OpacityChanged = 0x10; // pending
    static constexpr double MetresPerPixel = 0.01;

    ImageItem();
    ~ImageItem() override;

    const std::type_info& typeInfo() const override { return typeid(ImageItem); }
    const char* typeName() const override { return "ImageItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Image"; }
    const ImageItem* asImageItem() const override { return this; }
    ImageItem* asImageItem() override { return this; }
    bool isImageItem() const override { return true; }

    void initialize() override;
    void update() override;
    bool isGizmoTarget() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isPlacedOnDrop() const override { return true; }
    // The figure's bounds scaled by its transform's diagonal; the zero box without a figure.
    Box contentBounds() const override;

    float opacity = 1.0f;
    // The picture below the item node, owned through the engine context.
    Tulm::Node* figure = nullptr;

private:
    // Whether the figure shows a texture; only then is it hung below the item node.
    bool bound = false;
};

} // namespace Tulm::Studio::IntegrationUI
