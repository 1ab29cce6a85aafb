#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandHistory.h"
#include "studio/commands/CommandPool.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Tulm::Studio {

// Queues the commands of one editor and, once per frame, commits them into its bounded history, runs the redo and
// undo work they ask for and gives finished commands back to the pool. Undo, redo and the merge-session markers go
// through the same queue. Undo groups fold everything issued between beginGroup and endGroup into one entry. What
// is queued takes effect at the next flush. Main thread only.
class CommandManager {
public:
    static constexpr int32_t kOperationRecord = 0;
    static constexpr int32_t kOperationRedo = 1;
    static constexpr int32_t kOperationUndo = 2;

    CommandManager(CommandPool* pool, int32_t limit);
    // Gives back every command it still holds.
    ~CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    // Queues a new command whose change the caller has applied (or applies now through its redo).
    template <PooledCommand T, typename... Args> T* push(Args&&... args) {
        return queue<T>(kOperationRecord, std::forward<Args>(args)...);
    }
    // Queues a new command that the next flush applies.
    template <PooledCommand T, typename... Args> T* execute(Args&&... args) {
        return queue<T>(kOperationRedo, std::forward<Args>(args)...);
    }

    void flush();
    // Releases the history and everything queued; the session and the group depth keep their state.
    void clear();
    bool canUndo() const;
    bool canRedo() const;

    // Opens an undo group; true when this call opened it, false when nested. The texts may be null. Prefer
    // CommandGroup, which closes the group however the scope is left.
    bool beginGroup(const char* label, const char* icon);
    void endGroup();
    int32_t groupDepth() const { return depth; }

    const CommandHistory& history() const { return commandHistory; }
    CommandPool* commandPool() const { return pool; }
    // Whether the command is still this manager's to change: queued, or the current history entry.
    bool isCurrent(const CommandBase* command) const;

private:
    template <PooledCommand T, typename... Args> T* queue(int32_t operation, Args&&... args) {
        T* command = pool->create<T>(std::forward<Args>(args)...);
        pending.push_back(CommandEntry{command, operation, KeepsRecordCommit<T>, command->T::isMergeable()});
        if constexpr (!KeepsRecordCommit<T>) {
            ++ownCommitsQueued;
        }
        return command;
    }

    CommandPool* pool;
    CommandReleaseList releaseList;
    CommandEntryList pending;
    CommandEntryList executionList;
    CommandHistory commandHistory;
    // Queued commands whose class has a commit of its own (undo, redo, the session markers).
    int32_t ownCommitsQueued = 0;
    int32_t depth = 0;
};

// An undo group for the lifetime of the scope: every path out of an action closes what it opened.
class CommandGroup {
public:
    CommandGroup(CommandManager& manager, const char* label, const char* icon) : manager(manager) {
        manager.beginGroup(label, icon);
    }
    ~CommandGroup() { manager.endGroup(); }
    CommandGroup(const CommandGroup&) = delete;
    CommandGroup& operator=(const CommandGroup&) = delete;

private:
    CommandManager& manager;
};

} // namespace Tulm::Studio
