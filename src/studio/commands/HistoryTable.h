#pragma once

#include "studio/commands/Component.h"

#include <cstddef>

namespace Tulm::Studio {

class CommandBase;
class CommandHistory;
class CommandManager;

// The body of the history window: one row per entry of a manager's history, oldest first, the current one
// selected and the undone ones greyed. A click on another row undoes or redoes to it at the next flush. Made on
// the fly each frame; it holds nothing but what it shows. Main thread only.
class HistoryTable : public Component {
public:
    // Over the map editor's manager.
    HistoryTable();
    explicit HistoryTable(CommandManager& manager);

    void render() override;

    // A row's text: two spaces, the icon, two spaces, the name; cut to the buffer.
    static void rowText(const CommandBase& command, char* buffer, size_t size);

private:
    CommandManager& manager;
    const CommandHistory& history;
};

} // namespace Tulm::Studio
