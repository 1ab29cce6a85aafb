#pragma once

#include "Tulm/Scene/Node.h"

#include <math/vec3.h>
#include <math/vec4.h>

#include <memory>
#include <string>

namespace Tulm::Format {

class ShapeObjectIterator;
class ShapePartRenderable;
class ShapePartRenderer;

// The scene node of a vector map: it loads a shape file (shapefile, HDF5 shape set or SQLite table) once, at
// creation, and draws every part of it as one renderable placed in the node's frame. The source's frame (x east,
// y north, z up) becomes the scene's (x east, y up, z south): a source point (x, y, z) lies at (x, z, -y).
// Vertices are stored in single precision relative to their part's centre, and the centre goes into the part's
// transform, so projected coordinates far from the origin keep their precision. No coordinate system is
// converted. Main thread only.
class ShapeFileNode : public Node {
public:
    struct Part;
    struct Impl;

    // A node loaded from the path; owned by the caller, destroyed through the engine.
    static ShapeFileNode* create(Context* context, const std::string& path);

    explicit ShapeFileNode(Context* context);
    ~ShapeFileNode() override;

    // Colours every part: "color" (r, g, b, 1) and "opacity" a.
    void setStyle(const filament::math::float4& rgba);
    // Chooses the source by the path's extension and builds the parts; false when no source opened.
    bool load(const std::string& path);
    // Builds one part from the source.
    void loadShapeObjects(ShapeObjectIterator& source, int part);

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    // The content is built once; nothing in it changes from frame to frame.
    uint32_t contentChecksum(uint32_t seed) override { return seed; }
    // The union of the parts' boxes in the node's frame.
    Bounds localBounds() const override;

    size_t partCount() const;
    // Whether the part finished loading (an undrawn object type stops a part and leaves it empty).
    bool isPartLoaded(size_t part) const;
    // The part's box in its own frame and its translation in the node's (double precision).
    Bounds partBox(size_t part) const;
    filament::math::double3 partTranslation(size_t part) const;

    // What the part's renderer left behind (its model), or null when the part draws nothing.
    const ShapePartRenderable* partRenderable(size_t part) const;

    // Where every node built from now on hands its parts' primitives; null restores the built-in renderer, which
    // draws them through a draw list.
    static void setPartRenderer(ShapePartRenderer* renderer);
    static ShapePartRenderer* partRenderer();

private:
    std::unique_ptr<Impl> impl;
};

} // namespace Tulm::Format
