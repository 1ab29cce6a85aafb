#pragma once

#include "Tulm/Resource/RenderableBundle.h"
#include "Tulm/Scene/Node.h"

#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>
#include <functional>

namespace filament {
class MaterialInstance;
}

namespace Tulm {

// The ground grid of the editor's views: one quad drawn with the "::grid" material, whose shader lays it under
// the camera and draws lines, fill and axis colours procedurally. The node keeps the material parameters and
// pushes the changed ones when the scene visits it; every visit it also hands the shader the camera position
// folded into a repeating range (ten cells), so the lines stay precise far from the origin.
class Grid : public Node {
public:
    // `dirtyFlags` bits, one per parameter; a setter sets its bit, the next visit pushes and clears it.
    static constexpr uint32_t ORIENTATION = 0x1;
    static constexpr uint32_t CELL_SIZE = 0x2;
    static constexpr uint32_t ELEVATION = 0x4;
    static constexpr uint32_t LINE_COLOR = 0x8;
    static constexpr uint32_t FILL_COLOR = 0x10;
    static constexpr uint32_t USE_AXIS_COLOR = 0x20;
    static constexpr uint32_t USE_VIEW_DOMAIN = 0x40;
    static constexpr uint32_t ALL = 0x7F;

    // Orientation 0 lies in the x-z plane, 1 in x-y, 2 in y-z; the elevation moves it along the remaining axis.
    explicit Grid(Context* context);
    static Grid* create(Context* context, uint8_t orientation, float cellSize);
    ~Grid() override;

    void setOrientation(uint8_t value);
    void setCellSize(float value);
    void setElevation(float value);
    // Premultiplied sRGB colours, handed on as they are.
    void setLineColor(const filament::math::float4& value);
    void setFillColor(const filament::math::float4& value);
    void setUseAxisColor(bool value);
    void setUseViewDomain(bool value);
    // Asked on every visit while the view domain is on: the distance the grid fades out at.
    void setDistanceProvider(std::function<float()> provider);

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override { return 1; }
    void accept(SceneVisitor& visitor, float dt) override;

    // The camera position folded into the shader's repeating range: fmod per axis by ten cells (1000 when the
    // cell size is not positive), keeping the sign of the position.
    static filament::math::float3 worldOffset(const filament::math::double3& camera, float cellSize);
    // Builds (or rebuilds) the quad on `entity` with the bundle's material instance.
    static void createQuad(Context* context, RenderableBundle& bundle, utils::Entity entity);

    filament::MaterialInstance* getMaterialInstance() const { return bundle.materialInstance; }

    uint8_t orientation = 0;
    float cellSize = 0.0f;
    float elevation = 0.0f;
    filament::math::float4 fillColor{0.0f};
    filament::math::float4 lineColor{0.3f};
    bool useAxisColor = true;
    bool useViewDomain = false;
    uint32_t dirtyFlags = ALL;

private:
    std::function<float()> distanceProvider;
    RenderableBundle bundle;
    utils::Entity entity;
};

} // namespace Tulm
