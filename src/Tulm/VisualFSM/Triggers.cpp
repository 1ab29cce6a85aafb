/*
 * Turns trigger ids into display names, and ids or display names into positions in the catalog's
 * trigger list. Two maps share the common ids and differ only in the id of the time-based trigger.
 * Text that a map lacks passes through unchanged, which is how display names are accepted beside
 * ids.
 */
#include "Tulm/VisualFSM/Triggers.h"

#include "Tulm/VisualFSM/EditorCatalog.h"

#include <tsl/robin_map.h>

#include <utility>

namespace Tulm::VisualFSM {

namespace {

using NameMap = tsl::robin_map<std::string, std::string>;

// The ids shared by both maps; the time-based trigger's id differs between them.
constexpr std::pair<const char*, const char*> kCommonIds[] = {
    {"invalid", "invalid"},
    {"beginning", "Beginning"},
    {"check_flags", "Check Flags"},
    {"entering_rendering_range", "Entered Rendering Range"},
    {"entering_action_range", "Entered Action Range"},
    {"entering_custom_range", "Entered Custom Range"},
    {"exiting_rendering_range", "Exited Rendering Range"},
    {"exiting_action_range", "Exited Action Range"},
    {"exiting_custom_range", "Exited Custom Range"},
    {"on_tapped", "On Tapped"},
    {"on_untapped", "On Untapped"},
};

NameMap makeMap(const char* timeBasedId) {
    NameMap map(16);
    map.max_load_factor(0.5f);
    for (const auto& [id, display] : kCommonIds) {
        map.emplace(id, display);
    }
    map.emplace(timeBasedId, kTriggerWaitForSeconds);
    return map;
}

const NameMap& creationMap() {
    // Built on the first call and constant afterwards, so references to it stay valid.
    static const NameMap map = makeMap("auto");
    return map;
}

const NameMap& lookupMap() {
    static const NameMap map = makeMap("wait_for_seconds");
    return map;
}

} // namespace

std::string triggerDisplayName(std::string_view text) {
    // "auto" becomes "Wait For Seconds" here, while "wait_for_seconds" is no key of this map and
    // comes back as it is.
    const NameMap& map = creationMap();
    const auto found = map.find(std::string(text));
    return found == map.end() ? std::string(text) : found->second;
}

int32_t triggerIndex(std::string_view name) {
    const NameMap& map = lookupMap();
    const auto found = map.find(std::string(name));
    // A view of the map's own string or of the caller's text, without a copy; both outlive the
    // catalog call.
    std::string_view text = (found != map.end() && !found->second.empty()) ? std::string_view(found->second) : name;
    if (text.empty()) {
        return -1;
    }
    return EditorCatalog::instance().triggerPosition(text);
}

} // namespace Tulm::VisualFSM
