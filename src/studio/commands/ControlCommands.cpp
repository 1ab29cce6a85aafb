/*
 * Turns each committed control command into one call on the history. Undo and redo also hand over
 * the execution list, while the merge session commands leave it untouched. Every commit ends by
 * putting the command on the release list, since no history entry will hold it.
 */
#include "studio/commands/ControlCommands.h"

#include "studio/commands/CommandHistory.h"

namespace Tulm::Studio {

void CommandUndo::commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                         int32_t) {
    // The target is passed on as it is, -1 included; the history works out the steps.
    history.undoTo(target, execution);
    releases.push_back(this);
}

void CommandRedo::commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                         int32_t) {
    history.redoTo(target, execution);
    releases.push_back(this);
}

void CommandOpenMergeSession::commit(CommandEntryList&, CommandReleaseList& releases, CommandHistory& history,
                                     int32_t) {
    history.openSession();
    releases.push_back(this);
}

void CommandCloseMergeSession::commit(CommandEntryList&, CommandReleaseList& releases, CommandHistory& history,
                                      int32_t) {
    history.closeSession();
    releases.push_back(this);
}

} // namespace Tulm::Studio
