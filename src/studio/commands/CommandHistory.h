#pragma once

#include "studio/commands/CommandBase.h"

#include <array>
#include <cstdint>

namespace Tulm::Studio {

// The bounded undo history of one manager: at most 32 entries, oldest first, the position of the last applied one,
// and the merge session that lets consecutive edits fold into one entry. The entries sit in a ring so that
// dropping the oldest and appending the newest never allocate. Main thread only.
class CommandHistory {
public:
    static constexpr int32_t kMaxLimit = 32;

    struct HistoryEntry {
        CommandBase* command = nullptr;
        int32_t sessionId = 0;
    };

    // A limit outside 1 to 32 is held to that range.
    CommandHistory(CommandPool* pool, int32_t limit);

    int32_t count() const { return size; }
    int32_t index() const { return current; }
    int32_t limit() const { return maximum; }
    int32_t sessionId() const { return session; }
    bool sessionOpen() const { return open; }
    // The entry at a position, oldest first; null outside the history.
    CommandBase* command(int32_t position) const;
    CommandPool* pool() const { return commandPool; }

    // Appends the command as the newest entry, after cutting the redo tail or dropping the oldest entry; what
    // leaves goes to the release list, since an undo or redo earlier in the same flush may still run it.
    // Inline: every recorded command passes here, and in a full history the oldest entry leaves each time.
    void record(CommandBase* command, CommandReleaseList& releases) {
        if (size > 0 && current != size - 1) {
            cutRedoTail(releases);
        } else {
            while (size >= maximum) {
                releases.push_back(at(0).command);
                first = int32_t(uint32_t(first + 1) & uint32_t(kMaxLimit - 1));
                --size;
            }
        }
        at(size) = HistoryEntry{command, session};
        ++size;
        current = size - 1;
    }
    // The history's part of the base's commit, for a command whose class answers `mergeable`: records the command,
    // merges it into the current entry or, when it is not mergeable, releases it after the flush. Inline for the
    // flush, which knows the answer from the queue entry.
    void commit(CommandBase* command, bool mergeable, CommandReleaseList& releases) {
        if (!mergeable) {
            releases.push_back(command);
            return;
        }
        // Only an open session merges: outside one the history is not asked.
        if (open && mergeIntoCurrent(command)) {
            // Absorbed: a batch that adopted it keeps it alive through the owned bit.
            releases.push_back(command);
            return;
        }
        record(command, releases);
    }
    // Whether the entry at `index` belongs to the open session and took the command in.
    bool mergeIntoCurrent(CommandBase* command);
    // Queue undo (newest first) down to the target, or one step for a negative target.
    void undoTo(int32_t target, CommandEntryList& execution);
    // Queue redo (oldest first) up to the target, or one step for a negative target.
    void redoTo(int32_t target, CommandEntryList& execution);
    void openSession() { open = true; }
    void closeSession();
    // Releases every entry and empties the history; the session keeps its state.
    void clear();

private:
    // Drops the entries after the current one (undone, now replaced) into the release list.
    void cutRedoTail(CommandReleaseList& releases);
    // The ring's length is a power of two: a mask, not a division, finds a position.
    static_assert((kMaxLimit & (kMaxLimit - 1)) == 0);
    HistoryEntry& at(int32_t position) { return ring[uint32_t(first + position) & uint32_t(kMaxLimit - 1)]; }
    const HistoryEntry& at(int32_t position) const {
        return ring[uint32_t(first + position) & uint32_t(kMaxLimit - 1)];
    }

    CommandPool* commandPool;
    int32_t maximum;
    int32_t current = -1;
    std::array<HistoryEntry, kMaxLimit> ring{};
    int32_t first = 0;
    int32_t size = 0;
    int32_t session = 0;
    bool open = false;
};

} // namespace Tulm::Studio
