#include "studio/commands/CommandManager.h"

#include "studio/commands/CommandBatch.h"
#include "studio/commands/ControlCommands.h"

namespace Tulm::Studio {

namespace {

// Room for ordinary editing, so that the flush does not allocate once the editor is running.
constexpr size_t kInitialCapacity = 64;

} // namespace

CommandManager::CommandManager(CommandPool* pool, int32_t limit) : pool(pool), commandHistory(pool, limit) {
    releaseList.reserve(kInitialCapacity);
    pending.reserve(kInitialCapacity);
    executionList.reserve(kInitialCapacity);
}

CommandManager::~CommandManager() { clear(); }

void CommandManager::flush() {
    // A redo or undo may queue new commands: they go to `pending` and wait for the next flush.
    for (const CommandEntry& entry : pending) {
        if (entry.plainCommit) {
            entry.command->recordCommit(executionList, releaseList, commandHistory, entry.operation);
        } else {
            entry.command->commit(executionList, releaseList, commandHistory, entry.operation);
        }
    }
    pending.clear();
    for (size_t i = 0; i < executionList.size(); ++i) {
        CommandEntry entry = executionList[i];
        if (entry.operation == kOperationRedo) {
            entry.command->redo();
        } else if (entry.operation == kOperationUndo) {
            entry.command->undo();
        }
    }
    executionList.clear();
    for (size_t i = 0; i < releaseList.size(); ++i) {
        releaseList[i]->release(pool);
    }
    releaseList.clear();
}

void CommandManager::clear() {
    commandHistory.clear();
    // Mid-flush a command may stand in several lists (an absorbed one is both run and released): each goes back
    // once, and one that is gone already is not touched.
    auto releaseLive = [this](CommandBase* command) {
        if (pool->isLive(command)) {
            command->release(pool);
        }
    };
    for (const CommandEntry& entry : pending) {
        releaseLive(entry.command);
    }
    for (const CommandEntry& entry : executionList) {
        releaseLive(entry.command);
    }
    for (CommandBase* command : releaseList) {
        releaseLive(command);
    }
    pending.clear();
    executionList.clear();
    releaseList.clear();
}

bool CommandManager::canUndo() const { return commandHistory.count() > 0 && commandHistory.index() >= 0; }

bool CommandManager::canRedo() const {
    return commandHistory.count() > 0 && commandHistory.index() < commandHistory.count() - 1;
}

bool CommandManager::beginGroup(const char* label, const char* icon) {
    if (depth++ != 0) {
        return false;
    }
    execute<CommandOpenMergeSession>();
    push<CommandBatch>(label, icon);
    return true;
}

void CommandManager::endGroup() {
    if (depth <= 0) {
        return;
    }
    if (--depth == 0) {
        push<CommandCloseMergeSession>();
    }
}

bool CommandManager::isCurrent(const CommandBase* command) const {
    if (!command) {
        return false;
    }
    if (commandHistory.command(commandHistory.index()) == command) {
        return true;
    }
    for (const CommandEntry& entry : pending) {
        if (entry.command == command) {
            return true;
        }
    }
    return false;
}

} // namespace Tulm::Studio
