#include "studio/document/ItemAssetable.h"

#include "studio/document/Asset.h"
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

} // namespace Tulm::Studio::IntegrationUI
