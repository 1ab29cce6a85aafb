#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tulm::VisualFSM {

// A transition's trigger is held as its name: the display name of an entry of the catalog's trigger list. Older
// documents and callers use lower-case ids ("on_tapped", "auto" when made, "wait_for_seconds" when looked up);
// "invalid" maps to itself and is no trigger.
inline constexpr const char* kTriggerWaitForSeconds = "Wait For Seconds";
inline constexpr const char* kTriggerCheckFlags = "Check Flags";

// The display name a new transition gets for `text`: the creation map's entry, else the text itself.
std::string triggerDisplayName(std::string_view text);
// The trigger-list index of a transition's name (display name or older id), -1 when it names no trigger.
int32_t triggerIndex(std::string_view name);

} // namespace Tulm::VisualFSM
