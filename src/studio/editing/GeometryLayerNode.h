#pragma once

#include "Tulm/Scene/Node.h"

#include <utils/Entity.h>

#include <memory>

namespace Tulm::Format {
struct ShapePartGeometry;
class ShapePartRenderable;
} // namespace Tulm::Format

namespace Tulm::Studio::IntegrationUI {

// The baked drawing of one layer's geometry items: one renderable on an entity of its own, placed at the
// geometry's centre (single-precision vertices stay near it). Made whole and never changed; a change makes a new
// node. Owned by its context.
class GeometryLayerNode : public Tulm::Node {
public:
    // The node drawing `geometry`; it draws nothing when the renderer refused it.
    static GeometryLayerNode* create(Tulm::Context* context, const Tulm::Format::ShapePartGeometry& geometry);

    explicit GeometryLayerNode(Tulm::Context* context);
    ~GeometryLayerNode() override;

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    uint32_t contentChecksum(uint32_t seed) override { return seed; }
    Bounds localBounds() const override { return box; }

    bool draws() const { return renderable != nullptr; }

private:
    utils::Entity part;
    std::unique_ptr<Tulm::Format::ShapePartRenderable> renderable;
    Bounds box{};
};

} // namespace Tulm::Studio::IntegrationUI
