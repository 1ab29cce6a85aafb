/*
 * Ties a node's lifetime to its two engine entities: the constructor creates them with their
 * transforms and a node manager row, and the destructor takes all of that down again.
 */
#include "Tulm/Node.h"

#include "Tulm/Context.h"
#include "Tulm/NodeManager.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

namespace Tulm {

Node::Node(Context* context) : Base(context, NODE) {
    auto& entities = utils::EntityManager::get();
    entity = entities.create();
    transformEntity = entities.create();
    auto& transforms = context->getEngine()->getTransformManager();
    transforms.create(transformEntity);
    // The parent's transform must exist already, since its instance is looked up here to attach
    // the drawing entity beneath it.
    transforms.create(entity, transforms.getInstance(transformEntity));
    NodeManager* nodes = context->getNodeManager();
    nodes->setNode(nodes->create(entity.getId()), this);
}

Node::~Node() {
    filament::Engine* engine = context->getEngine();
    auto& transforms = engine->getTransformManager();
    engine->getRenderableManager().destroy(entity);
    transforms.destroy(entity);
    transforms.destroy(transformEntity);
    // Components and the row are keyed by the entity, so they go before the entities themselves
    // are released below.
    context->getNodeManager()->destroy(entity.getId());
    if (utils::NameComponentManager* names = context->getNameManager()) {
        names->removeComponent(entity);
    }
    auto& entities = utils::EntityManager::get();
    entities.destroy(entity);
    entities.destroy(transformEntity);
}

void Node::endFrame() {
    flags &= ~UPDATED;
}

void Node::update() {}

Node::Bounds Node::localBounds() const {
    return Bounds{{0, 0, 0}, {0, 0, 0}};
}

} // namespace Tulm
