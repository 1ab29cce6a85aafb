#pragma once

#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Scene/Node.h"

#include <math/vec3.h>
#include <math/vec4.h>
#include <utils/Entity.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm {
class Context;
}

namespace Tulm::Format {

// What one part (layer) of a shape file draws: its points and polylines in the part's own frame (scene axes,
// single precision, relative to the part's centre), with the style and renderable options they are drawn with.
// The part's centre itself stays in double precision in the part's transform.
struct ShapePartGeometry {
    struct Polyline {
        uint32_t first = 0; // into lineVertices
        uint32_t count = 0;
        bool closed = false;
    };

    std::vector<filament::math::float3> points;
    std::vector<filament::math::float3> lineVertices;
    std::vector<Polyline> polylines;
    // Filled areas: triangles over their own vertices, drawn before the lines in `fillColor`.
    std::vector<filament::math::float3> triangleVertices;
    std::vector<uint32_t> triangleIndices;
    // The part's box in its own frame: centre 0 and the source's half extents.
    Node::Bounds box{};
    // Where the part's frame lies in the node's frame.
    filament::math::double3 translation{0.0};

    // Draw style (the draw list's slots 0, 5, 2, 6, 7 and 11) and renderable options.
    float pointSize = 8.0f;
    int32_t pointStyle = 1;
    uint32_t pointColor = 0xFFFFFFFFu;
    float lineWidth = 0.5f;
    uint32_t lineColor = 0xFFFFFFFFu;
    uint32_t fillColor = 0xFFFFFFFFu;
    uint8_t renderPriority = 5;
    bool culling = true;
    bool extraLines = false;
    bool castShadows = false;
    bool receiveShadows = false;

    bool empty() const { return points.empty() && polylines.empty() && triangleIndices.empty(); }
};

// The drawable objects of one part: its renderable's buffers and material instances. Dropping it releases them;
// the node has already destroyed the entity's components by then.
class ShapePartRenderable {
public:
    virtual ~ShapePartRenderable() = default;
    // Sets every material instance's "color" to (r, g, b, 1) and "opacity" to a.
    virtual void setStyle(const filament::math::float4& rgba) = 0;
};

// What the built-in renderer leaves behind: a model asset that owns the buffers and material instances of the
// part's renderable. It names the part's entity but leaves it to the node.
class ShapePartModel : public ShapePartRenderable {
public:
    explicit ShapePartModel(Context& context);
    void setStyle(const filament::math::float4& rgba) override;

    ModelAsset asset;
};

// Turns a part's primitives into one renderable on the part's entity: a draw list in the part's style draws them
// and its build hands the renderer objects to a model asset (`ShapePartModel`). Tests put a renderer of their own
// in its place.
class ShapePartRenderer {
public:
    virtual ~ShapePartRenderer() = default;
    // Null when the part has nothing to draw.
    virtual std::unique_ptr<ShapePartRenderable> build(Context& context, utils::Entity entity,
                                                       const ShapePartGeometry& part);
};

} // namespace Tulm::Format
