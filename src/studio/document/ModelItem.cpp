/*
 * Shows an asset's model as an instance below the item's node and keeps its shadow switches
 * applied. The work is done in update(): when the asset reports a change, the file is loaded into
 * the shared asset if it holds no resource yet, and the instance is kept, replaced or dropped. The
 * shadow bits stay pending while there is no instance or no maker, so the switches still reach an
 * instance made later.
 */
#include "studio/document/ModelItem.h"

#include "studio/document/Asset.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"
#include "studio/document/ModelNodeMaker.h"
#include "studio/document/ReferenceInfo.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

ModelItem::ModelItem() {
    itemType = ItemType::Model;
}

ModelItem::~ModelItem() {
    destroyModel();
}

TypeFactoryBase* ModelItem::typeFactory() const {
    return &ModelItemTypeFactory::instance();
}

void ModelItem::initialize() {
    createInteractiveNode();
}

void ModelItem::destroyModel() {
    if (model) {
        // Detached from its parent before it is destroyed. Clearing the pointer afterwards lets
        // the destructor and update() call this at any time, with or without a model.
        model->setParent(nullptr);
        model->destroy();
        model = nullptr;
    }
}

void ModelItem::update() {
    if (asset.update()) {
        Asset* target = usableAsset();
        Tulm::Context* context = engineContext();
        if (!target || !context) {
            destroyModel();
        } else {
            if (!target->resource()) {
                // The first item to need the file loads it into the asset; the revision step makes every other
                // item of the asset re-synchronise and instance it without loading again. The engine gets the
                // path's own bytes: a name stored decomposed must still open on a byte-comparing file system.
                Tulm::Resource* loaded = context->getResourceManager()->load(target->filePath(), nullptr);
                if (loaded) {
                    target->setResource(std::unique_ptr<Tulm::Resource>(loaded));
                } else {
                    Tulm::Logger::warn("ModelItem::update() -> failed to load : {}", target->filePath());
                    target->state |= Asset::LoadFailed;
                    destroyModel();
                }
                // Stepped after a failed load as well, so the asset's other items look again too.
                if (ReferenceInfo* record = target->referenceInfo()) {
                    ++record->revision;
                }
            }
            // Asked for anew because the load above may just have set it. After a failed load it
            // is still null, and the item stays without a model.
            if (Tulm::Resource* resource = target->resource()) {
                ModelNodeMaker* maker = ModelNodeMaker::installed();
                // An instance that already shows this resource is kept, so a mere revision step
                // does not rebuild it. Without a maker the old instance goes and nothing takes its
                // place.
                if (!model || !maker || !maker->shows(*model, *resource)) {
                    destroyModel();
                    model = maker ? maker->instantiate(*context, *resource) : nullptr;
                    if (model) {
                        // A new instance has not been given the item's switches yet; raising both
                        // bits makes the blocks below apply them in this same update.
                        pendingFlags |= ShadowCasterChanged | ShadowReceiverChanged;
                    }
                }
            }
        }
    }
    attachWhilePresent(model, node.get());
    ModelNodeMaker* maker = ModelNodeMaker::installed();
    if (model && maker && (pendingFlags & ShadowCasterChanged)) {
        pendingFlags &= ~ShadowCasterChanged;
        maker->setCastShadows(*model, isShadowCaster);
        touch();
    }
    if (model && maker && (pendingFlags & ShadowReceiverChanged)) {
        pendingFlags &= ~ShadowReceiverChanged;
        maker->setReceiveShadows(*model, isShadowReceiver);
        touch();
    }
}

Box ModelItem::contentBounds() const {
    return boundsOf(model);
}

} // namespace Tulm::Studio::IntegrationUI
