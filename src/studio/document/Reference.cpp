/*
 * Ties a held pointer to one generation of the target's record. After set, the next update reports
 * a change whatever the record holds; later ones compare the copies, and a generation mismatch
 * counts as a deleted target.
 */
#include "studio/document/Reference.h"

#include "studio/document/ReferenceInfo.h"
#include "studio/document/Statable.h"

namespace Tulm::Studio::IntegrationUI {

void Reference::set(Statable* target) {
    object = target;
    record = target ? target->referenceInfo() : nullptr;
    generation = record ? record->generation : 0;
    copiedFlags |= Resync;
}

ReferenceInfo* Reference::info() const {
    return record && record->generation == generation ? record : nullptr;
}

bool Reference::update() {
    // Tested first because a record with a newer generation carries another object's revision and
    // flags, which must not be copied.
    if (record && record->generation != generation) {
        // The target went and its record serves another object now.
        copiedFlags = Disposed;
    } else if (copiedFlags & Resync) {
        if (record) {
            copiedRevision = record->revision;
            copiedFlags = record->flags | Resync;
        }
    } else {
        if (!record || (copiedRevision == record->revision && copiedFlags == record->flags)) {
            return false;
        }
        copiedRevision = record->revision;
        copiedFlags = record->flags;
    }
    copiedFlags &= ~Resync;
    if (copiedFlags & Disposed) {
        object = nullptr;
        record = nullptr;
        copiedRevision = 0;
        copiedFlags = 0;
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
