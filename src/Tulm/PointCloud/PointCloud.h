#pragma once

#include "Tulm/PointCloud/PointCloudBounds.h"
#include "Tulm/PointCloud/PointCloudImpl.h"
#include "Tulm/PointCloud/PointCloudParameters.h"
#include "Tulm/Scene/Node.h"

#include <memory>
#include <string>

namespace filament {
class MaterialInstance;
}

namespace Tulm {

// The scene node that shows one point-cloud file as screen-facing point sprites. It holds the display and
// visibility settings, its own instance of the point-sprite material and the cloud's grid description; an
// implementation chosen by the kind of file loads the points and, on every visit, selects and uploads what the
// camera sees onto the node's entity. Clones share the loaded points and keep their own material instance and
// settings. Main thread only.
class PointCloud : public Node {
public:
    // Which implementation a file gets.
    enum class Kind { NONE, ASCII_GRID, STREAMING_GRID, POTREE, HDF5_GRID };

    // A node for the file, loaded (a failed load still gives a node, which draws nothing); null when the path does
    // not resolve or no implementation takes the file. Owned by the context.
    // An HDF5 file is checked first (`passesProbe`); `refused`, when given, tells a file refused by the check.
    static PointCloud* create(Context* context, const char* path, bool* refused = nullptr);
    // Whether a file from outside may be read in this process: an HDF5 file (a grid or a Potree set in one file)
    // is opened first in a child process as the load and the streaming reads will (Tulm::Format::HDF5Probe);
    // false, with a WARN line, when HDF5 crashes, hangs or leaks on it. Any other file passes.
    static bool passesProbe(const std::string& path);
    static Kind kindOf(const char* path);
    // The implementation for the file's kind, or null.
    static std::unique_ptr<PointCloudImpl> makeImplementation(PointCloud* node, const char* path);

    // Defaults, no implementation and no material instance.
    explicit PointCloud(Context* context);
    // A node for the source's context made the way `clone` makes one.
    explicit PointCloud(PointCloud& source);
    ~PointCloud() override;

    // A node for the same context sharing the loaded points, with copies of the parameters and grid description
    // and its own material instance.
    PointCloud* clone();
    // The values `applyMaterial` derives from the display parameters: the ranges moved by `rangeOffset` (the
    // height ranges by its y) and the flags as 0/1 factors.
    struct MaterialValues {
        filament::math::float2 clipRangeX;
        filament::math::float2 clipRangeY;
        filament::math::float2 clipRangeZ;
        filament::math::float2 highlightRange;
        filament::math::float2 colormapRange;
        float baseColorFactor;
        float colormapFactor;
        float opacityClampFactor;
    };
    MaterialValues materialValues() const;
    // Pushes the display parameters into the material instance (each one its material declares), and sets the
    // instance's depth write and depth test to `useDepthTest`.
    void applyMaterial();

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    void accept(SceneVisitor& visitor, float dt) override;
    uint32_t contentChecksum(uint32_t seed) override;
    // The grid description's box; zero without an implementation or before a load.
    Bounds localBounds() const override;

    filament::MaterialInstance* getMaterialInstance() const { return materialInstance; }
    PointCloudImpl* getImplementation() const { return impl.get(); }
    // Whether the implementation's load of the file succeeded (a clone's is its source's) and nothing it set going
    // has failed since (a streamed file's conversion).
    bool isLoaded() const { return failure() == nullptr; }
    // Why the cloud shows nothing, in words (Tulm/PointCloud/PointCloudFailure.h); null while it is loaded.
    const char* failure() const;

    PointCloudDisplayParameters display;
    PointCloudVisibilityParameters visibility;
    PointCloudBounds bounds;
    PointCloudStatistics statistics;

private:
    void createMaterialInstance();

    filament::MaterialInstance* materialInstance = nullptr;
    std::unique_ptr<PointCloudImpl> impl;
    bool loaded = false;
    // Why the load failed, as the implementation told it.
    const char* loadFailure = nullptr;
};

} // namespace Tulm
