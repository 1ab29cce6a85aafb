#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Tulm::Studio {

class CommandBase;
class CommandHistory;
class CommandPool;

// A command and what the flush does with it: 0 only record it (the change is applied already), 1 redo, 2 undo.
struct CommandEntry {
    CommandBase* command = nullptr;
    int32_t operation = 0;
    // Set when the command's class keeps the base's commit, which the flush then calls without a virtual call.
    bool plainCommit = false;
    // The class's isMergeable, read when the command is queued: a class's answer never changes.
    bool mergeable = false;
};

using CommandEntryList = std::vector<CommandEntry>;
using CommandReleaseList = std::vector<CommandBase*>;

// One undoable change of the document. Every command lives in a slot of a CommandPool, from its creation until
// its release; nobody deletes one. A command's own data must fit the slot; what does not (lists, strings) is held
// outside it and freed by the destructor. Main thread only.
class CommandBase {
public:
    static constexpr uint32_t OwnedByBatch = 0x1; // in `flags`: a batch releases it
    // In `flags`, set by the pool: the class keeps the base's release, which the flush then does without a call
    // through the table.
    static constexpr uint32_t KeepsBaseRelease = 0x2;

    virtual ~CommandBase() = default;

    // The history label (translated) and its icon glyph (UTF-8).
    virtual const char* name() const { return ""; }
    virtual const char* icon() const { return ""; }
    virtual bool redo() { return false; }
    virtual bool undo() { return false; }
    // Runs the redo (undo) of run[0], which is this command, and of those after it in the run that it can apply
    // together with it, as their one-by-one runs in that order would; returns how many it ran, at least one. A
    // batch hands its children over this way, so that a long run of like edits of one list costs one pass.
    virtual size_t redoRun(CommandBase* const* run, size_t count) {
        redo();
        return 1;
    }
    virtual size_t undoRun(CommandBase* const* run, size_t count) {
        undo();
        return 1;
    }
    // Absorbs the newer command; true when it did, after which the manager releases `other`.
    virtual bool merge(CommandBase* other) { return false; }
    // True: the command enters the history; false: it is run at the flush and released.
    virtual bool isMergeable() const { return false; }
    // Called once per queued entry at the flush; the base's is `recordCommit`.
    virtual void commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                        int32_t operation);
    // Queues the operation, then records the command in the history, merges it into the current entry or, when
    // it is not mergeable, releases it after the flush.
    void recordCommit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                      int32_t operation);
    // Gives the command back to the pool, unless a batch owns it.
    virtual void release(CommandPool* pool);

    uint32_t flags = 0;
};

// Whether a command class keeps the base's commit: its queue entry then says so.
template <typename T>
constexpr bool KeepsRecordCommit = std::is_same_v<decltype(&T::commit), decltype(&CommandBase::commit)>;
// Whether a command class keeps the base's release: the pool marks its commands with `KeepsBaseRelease`.
template <typename T>
constexpr bool KeepsBaseReleaseOf = std::is_same_v<decltype(&T::release), decltype(&CommandBase::release)>;

} // namespace Tulm::Studio
