// Built apart with ThreadSanitizer: eight threads log through the editor's sink while the main thread takes the
// lines in and lays them out as the message window does, filtered and through the list clipper. Exits 0 when
// every line arrived whole; the sanitizer fails the run on a race.
#include "studio/windows/MessageBoard.h"
#include "studio/windows/ViewMessageBoardLogger.h"

#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Tulm::Studio::IntegrationUI::MessageBoard;
using Tulm::Studio::IntegrationUI::ViewMessageBoardLogger;

namespace {

// With an active filter the clipper counts entries of the match list, so each row is translated to
// a board line through it. Without one, row and line index are the same number.
void drawLines(MessageBoard& board) {
    const std::vector<int32_t>* matches = board.filter.IsActive() ? &board.matchingLines() : nullptr;
    ImGuiListClipper clipper;
    clipper.Begin(matches ? static_cast<int>(matches->size()) : board.lineCount(), ImGui::GetFrameHeightWithSpacing());
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const int i = matches ? (*matches)[row] : row;
            ImGui::TextUnformatted(board.lineBegin(i), board.lineEnd(i));
        }
    }
}

} // namespace

int main() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // No renderer backend is set up here, so the font atlas is built by asking for its pixels;
    // NewFrame needs a built atlas.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    MessageBoard board;
    Tulm::Logger::install(new ViewMessageBoardLogger(&board, false, Tulm::Logger::INFO));
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    // Starts at the full count before any thread exists, so the frame loop cannot read zero while
    // threads are still being created.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&running, t] {
            for (int i = 0; i < kLines; ++i) {
                Tulm::Logger::info("thread {} line {}", t, i);
            }
            running--;
        });
    }
    for (int frame = 0; running > 0 || frame < 2; ++frame) {
        std::snprintf(board.filter.InputBuf, sizeof board.filter.InputBuf, "%s", frame % 2 ? "line 7" : "");
        board.filter.Build();
        board.flushPending();
        ImGui::NewFrame();
        ImGui::Begin("Message");
        drawLines(board);
        ImGui::End();
        ImGui::Render();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Lines logged after the last frame's flush are still pending, so one more flush follows the
    // joins, when no thread can add to them.
    board.flushPending();
    int bad = 0;
    for (int i = 0; i < board.lineCount(); ++i) {
        if (std::strncmp(board.text.begin() + board.lineStarts[i], "I/thread ", 9) != 0) {
            ++bad;
        }
    }
    std::printf("%d lines, %d torn\n", board.lineCount(), bad);
    // The sink was given the address of the local board, so another logger takes its place before
    // the board is destroyed.
    Tulm::Logger::install(new Tulm::Logger());
    ImGui::DestroyContext();
    return board.lineCount() == kThreads * kLines && bad == 0 ? 0 : 1;
}
