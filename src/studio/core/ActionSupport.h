#pragma once

#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandManager.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The map editor's command manager, which every structure action hands its commands to.
inline CommandManager& MapCommands() {
    return CommandContext::Instance().manager;
}

// Issues a command the way the actions' `applyNow` says: pushed and redone at once (the flush only records it), or
// executed, so that the next flush redoes and records it.
template <PooledCommand T, typename... Args> T* IssueCommand(bool applyNow, Args&&... args) {
    CommandManager& manager = MapCommands();
    if (!applyNow) {
        return manager.execute<T>(std::forward<Args>(args)...);
    }
    T* command = manager.push<T>(std::forward<Args>(args)...);
    command->redo();
    return command;
}

// Where the object stands in the list, or NotInList.
inline constexpr uint64_t NotInList = ~uint64_t(0);
template <typename T, typename U> uint64_t PositionIn(const std::vector<T*>& list, const U* object) {
    auto it = std::find(list.begin(), list.end(), object);
    return it == list.end() ? NotInList : uint64_t(it - list.begin());
}

} // namespace Tulm::Studio::IntegrationUI
