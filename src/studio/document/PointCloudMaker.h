#pragma once

#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <string>

namespace Tulm {
class Context;
class Node;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// The display fields of a point-cloud node, as a point-cloud item writes them.
struct PointCloudDisplay {
    // One bit per field, for saying which fields a write carries.
    enum Field : uint32_t {
        PointBudget = 1u << 0,
        ShowDivisionBoxes = 1u << 1,
        PointSize = 1u << 2,
        OverrideColor = 1u << 3,
        Opacity = 1u << 4,
        ClipRangeX = 1u << 5,
        ClipRangeY = 1u << 6,
        ClipRangeZ = 1u << 7,
        ClipOffset = 1u << 8,
        ColormapRange = 1u << 9,
        UseOverrideColor = 1u << 10,
        UseColormap = 1u << 11,
        DepthTest = 1u << 12,
        RoundedPoints = 1u << 13,
    };

    uint32_t pointBudget = 0;
    bool showDivisionBoxes = false;
    float pointSize = 1.0f;
    float4 overrideColor{1.0f};
    float opacity = 1.0f;
    float2 clipRangeX{0.0f};
    float2 clipRangeY{0.0f};
    float2 clipRangeZ{0.0f};
    float3 clipOffset{0.0f};
    float2 colormapRange{0.0f};
    bool useOverrideColor = false;
    bool useColormap = false;
    bool depthTest = false;
    bool roundedPoints = false;

    // The fields whose values differ between the two.
    static uint32_t differences(const PointCloudDisplay& a, const PointCloudDisplay& b);
};

// What a point-cloud item asks of the engine's point clouds: a cloud node for a file (the implementation chosen by
// file type), clones that share its data, whether it carries colours, and its display fields, which its loader
// threads read. The point-cloud subsystem installs its implementation at start-up; without one, point-cloud items
// show nothing. Main thread only.
class PointCloudMaker {
public:
    virtual ~PointCloudMaker() = default;

    // Tulm::PointCloud::create; owned by the context, null when the file cannot be read.
    virtual Tulm::Node* create(Tulm::Context& context, const std::string& path) = 0;
    // Tulm::PointCloud::clone: a node sharing the cloud's loaded data.
    virtual Tulm::Node* clone(Tulm::Node& cloud) = 0;
    virtual bool hasColors(const Tulm::Node& cloud) const = 0;
    virtual PointCloudDisplay display(const Tulm::Node& cloud) const = 0;
    // Stores the fields named in `fields` (each with the cloud's atomic store).
    virtual void write(Tulm::Node& cloud, const PointCloudDisplay& values, uint32_t fields) = 0;
    // Tulm::PointCloud::applyMaterial: the display fields go into the cloud's material.
    virtual void applyMaterial(Tulm::Node& cloud) = 0;
    // Tulm::PointCloud::isLoaded: false once the cloud's load, or what it set going (a streamed file's
    // conversion), has failed. Asked every update.
    virtual bool isLoaded(const Tulm::Node&) const { return true; }
    // Tells the studio that the cloud of `path`, loaded when `create` answered, failed since, and why (`create`
    // tells of a load that fails at once).
    virtual void tellNotLoaded(const Tulm::Node&, const std::string&) {}

    static void install(PointCloudMaker* maker);
    static PointCloudMaker* installed();
};

} // namespace Tulm::Studio::IntegrationUI
