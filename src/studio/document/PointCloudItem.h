#pragma once

#include "studio/document/CoordinateSystem.h"
#include "studio/document/ItemAssetable.h"

#include <array>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// How a point cloud is displayed in one kind of view (the perspective views or the three blueprint views).
struct PointCloudPreference {
    float pointSize = 1.0f;
    float opacity = 0.05f;
    float4 color{1.0f};
    int32_t quality = 1; // 0 Low .. 3 Ultra High; the point budget is 1,048,576 << quality
    float2 clipRangeX{0.0f};
    float2 clipRangeY{-300.0f, 300.0f}; // used only with useOverrideClipRangeY (else the stage's)
    float2 clipRangeZ{0.0f};
    float2 colormapRange{-300.0f, 300.0f};
    bool useOverrideColor = false;
    bool useColormap = false;
    bool useDepthTest = false;
    bool showDivisionBoundingBox = false; // in memory only
    bool useOverrideClipRangeY = false;
    bool useRoundedPoint = false;
    bool useAdaptivePoint = false; // stored and edited; not handed to the cloud
    // On the next load, take the ranges (and for a coloured cloud size, opacity and depth test) from the cloud.
    bool initFromCloud = true;

    static PointCloudPreference blueprint();
};

// A point cloud below its item node: the main cloud for the perspective views and three clones sharing its data,
// one per blueprint view, under a plain node that turns the file's axis convention into the scene's and can put
// the bottom centre of the cloud's box at the item's origin. Main thread only.
class PointCloudItem : public ItemAssetable {
public:
    // Pending-update bits.
    enum PendingBits : uint32_t {
        MainPreferenceChanged = 0x10,
        BlueprintPreferenceChanged = 0x20,
        CoordinateChanged = 0x40,
        CentralizeChanged = 0x80,
    };
    static constexpr uint32_t BasePointBudget = 1048576;

    PointCloudItem();
    ~PointCloudItem() override;

    const std::type_info& typeInfo() const override { return typeid(PointCloudItem); }
    const char* typeName() const override { return "PointCloudItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "PointCloud"; }
    const PointCloudItem* asPointCloudItem() const override { return this; }
    PointCloudItem* asPointCloudItem() override { return this; }
    bool isPointCloudItem() const override { return true; }

    void initialize() override;
    void update() override;
    // While the property panel's transform section is open.
    bool isGizmoTarget() const override;
    bool showsSelectionBox() const override { return true; }
    // The main cloud's box through the cloud root's transform; the zero box without a cloud.
    Box contentBounds() const override;

    // The process-wide switch the point-cloud panel sets while its transform section is open.
    static void setTransformSectionOpen(bool open);
    // Whether the file gave no cloud, or its cloud's load (or the conversion behind it) failed: the studio was told
    // why, and the cloud shows nothing.
    bool isNotLoaded() const { return notLoaded; }

    PointCloudPreference mainPreference;
    PointCloudPreference blueprintPreference = PointCloudPreference::blueprint();
    int32_t coordinate = CoordinateSystem::RightHandedYUp;
    bool centralize = false;
    // 0 the main cloud, 1 to 3 its clones; owned through the engine context.
    std::array<Tulm::Node*, 4> clouds{};
    Tulm::Node* cloudRoot = nullptr;

private:
    void destroyClouds();
    void takeRangesFromCloud();

    // A streamed cloud knows its box only once its conversion has read the whole file: the ranges and the
    // centring wait for it.
    bool waitingForBounds = false;
    bool notLoaded = false;
    // The file the clouds were made from, for telling of a failure that comes later.
    std::string cloudPath;
    void apply(const PointCloudPreference& preference, Tulm::Node& cloud, const Stage* stage);
    mat4 rootTransform() const;
};

} // namespace Tulm::Studio::IntegrationUI
