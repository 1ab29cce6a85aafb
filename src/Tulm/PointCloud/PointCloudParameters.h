#pragma once

#include <math/vec2.h>
#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>

namespace Tulm {

// How a point cloud looks: the point-sprite material's parameters of the same names, and `rangeOffset`, which is
// added to the ranges before they reach the material. Checksummed as its bytes, so the padding is spelled out.
struct PointCloudDisplayParameters {
    filament::math::float4 baseColor{1.0f, 1.0f, 1.0f, 1.0f};
    filament::math::float4 highlightColor{1.0f, 0.0f, 0.0f, 1.0f};
    filament::math::float2 clipRangeX{0.0f, 0.0f};
    filament::math::float2 clipRangeY{-2.0f, 2.0f};
    filament::math::float2 clipRangeZ{0.0f, 0.0f};
    filament::math::float2 highlightRange{0.0f, 0.0f};
    filament::math::float2 colormapRange{-300.0f, 300.0f};
    filament::math::float3 rangeOffset{0.0f, 0.0f, 0.0f};
    float clipDistance = 65536.0f;
    float pointSize = 1.0f;
    float opacity = 0.1f;
    bool useOverrideColor = false;
    bool useColormap = false;
    bool useDepthTest = false;
    bool useRoundedPoint = false;
    bool useTwinkling = false;
    bool useAdaptivePoint = false;
    uint8_t reserved[2] = {0, 0};
};

// Which points a cloud draws; its implementation reads these every frame.
struct PointCloudVisibilityParameters {
    // The most points drawn at once; vertex and index buffers are sized to it.
    uint32_t pointBudget = 2097152;
    uint32_t nodeLoadsPerFrame = 16;
    uint64_t maxOctreeLevel = 9;
    // When the visible points exceed the budget, thin every visible chunk by one ratio instead of dropping the
    // farthest chunks.
    bool scaleToBudget = true;
    bool showCellBoxes = false;
    uint8_t reserved[2] = {0, 0};
    filament::math::float4 cellBoxColor{0.0f, 1.0f, 0.0f, 0.5f};
    uint8_t tail[4] = {0, 0, 0, 0};
};

// What a cloud's implementation has done so far; not part of the checksum.
struct PointCloudStatistics {
    // Bytes of point data read from the cloud's files.
    uint64_t loadedBytes = 0;
};

static_assert(sizeof(PointCloudDisplayParameters) == 104, "display parameters have no hidden padding");
static_assert(sizeof(PointCloudVisibilityParameters) == 40, "visibility parameters have no hidden padding");

} // namespace Tulm
