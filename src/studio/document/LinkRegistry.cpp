/*
 * Keeps a set of dependents for each target and calls them when the target changes or goes. Both
 * kinds of notice walk a copied list, so handlers may change the sets meanwhile. A target becomes
 * known with its first link and stays known until erase() or clear().
 */
#include "studio/document/LinkRegistry.h"

#include "studio/document/Identifiable.h"
#include "studio/document/ReferenceInfo.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Copied first: a dependent's handler may link or unlink while the set is walked. A dependent that was deleted
// meanwhile is skipped.
std::vector<Identifiable*> liveMembers(const tsl::robin_set<Identifiable*, PointerHash>& set) {
    std::vector<Identifiable*> members;
    members.reserve(set.size());
    for (Identifiable* dependent : set) {
        if (ReferenceInfo::dispose(dependent)) {
            members.push_back(dependent);
        }
    }
    return members;
}

} // namespace

LinkRegistry::LinkRegistry() : dependents(16) {
    dependents.max_load_factor(0.5f);
}

void LinkRegistry::link(Identifiable* target, Identifiable* dependent) {
    auto it = dependents.find(target);
    if (it == dependents.end()) {
        it = dependents.emplace(target, tsl::robin_set<Identifiable*, PointerHash>(16)).first;
        // The map's iterators give only const access through `->second`; value() is the way to a
        // set that can be changed.
        it.value().max_load_factor(0.5f);
    }
    it.value().insert(dependent);
}

void LinkRegistry::unlink(Identifiable* target, Identifiable* dependent) {
    auto it = dependents.find(target);
    if (it != dependents.end()) {
        it.value().erase(dependent);
    }
}

void LinkRegistry::notifyChanged(Identifiable* target) {
    auto it = dependents.find(target);
    if (it == dependents.end()) {
        return;
    }
    for (Identifiable* dependent : liveMembers(it->second)) {
        dependent->onLinkChanged(target);
    }
}

void LinkRegistry::erase(Identifiable* target) {
    auto it = dependents.find(target);
    if (it == dependents.end()) {
        return;
    }
    for (Identifiable* dependent : liveMembers(it->second)) {
        dependent->onLinkRemoved(target);
    }
    // Erased by key, not through `it`: a handler that linked a new target may have made the map
    // rehash, which invalidates iterators. Until this point the target is still known to the
    // handlers.
    dependents.erase(target);
}

void LinkRegistry::clear() {
    dependents.clear();
}

bool LinkRegistry::isKnown(const Identifiable* target) const {
    return dependents.find(target) != dependents.end();
}

const tsl::robin_set<Identifiable*, PointerHash>* LinkRegistry::dependentsOf(const Identifiable* target) const {
    auto it = dependents.find(target);
    // Points into the map's own storage, so a later link(), erase() or clear() can leave it
    // dangling; use it at once.
    return it == dependents.end() ? nullptr : &it->second;
}

} // namespace Tulm::Studio::IntegrationUI
