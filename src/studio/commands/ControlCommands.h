#pragma once

#include "studio/commands/CommandBase.h"

#include <cstdint>

namespace Tulm::Studio {

// The commands that steer a manager's history through its queue; none of them is ever recorded. Each moves the
// history when it is committed, so a command committed after it in the same flush sees the moved position.

// Undo down to `target` (the entries after it are reverted, newest first), or one step for -1.
class CommandUndo : public CommandBase {
public:
    explicit CommandUndo(int32_t target = -1) : target(target) {}
    void commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                int32_t operation) override;

    int32_t target;
};

// Redo up to `target` (held to the last entry), or one step for -1.
class CommandRedo : public CommandBase {
public:
    explicit CommandRedo(int32_t target = -1) : target(target) {}
    void commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                int32_t operation) override;

    int32_t target;
};

class CommandOpenMergeSession : public CommandBase {
public:
    void commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                int32_t operation) override;
};

class CommandCloseMergeSession : public CommandBase {
public:
    void commit(CommandEntryList& execution, CommandReleaseList& releases, CommandHistory& history,
                int32_t operation) override;
};

} // namespace Tulm::Studio
