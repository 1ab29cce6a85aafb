/*
 * Looks up the renderable instances of nodes and passes the editor's switches and queries on to
 * Filament's renderable manager. `collect` resets the collector, walks from the start node and
 * returns the gathered row numbers as a list, whose setters then loop over them. A row is looked
 * up once and kept as a plain number, so it must not be used after renderables were destroyed,
 * because Filament moves rows to close gaps.
 */
#include "Tulm/Scene/RenderableInstanceCollector.h"

#include <filament/Box.h>
#include <filament/RenderableManager.h>

namespace Tulm {

using filament::RenderableManager;

namespace {

RenderableManager::Instance asInstance(uint32_t value) {
    // Filament's instances are plain row numbers; 0 is "none".
    static_assert(sizeof(RenderableManager::Instance) == sizeof(uint32_t));
    // The number is written over the object's own bytes, the reverse of `asValue()`; the size
    // check guarantees that it fills the object exactly.
    RenderableManager::Instance instance;
    *reinterpret_cast<uint32_t*>(&instance) = value;
    return instance;
}

} // namespace

RenderableInstance::RenderableInstance(utils::Entity entity, RenderableManager* manager)
    : instance(manager->getInstance(entity).asValue()), manager(manager) {}

size_t RenderableInstance::primitiveCount() const {
    // An entity without a renderable has row 0, for which queries answer 0, null or false and
    // setters do nothing.
    return instance ? manager->getPrimitiveCount(asInstance(instance)) : 0;
}

filament::MaterialInstance* RenderableInstance::materialInstanceAt(size_t primitive) const {
    return instance ? manager->getMaterialInstanceAt(asInstance(instance), primitive) : nullptr;
}

// Only the bits set in `select` change: select 0x03 with values 0x01 sets bit 0, clears bit 1 and
// leaves the others.
void RenderableInstance::setLayerMask(uint8_t select, uint8_t values) {
    if (instance) {
        manager->setLayerMask(asInstance(instance), select, values);
    }
}

void RenderableInstance::setPriority(uint8_t priority) {
    if (instance) {
        manager->setPriority(asInstance(instance), priority);
    }
}

void RenderableInstance::setCastShadows(bool enable) {
    if (instance) {
        manager->setCastShadows(asInstance(instance), enable);
    }
}

bool RenderableInstance::isShadowCaster() const {
    return instance && manager->isShadowCaster(asInstance(instance));
}

void RenderableInstance::setReceiveShadows(bool enable) {
    if (instance) {
        manager->setReceiveShadows(asInstance(instance), enable);
    }
}

bool RenderableInstance::isShadowReceiver() const {
    return instance && manager->isShadowReceiver(asInstance(instance));
}

Node::Bounds RenderableInstance::bounds() const {
    Node::Bounds b{{0, 0, 0}, {0, 0, 0}};
    if (instance) {
        const filament::Box& box = manager->getAxisAlignedBoundingBox(asInstance(instance));
        for (int i = 0; i < 3; ++i) {
            b.center[i] = box.center[i];
            b.halfExtent[i] = box.halfExtent[i];
        }
    }
    return b;
}

void RenderableInstanceList::setLayerMask(uint8_t select, uint8_t values) {
    for (uint32_t i : instances) {
        manager->setLayerMask(asInstance(i), select, values);
    }
}

void RenderableInstanceList::setPriority(uint8_t priority) {
    for (uint32_t i : instances) {
        manager->setPriority(asInstance(i), priority);
    }
}

void RenderableInstanceList::setCastShadows(bool enable) {
    for (uint32_t i : instances) {
        manager->setCastShadows(asInstance(i), enable);
    }
}

void RenderableInstanceList::setReceiveShadows(bool enable) {
    for (uint32_t i : instances) {
        manager->setReceiveShadows(asInstance(i), enable);
    }
}

RenderableInstanceList RenderableInstanceCollector::collect(Node* start, bool collectRecursively) {
    recursive = collectRecursively;
    // What an earlier call left is dropped, so a collector can be used again.
    instances.clear();
    mask = 0xFFFFFFFFu;
    extraMask = 0;
    if (start) {
        start->visit(*this);
    }
    RenderableInstanceList list;
    // The list gets a copy, which a later `collect` does not change.
    list.instances = instances;
    list.manager = manager;
    return list;
}

bool RenderableInstanceCollector::visit(Node* node) {
    const utils::Entity* entities = node->renderables();
    for (size_t i = 0, n = node->renderableCount(); i < n; ++i) {
        instances.push_back(manager->getInstance(entities[i]).asValue());
    }
    // False at the start node ends the walk there, which leaves just that node's own renderables.
    return recursive;
}

} // namespace Tulm
