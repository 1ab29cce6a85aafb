#pragma once

#include "studio/document/PointerHash.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;

// A project's map from a linked object (a geometry, say) to the objects that link to it, so that they hear when it
// changes or goes. Main thread only.
class LinkRegistry {
public:
    LinkRegistry();

    void link(Identifiable* target, Identifiable* dependent);
    // The target's set stays, even when it becomes empty.
    void unlink(Identifiable* target, Identifiable* dependent);
    // Calls onLinkChanged (target) of every dependent.
    void notifyChanged(Identifiable* target);
    // Calls onLinkRemoved (target) of every dependent, then forgets the target.
    void erase(Identifiable* target);
    void clear();

    bool isKnown(const Identifiable* target) const;
    // The target's dependents, or null when the target is unknown.
    const tsl::robin_set<Identifiable*, PointerHash>* dependentsOf(const Identifiable* target) const;

private:
    tsl::robin_map<const Identifiable*, tsl::robin_set<Identifiable*, PointerHash>, PointerHash> dependents;
};

} // namespace Tulm::Studio::IntegrationUI
