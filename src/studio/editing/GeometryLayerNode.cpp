/*
 * Wraps prepared shape geometry in a scene node that draws it through one child entity. The
 * constructor makes that entity and hangs it under the node's own; the factory function then
 * places it, stores the bounds and asks the shared part renderer for the renderable. While no
 * renderable exists, the node reports none to the scene.
 */
#include "studio/editing/GeometryLayerNode.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Format/ShapeFileNode.h"
#include "Tulm/Format/ShapePartRenderer.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

namespace Tulm::Studio::IntegrationUI {

GeometryLayerNode* GeometryLayerNode::create(Tulm::Context* context, const Tulm::Format::ShapePartGeometry& geometry) {
    auto* node = new GeometryLayerNode(context);
    const filament::math::double3& t = geometry.translation;
    // The geometry's box is relative to its translation, so the two are added: translation x 100
    // and box centre x 2 give 102.
    node->box = Bounds{{t.x + geometry.box.center[0], t.y + geometry.box.center[1], t.z + geometry.box.center[2]},
                       {geometry.box.halfExtent[0], geometry.box.halfExtent[1], geometry.box.halfExtent[2]}};
    filament::TransformManager& transforms = *context->getTransformManager();
    transforms.setTransform(transforms.getInstance(node->part),
                            filament::math::mat4f::translation(filament::math::float3(t)));
    // Empty geometry never reaches the renderer; the node is still returned, with bounds but
    // nothing to draw.
    if (!geometry.empty()) {
        node->renderable = Tulm::Format::ShapeFileNode::partRenderer()->build(*context, node->part, geometry);
    }
    return node;
}

GeometryLayerNode::GeometryLayerNode(Tulm::Context* context) : Tulm::Node(context) {
    part = context->getEntityManager()->create();
    filament::TransformManager& transforms = *context->getTransformManager();
    // With the node's transform as parent, the part follows each move of the node.
    transforms.create(part, transforms.getInstance(getEntity()));
}

// The entity's components go first, then the objects the renderable owns, then the entity.
GeometryLayerNode::~GeometryLayerNode() {
    getContext()->getEngine()->destroy(part);
    renderable.reset();
    getContext()->getEntityManager()->destroy(part);
}

// The pointer leads to a member, so it is good only as long as the node lives.
const utils::Entity* GeometryLayerNode::renderables() const {
    return renderable ? &part : nullptr;
}

size_t GeometryLayerNode::renderableCount() const {
    return renderable ? 1 : 0;
}

} // namespace Tulm::Studio::IntegrationUI
