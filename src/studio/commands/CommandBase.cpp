#include "studio/commands/CommandBase.h"

#include "studio/commands/CommandHistory.h"
#include "studio/commands/CommandPool.h"

namespace Tulm::Studio {

void CommandBase::commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                         int32_t operation) {
    recordCommit(execution, releases, history, operation);
}

void CommandBase::recordCommit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                               int32_t operation) {
    execution.push_back(CommandEntry{this, operation});
    if (!isMergeable()) {
        releases.push_back(this);
        return;
    }
    // Only an open session merges: outside one the history is not asked.
    if (history.sessionOpen() && history.mergeIntoCurrent(this)) {
        // Absorbed: a batch that adopted it keeps it alive through the owned bit.
        releases.push_back(this);
        return;
    }
    history.record(this, releases);
}

void CommandBase::release(CommandPool* pool) {
    if (!(flags & OwnedByBatch)) {
        pool->release(this);
    }
}

} // namespace Tulm::Studio
