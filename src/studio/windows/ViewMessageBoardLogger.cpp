/*
 * Splits log lines between standard output and the message board: write() echoes first, then
 * lineLevel() reads the prefix and decides whether the line is also posted.
 */
#include "studio/windows/ViewMessageBoardLogger.h"

#include "studio/windows/MessageBoard.h"

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

ViewMessageBoardLogger::ViewMessageBoardLogger(MessageBoard* board, bool echoToStandardOutput, uint8_t minimumLevel)
    : board(board), echoToStandardOutput(echoToStandardOutput), minimumLevel(minimumLevel) {}

const char* ViewMessageBoardLogger::levelPrefix(int level) {
    static constexpr const char* kPrefixes[] = {"V/", "D/", "I/", "W/", "F/"};
    return level >= 0 && level <= 4 ? kPrefixes[level] : nullptr;
}

int ViewMessageBoardLogger::lineLevel(const char* line) {
    if (!line || line[0] == '\0' || line[1] != '/') {
        return -1;
    }
    switch (line[0]) {
    case 'V':
        return VERBOSE;
    case 'D':
        return DEBUG;
    case 'I':
        return INFO;
    case 'W':
        return WARN;
    // Any other letter before the slash counts as FATAL, so "x/y" ranks with "F/y".
    default:
        return FATAL;
    }
}

void ViewMessageBoardLogger::write(const char* line) {
    if (!line) {
        return;
    }
    if (echoToStandardOutput) {
        // One locked write per line, so lines of several threads never interleave.
        flockfile(stdout);
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        funlockfile(stdout);
    }
    const int level = lineLevel(line);
    // A line without a prefix has level -1 and is posted whatever the minimum. The test comes
    // after the echo, so it limits the board only.
    if (level >= 0 && level < minimumLevel) {
        return;
    }
    if (board) {
        board->post(line);
    }
}

} // namespace Tulm::Studio::IntegrationUI
