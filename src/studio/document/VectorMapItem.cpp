/*
 * Keeps a shape node in step with the item's asset and colour. Each update first replaces the node
 * if the asset changed, then passes it on for attachment, then applies a pending colour.
 */
#include "studio/document/VectorMapItem.h"

#include "studio/document/Asset.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"

#include "Tulm/Format/ShapeFileNode.h"

namespace Tulm::Studio::IntegrationUI {

VectorMapItem::VectorMapItem() {
    itemType = ItemType::VectorMap;
}

VectorMapItem::~VectorMapItem() {
    destroyShapeNode();
}

TypeFactoryBase* VectorMapItem::typeFactory() const {
    return &VectorMapItemTypeFactory::instance();
}

void VectorMapItem::initialize() {
    createInteractiveNode();
}

void VectorMapItem::destroyShapeNode() {
    if (shapeNode) {
        // Clearing the pointer after the destroy lets update and the destructor both call this
        // without destroying a node twice.
        shapeNode->setParent(nullptr);
        shapeNode->destroy();
        shapeNode = nullptr;
    }
}

void VectorMapItem::update() {
    if (asset.update()) {
        destroyShapeNode();
        Asset* target = usableAsset();
        Tulm::Context* context = engineContext();
        // The old node is already gone here, so without an asset or context the item has no shape.
        if (!target || !context) {
            return;
        }
        shapeNode = Tulm::Format::ShapeFileNode::create(context, target->filePath());
        // A new node starts white: it takes the item's colour like a first one read from a file.
        pendingFlags |= ColorChanged;
    }
    attachWhilePresent(shapeNode, node.get());
    if (!shapeNode) {
        return;
    }
    // Reached only with a node, so a colour change made without one stays pending until a node
    // exists.
    if (pendingFlags & ColorChanged) {
        pendingFlags &= ~ColorChanged;
        shapeNode->setStyle(color);
    }
}

Box VectorMapItem::contentBounds() const {
    return boundsOf(shapeNode);
}

} // namespace Tulm::Studio::IntegrationUI
