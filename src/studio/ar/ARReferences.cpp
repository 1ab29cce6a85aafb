/*
 * Decides whether a link to another document object may be followed. The narrowing helpers go
 * through liveTarget and so through isLive, while existingTarget leaves out the alive test so that
 * a removed target can still be shown.
 */
#include "studio/ar/ARReferences.h"

#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ReferenceInfo.h"

namespace Tulm::Studio::IntegrationUI {

bool isLive(const Reference& reference) {
    const ReferenceInfo* record = reference.info();
    // The chain stops at a missing or disposed record, before the target is asked anything.
    return record && !record->isDisposed() && reference.target() && reference.target()->isAlive();
}

Identifiable* liveTarget(const Reference& reference) {
    return isLive(reference) ? reference.target()->asIdentifiable() : nullptr;
}

Identifiable* existingTarget(const Reference& reference) {
    const ReferenceInfo* record = reference.info();
    return record && !record->isDisposed() && reference.target() ? reference.target()->asIdentifiable() : nullptr;
}

Asset* liveAssetOf(const Reference& reference) {
    Identifiable* target = liveTarget(reference);
    return target ? target->asAsset() : nullptr;
}

GeometryItem* liveGeometryOf(const Reference& reference) {
    Identifiable* target = liveTarget(reference);
    return target ? target->asGeometryItem() : nullptr;
}

} // namespace Tulm::Studio::IntegrationUI
