/*
 * Queues a command for execution, then hands it to the history, and gives a released command back
 * to its pool unless a batch owns it.
 */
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
    // isMergeable is virtual, so the derived class decides whether the history takes the command.
    history.commit(this, isMergeable(), releases);
}

void CommandBase::release(CommandPool* pool) {
    if (!(flags & OwnedByBatch)) {
        pool->release(this);
    }
}

} // namespace Tulm::Studio
