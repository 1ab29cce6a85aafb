#pragma once

#include "Tulm/Core/Logger.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class MessageBoard;

// The editor's log sink: echoes every line to standard output and hands the lines from `minimumLevel` up to the
// message window's board. Any thread may log: lines are posted to the board, which the main thread takes in.
class ViewMessageBoardLogger : public Logger {
public:
    ViewMessageBoardLogger(MessageBoard* board, bool echoToStandardOutput, uint8_t minimumLevel);

    const char* levelPrefix(int level) override;
    void write(const char* line) override;

    // The level a line carries in its prefix ("W/..."), or -1 when it has none.
    static int lineLevel(const char* line);

    MessageBoard* board;
    bool echoToStandardOutput;
    uint8_t minimumLevel;
};

} // namespace Tulm::Studio::IntegrationUI
