#pragma once

#include "studio/document/ItemAssetable.h"

namespace Tulm::Studio::IntegrationUI {

// A glTF, GLB, OBJ or DXF model shown in the 3D views. The file is loaded once per asset and shared; each item
// shows its own instance of it below its node. Main thread only.
class ModelItem : public ItemAssetable {
public:
    // Pending-update bits.
    enum PendingBits : uint32_t {
        ShadowCasterChanged = 0x40,
        ShadowReceiverChanged = 0x80,
        InteractableChanged = 0x100, // consumed by nothing here
    };
    // `autoRotate` values; stored and written, not used by the views.
    enum AutoRotate : int32_t { None = 0, YAxis = 1, ZAxis = 2, Camera = 3 };

    ModelItem();
    // Destroys the model node before the item node.
    ~ModelItem() override;

    const std::type_info& typeInfo() const override { return typeid(ModelItem); }
    const char* typeName() const override { return "ModelItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Model"; }
    const ModelItem* asModelItem() const override { return this; }
    ModelItem* asModelItem() override { return this; }
    bool isModelItem() const override { return true; }

    void initialize() override;
    // Follows the asset (loading it into the asset once, then instancing it) and applies the shadow switches.
    void update() override;
    bool isGizmoTarget() const override { return true; }
    bool showsSelectionBox() const override { return true; }
    bool isPlacedOnDrop() const override { return true; }
    // The model's local bounds; the zero box without a model.
    Box contentBounds() const override;

    int32_t autoRotate = None;
    bool isShadowCaster = true;
    bool isShadowReceiver = true;
    bool isInteractable = false;
    // The instance below the item node, owned through the engine context.
    Tulm::Node* model = nullptr;

private:
    void destroyModel();
};

} // namespace Tulm::Studio::IntegrationUI
