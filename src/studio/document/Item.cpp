/*
 * Answers questions about an item's place in the document by walking from the item to its layer
 * and on to that layer's stage. The walk uses the item's layer pointer, which setLayer changes
 * together with the scene node's parent, so the two trees stay in step.
 */
#include "studio/document/Item.h"

#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"
#include "studio/document/TypeFactoryBase.h"
#include "studio/document/TypeFactoryRegistry.h"

namespace Tulm::Studio::IntegrationUI {

bool Item::isRemoved() const {
    if (state & Removed) {
        return true;
    }
    if (!parentLayer || (parentLayer->state & Removed)) {
        return true;
    }
    const Stage* stage = parentLayer->stage;
    return !stage || (stage->state & Removed);
}

bool Item::isVisibleInHierarchy() const {
    return isVisible() && parentLayer && parentLayer->isVisibleInHierarchy();
}

bool Item::isOnStagePlane() const {
    // Built once, at the first call, and kept for the rest of the run, so the five named types
    // have to be registered before anything asks.
    static const uint32_t planeTypes = [] {
        const auto& registry = TypeFactoryRegistry::instance();
        uint32_t bits = 0;
        for (const char* name : {"Stage", "Layer", "POIItem", "GraphNodeItem", "GraphEdgeItem"}) {
            bits |= registry.typeBitByName(name);
        }
        return bits;
    }();
    const TypeFactoryBase* factory = typeFactory();
    return factory && (factory->typeBit() & planeTypes) != 0;
}

Stage* Item::getStage() const {
    if (const Stage* stage = asStage()) {
        return const_cast<Stage*>(stage);
    }
    if (const Layer* layer = asLayer()) {
        return layer->stage;
    }
    return parentLayer ? parentLayer->stage : nullptr;
}

void Item::setLayer(Layer* layer) {
    if (isLayer() || isStage()) {
        return;
    }
    ItemNode* node = getNode();
    // The node leaves its old parent first. It stays detached when the new layer is null or has no
    // node of its own.
    if (node) {
        node->setParent(nullptr);
    }
    parentLayer = layer;
    if (node && layer && layer->getNode()) {
        node->setParent(layer->getNode());
    }
}

} // namespace Tulm::Studio::IntegrationUI
