/*
 * Keeps the messages as one text buffer beside the offsets at which its lines start, so a line is
 * reached without scanning. Posted lines wait in a locked queue until the flush hands them to
 * append, which extends text and offsets together; the filtered index list catches up when it is
 * asked for.
 */
#include "studio/windows/MessageBoard.h"

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

MessageBoard::MessageBoard() : filter("") {
    clear();
}

MessageBoard& MessageBoard::instance() {
    static MessageBoard board;
    return board;
}

int MessageBoard::lineCount() const {
    if (text.empty()) {
        return 0;
    }
    const int count = static_cast<int>(lineStarts.size());
    // For "a\nb\n" the offsets are 0, 2 and 4; nothing stands at 4 yet, so the count is 2.
    return text.c_str()[text.size() - 1] == '\n' ? count - 1 : count;
}

const char* MessageBoard::lineBegin(int index) const {
    return text.begin() + lineStarts[index];
}

const char* MessageBoard::lineEnd(int index) const {
    // The next line's start less one is this line's newline, which is left out.
    return index + 1 < static_cast<int>(lineStarts.size()) ? text.begin() + lineStarts[index + 1] - 1 : text.end();
}

const std::vector<int32_t>& MessageBoard::matchingLines() {
    if (matchedFilter != filter.InputBuf) {
        matchedFilter = filter.InputBuf;
        matches.clear();
        testedLines = 0;
    }
    // A line never changes once it is there: the next append ends it first.
    for (const int count = lineCount(); testedLines < count; ++testedLines) {
        if (filter.PassFilter(lineBegin(testedLines), lineEnd(testedLines))) {
            matches.push_back(testedLines);
        }
    }
    return matches;
}

void MessageBoard::clear() {
    text.clear();
    lineStarts.clear();
    lineStarts.push_back(0);
    matches.clear();
    testedLines = 0;
}

void MessageBoard::append(const char* line) {
    if (!text.empty() && text.c_str()[text.size() - 1] != '\n') {
        text.append("\n");
        lineStarts.push_back(text.size());
    }
    const int start = text.size();
    text.append(line);
    text.append("\n");
    // The message may hold newlines itself, and each needs its own offset.
    for (int i = start, end = text.size(); i < end; ++i) {
        if (text.c_str()[i] == '\n') {
            lineStarts.push_back(i + 1);
        }
    }
}

void MessageBoard::post(const char* line) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    pending.emplace_back(line);
}

void MessageBoard::flushPending() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        // Swapping keeps the lock short: posting threads do not wait for the appends below.
        lines.swap(pending);
    }
    for (const std::string& line : lines) {
        append(line.c_str());
    }
}

} // namespace Tulm::Studio::IntegrationUI
