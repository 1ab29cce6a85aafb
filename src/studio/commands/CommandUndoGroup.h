#pragma once

#include "studio/commands/CommandManager.h"
#include "studio/document/UndoGroup.h"

namespace Tulm::Studio::IntegrationUI {

// The undo group the document's multi-step changes (imports) open: an undo group of a command manager, so the
// whole change is one history entry. Main thread only.
class CommandUndoGroup : public UndoGroup {
public:
    explicit CommandUndoGroup(CommandManager& manager) : manager(manager) {}

    void begin(const char* label) override { manager.beginGroup(label, nullptr); }
    void end() override { manager.endGroup(); }

private:
    CommandManager& manager;
};

} // namespace Tulm::Studio::IntegrationUI
