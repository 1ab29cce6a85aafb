/*
 * Maps value addresses to weak references to the tokens handed out, so the table never keeps a
 * token alive. A value's destructor calls released, which nulls its tokens.
 */
#include "studio/schema/DocumentableValueWatch.h"

#include <unordered_map>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

std::unordered_multimap<const DocumentableValue*, std::weak_ptr<DocumentableValue*>>& table() {
    // Never deleted, so values destroyed during program exit can still reach it.
    static auto* map = new std::unordered_multimap<const DocumentableValue*, std::weak_ptr<DocumentableValue*>>();
    return *map;
}

void dropExpired() {
    auto& map = table();
    for (auto it = map.begin(); it != map.end();) {
        it = it->second.expired() ? map.erase(it) : std::next(it);
    }
}

} // namespace

DocumentableValueWatch::Token DocumentableValueWatch::watch(DocumentableValue* value) {
    dropExpired();
    auto token = std::make_shared<DocumentableValue*>(value);
    table().emplace(value, token);
    return token;
}

void DocumentableValueWatch::released(const DocumentableValue* value) {
    auto& map = table();
    if (map.empty()) {
        return;
    }
    auto [first, last] = map.equal_range(value);
    for (auto it = first; it != last; ++it) {
        if (auto token = it->second.lock()) {
            *token = nullptr;
        }
    }
    // The address may be reused by a later value, which must not inherit these entries.
    map.erase(first, last);
}

size_t DocumentableValueWatch::watched() {
    dropExpired();
    // Counts tokens: two on one value give 2.
    return table().size();
}

} // namespace Tulm::Studio::IntegrationUI
