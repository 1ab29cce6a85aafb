#pragma once

#include <imgui.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The message store of the message window. Any thread may `post` a line; the main thread moves the posted lines
// into `text` with `flushPending` once per frame before the window reads it, so writers never race the reader.
class MessageBoard {
public:
    MessageBoard();

    // The process's board, made on first use.
    static MessageBoard& instance();
    // The number of lines; a final newline opens no line of its own.
    int lineCount() const;
    // Where line `index` (below lineCount) begins and ends, without its newline.
    const char* lineBegin(int index) const;
    const char* lineEnd(int index) const;
    // Main thread: the indices of the lines that pass `filter`, in order. Only the lines appended since the last
    // call are tested; a change of the filter's text or a clear starts over.
    const std::vector<int32_t>& matchingLines();

    void clear();
    // Main thread: appends one line, starting a new line first when the text does not end with one.
    void append(const char* line);
    // Any thread.
    void post(const char* line);
    // Main thread: appends the lines posted since the last call, in their order.
    void flushPending();

    ImGuiTextBuffer text;
    std::vector<int32_t> lineStarts;
    bool autoScroll = true;
    ImGuiTextFilter filter;

private:
    std::vector<int32_t> matches;
    std::string matchedFilter;
    int32_t testedLines = 0;
    std::mutex pendingMutex;
    std::vector<std::string> pending;
};

} // namespace Tulm::Studio::IntegrationUI
