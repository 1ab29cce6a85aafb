/*
 * Keeps a sequence of commands with `current` as the last one applied, -1 when there is none. Undo
 * and redo move `current` at once but only queue the commands, in the order they have to run.
 */
#include "studio/commands/CommandHistory.h"

#include <algorithm>

namespace Tulm::Studio {

CommandHistory::CommandHistory(CommandPool* pool, int32_t limit)
    : commandPool(pool), maximum(std::clamp(limit, int32_t(1), kMaxLimit)) {}

CommandBase* CommandHistory::command(int32_t position) const {
    return position >= 0 && position < size ? at(position).command : nullptr;
}

void CommandHistory::cutRedoTail(CommandReleaseList& releases) {
    for (int32_t k = current + 1; k < size; ++k) {
        releases.push_back(at(k).command);
    }
    size = current + 1;
}

bool CommandHistory::mergeIntoCurrent(CommandBase* command) {
    if (current < 0 || !open) {
        return false;
    }
    const HistoryEntry& entry = at(current);
    return entry.sessionId == session && entry.command->merge(command);
}

void CommandHistory::undoTo(int32_t target, CommandEntryList& execution) {
    if (current < 0) {
        return;
    }
    // A negative target means one step back. With current 3, target 1 queues the undo of 3, then
    // 2, and leaves 1 current.
    int32_t t = target >= 0 ? target : current - 1;
    if (t >= current) {
        return;
    }
    for (int32_t k = current; k > t; --k) {
        execution.push_back(CommandEntry{at(k).command, 2});
    }
    current = t;
}

void CommandHistory::redoTo(int32_t target, CommandEntryList& execution) {
    // A target past the end stops at the last entry: with size 4 and current 1, target 9 queues 2
    // and 3.
    int32_t end = target < 0 ? current + 1 : std::min(target, size - 1);
    if (end >= size || current >= end) {
        return;
    }
    for (int32_t k = current + 1; k <= end; ++k) {
        execution.push_back(CommandEntry{at(k).command, 1});
    }
    current = end;
}

// The new number keeps later commands from merging into entries of the closed session; closing
// again changes nothing.
void CommandHistory::closeSession() {
    if (open) {
        open = false;
        ++session;
    }
}

void CommandHistory::clear() {
    for (int32_t k = 0; k < size; ++k) {
        at(k).command->release(commandPool);
        at(k) = HistoryEntry{};
    }
    first = 0;
    size = 0;
    current = -1;
}

} // namespace Tulm::Studio
