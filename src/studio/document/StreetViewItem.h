#pragma once

#include "studio/document/CoordinateSystem.h"
#include "studio/document/ItemAssetable.h"

namespace Tulm::Studio::IntegrationUI {

// A street-view capture below its item node, under a plain node that turns the file's axis convention into the
// scene's. Its own node does the fine picking, so the item node claims every pick that reaches it. Focusing it
// puts the main view's camera at the capture's current pose. Main thread only.
class StreetViewItem : public ItemAssetable {
public:
    // Pending-update bits.
    enum PendingBits : uint32_t {
        ClipRangeChanged = 0x20, // the stage's clip range or elevation
        ArrowSizeChanged = 0x40,
        CoordinateChanged = 0x80,
    };

    StreetViewItem();
    ~StreetViewItem() override;

    const std::type_info& typeInfo() const override { return typeid(StreetViewItem); }
    const char* typeName() const override { return "StreetViewItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "StreetView"; }
    const StreetViewItem* asStreetViewItem() const override { return this; }
    StreetViewItem* asStreetViewItem() override { return this; }
    bool isStreetViewItem() const override { return true; }

    void initialize() override;
    void update() override;
    // The main view looks along the capture's current pose; the other views look at the same point.
    void focus() override;
    // The capture loaded.
    bool canFocus() const override;
    float3 getCenter() const override;
    // The capture's reference point in the world.
    double3 getCenterAccurate() const override;

    // The street-view node, owned through the engine context; null until initialised.
    Tulm::Node* streetView = nullptr;
    int32_t coordinate = CoordinateSystem::RightHandedYUp;
    Tulm::Node* viewRoot = nullptr;
    float2 arrowSize{0.0001f, 0.05f};
};

// The camera placement of a street-view focus, from the pose's points and the node's world transform.
struct StreetViewFocus {
    double3 target{0.0};
    double3 eye{0.0};
    double3 up{0.0, 1.0, 0.0};
    // Only the target is set (no capture, or a pose of fewer than seven points).
    bool centerOnly = true;
};
StreetViewFocus streetViewFocus(const mat4& world, const double3& reference, const std::vector<double3>* pose);
// The model (camera-to-world) matrix of a camera at `eye` looking at `target`; an up vector within |cos| > 0.999
// of the viewing direction is replaced.
mat4 lookAtModel(const double3& eye, const double3& target, const double3& up);

} // namespace Tulm::Studio::IntegrationUI
