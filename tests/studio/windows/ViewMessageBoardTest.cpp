// The message window over its board: clear and copy, and eight threads logging while the window draws every
// frame, with no line torn or lost.
#include "studio/windows/ViewMessageBoard.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/windows/MessageBoard.h"
#include "studio/windows/ViewMessageBoardLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;

namespace {

// The returned function holds a reference to the board, so the board must outlive every frame
// drawn with it.
std::function<void()> window(MessageBoard& board) {
    return HeadlessUI::inWindow("Message", ImVec2(600, 400), [&board] { ViewMessageBoard::render(board); });
}

// The copy and clear buttons sit at the right end of the search row.
ImVec2 toolButton(int fromRight) {
    // The lookup finds the window only after a frame has drawn it, so draw once before asking for
    // a button. Buttons are squares as high as a frame: 0 is clear, 1 is copy. With a size of 20
    // and a right edge at 500, button 1 has its centre at 500 - 20 x 1.5 = 470.
    ImGuiWindow* message = ImGui::FindWindowByName("Message");
    const float size = ImGui::GetFrameHeight();
    return ImVec2(message->ContentRegionRect.Max.x - size * (float(fromRight) + 0.5f),
                  message->ContentRegionRect.Min.y + size * 0.5f);
}

TEST(ViewMessageBoard, CopyAndClear) {
    HeadlessUI ui;
    MessageBoard board;
    // A clipboard with text in it beforehand shows that the copy really ran: without the click it
    // would still read "old".
    ui.clipboard = "old";
    ui.frame(window(board));
    ui.click(toolButton(1), window(board));
    EXPECT_EQ(ui.clipboard, "") << "copy of an empty board";

    board.append("I/one");
    board.post("W/two");
    ui.frame(window(board));
    EXPECT_EQ(board.lineCount(), 2);
    ui.click(toolButton(1), window(board));
    EXPECT_EQ(ui.clipboard, "I/one\nW/two\n");

    ui.click(toolButton(0), window(board));
    EXPECT_TRUE(board.text.empty());
    EXPECT_EQ(board.lineStarts, std::vector<int32_t>{0});
    EXPECT_EQ(board.lineCount(), 0);
    board.append("I/again");
    EXPECT_EQ(std::string(board.text.c_str()), "I/again\n") << "starts at offset 0, without a leading newline";
}

// The lines one frame of the window shows, in order, read from the UI library's log of the frame's text.
std::vector<std::string> shownLines(HeadlessUI& ui, MessageBoard& board) {
    std::string logged;
    // The log has to start and end inside the window's frame. LogFinish() empties the buffer, so
    // its text is copied out first.
    ui.frame(HeadlessUI::inWindow("Message", ImVec2(600, 400), [&] {
        ImGui::LogToBuffer();
        ViewMessageBoard::render(board);
        logged = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    }));
    std::vector<std::string> lines;
    std::istringstream log(logged);
    for (std::string line; std::getline(log, line);) {
        // Cuts off what stands before "line ", such as the "I/" prefix, and passes over logged
        // text that is no message, such as the labels of the search row.
        const size_t at = line.find("line ");
        if (at != std::string::npos) {
            lines.push_back(line.substr(at));
        }
    }
    return lines;
}

TEST(ViewMessageBoard, AFilterShowsTheMatchingLinesOfEveryAppend) {
    HeadlessUI ui;
    MessageBoard board;
    std::vector<std::string> all;
    // The running number makes every line distinct, so a wrong or repeated line shows even when
    // the words agree. The "I/" goes to the board only; `all` keeps the line as shownLines()
    // returns it.
    const auto append = [&](std::initializer_list<const char*> words) {
        for (const char* word : words) {
            all.push_back("line " + std::to_string(all.size()) + " " + word);
            board.post(("I/" + all.back()).c_str());
        }
    };
    // ImGui's filter matches against the terms Build() parses from InputBuf, so changing the
    // buffer alone would leave the former filter in force.
    const auto filter = [&](const char* text) {
        std::snprintf(board.filter.InputBuf, sizeof board.filter.InputBuf, "%s", text);
        board.filter.Build();
    };
    const auto matching = [&](const std::string& word) {
        std::vector<std::string> lines;
        for (const std::string& line : all) {
            if (line.find(word) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    append({"red", "blue", "red blue", "green"});
    filter("red");
    EXPECT_EQ(shownLines(ui, board), matching("red"));
    append({"blue", "red", "green red"});
    EXPECT_EQ(shownLines(ui, board), matching("red")) << "lines appended under the filter";
    filter("blue");
    EXPECT_EQ(shownLines(ui, board), matching("blue")) << "another filter";
    filter("");
    EXPECT_EQ(shownLines(ui, board), all);
    append({"blue green", "red"});
    // Draws once without a filter, so the two new lines reach the window before the next filter is
    // built.
    ui.frame(window(board));
    filter("blue");
    EXPECT_EQ(shownLines(ui, board), matching("blue")) << "lines appended while no filter was set";
    filter("green");
    EXPECT_EQ(shownLines(ui, board), matching("green"));

    board.clear();
    all.clear();
    append({"green", "red", "green"});
    EXPECT_EQ(shownLines(ui, board), matching("green")) << "after a clear";
}

TEST(ViewMessageBoard, ThreadsLogWhileTheWindowDraws) {
    HeadlessUI ui;
    MessageBoard board;
    ViewMessageBoardLogger sink(&board, false, Tulm::Logger::INFO);
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                sink.write(("I/thread " + std::to_string(t) + " line " + std::to_string(i)).c_str());
                sink.write("D/dropped below the minimum level");
            }
            running--;
        });
    }
    // Alternate filtered and clipped drawing while the threads run.
    int frames = 0;
    while (running > 0) {
        std::snprintf(board.filter.InputBuf, sizeof board.filter.InputBuf, "%s", frames % 2 ? "line 1" : "");
        board.filter.Build();
        ui.frame(window(board));
        ++frames;
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Takes in the lines posted after the loop's last frame; the text below is read directly,
    // without a flush.
    ui.frame(window(board));

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert("I/thread " + std::to_string(t) + " line " + std::to_string(i));
        }
    }
    // The set comparison finds lines that are missing or torn. The multiset keeps repeats, so its
    // size also finds a line stored twice.
    std::multiset<std::string> shown;
    std::istringstream text(board.text.c_str());
    for (std::string line; std::getline(text, line);) {
        shown.insert(line);
    }
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), expected);
    EXPECT_EQ(shown.size(), expected.size());
    ASSERT_EQ(board.lineCount(), kThreads * kLines);
    for (int i = 0; i < board.lineCount(); ++i) {
        EXPECT_EQ(board.text.c_str()[board.lineStarts[i]], 'I') << "line " << i << " starts inside another";
    }
}

} // namespace
