#include "studio/commands/CommandManager.h"

#include "studio/commands/CommandBatch.h"
#include "studio/commands/ControlCommands.h"

#include <utility>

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
    // With only commands that keep the base's commit queued, the queue in its order is what runs: it becomes the
    // run list as it stands, and the emptied run list takes what the runs queue.
    const bool queueRuns = ownCommitsQueued == 0 && executionList.empty();
    for (const CommandEntry& entry : pending) {
        if (!entry.plainCommit) {
            entry.command->commit(executionList, releaseList, commandHistory, entry.operation);
            continue;
        }
        if (!queueRuns) {
            executionList.push_back(CommandEntry{entry.command, entry.operation});
        }
        commandHistory.commit(entry.command, entry.mergeable, releaseList);
    }
    ownCommitsQueued = 0;
    // A redo or undo may queue new commands: they go to `pending` and wait for the next flush.
    if (queueRuns) {
        std::swap(pending, executionList);
    } else {
        pending.clear();
    }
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
        CommandBase* command = releaseList[i];
        // The base's release inline for the classes that keep it.
        if (!(command->flags & CommandBase::KeepsBaseRelease)) {
            command->release(pool);
        } else if (!(command->flags & CommandBase::OwnedByBatch)) {
            pool->release(command);
        }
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
    ownCommitsQueued = 0;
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
