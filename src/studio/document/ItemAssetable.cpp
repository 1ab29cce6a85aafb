/*
 * Ties a scene item to the asset it shows through a weak reference. The other checks start from
 * liveAsset, which gives null once the target can't be used as an asset. usableAsset then asks for
 * a fresh state, and attachWhilePresent puts the content node into the tree or takes it out.
 */
#include "studio/document/ItemAssetable.h"

#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"

namespace Tulm::Studio::IntegrationUI {

Asset* ItemAssetable::liveAsset() const {
    const ReferenceInfo* record = asset.info();
    Statable* target = asset.target();
    if (!record || record->isDisposed() || !target || !ReferenceInfo::dispose(target) || !target->isAlive()) {
        return nullptr;
    }
    Identifiable* identifiable = target->asIdentifiable();
    return identifiable ? identifiable->asAsset() : nullptr;
}

bool ItemAssetable::isBroken() const {
    if (!isPresent()) {
        return true;
    }
    const Asset* target = liveAsset();
    return !target || target->isBroken();
}

void ItemAssetable::createInteractiveNode() {
    createNode();
    if (node) {
        // The bits are added to those already set. createNode keeps an existing node and leaves it
        // null without an engine context, hence the test.
        node->flags |= InteractiveNodeFlags;
    }
}

Asset* ItemAssetable::usableAsset() {
    Asset* target = liveAsset();
    if (!target) {
        return nullptr;
    }
    // Refreshed before the question, so that the answer rests on the asset's current state.
    target->refreshState();
    return target->isUsable() ? target : nullptr;
}

void ItemAssetable::attachWhilePresent(Tulm::Node* content, Tulm::Node* parent) {
    const Asset* target = liveAsset();
    if (!content || !target) {
        return;
    }
    // A null parent takes the content out of the tree. setParent runs just on a change, so
    // repeated calls cost little.
    Tulm::Node* wanted = target->isPresent() ? parent : nullptr;
    if (content->getParent() != wanted) {
        content->setParent(wanted);
    }
}

Tulm::Context* ItemAssetable::engineContext() const {
    const Project* owner = project();
    return owner ? owner->context : nullptr;
}

Box ItemAssetable::boundsOf(const Tulm::Node* content) {
    if (!content) {
        return {};
    }
    const Tulm::Node::Bounds b = content->localBounds();
    return Box{double3(b.center[0], b.center[1], b.center[2]),
               double3(b.halfExtent[0], b.halfExtent[1], b.halfExtent[2])};
}

} // namespace Tulm::Studio::IntegrationUI
