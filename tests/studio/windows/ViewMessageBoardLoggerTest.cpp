/*
 * Checks how log lines travel from a sink to a message board. The sink reads a one-letter level at
 * the head of each line, keeps lines below its minimum off the board, and echoes to stdout when
 * told to. What is written becomes part of the board's text at flushPending(), so the tests flush
 * before they read. The last test has several threads write through one sink while only the main
 * thread flushes and reads.
 */
#include "studio/windows/ViewMessageBoardLogger.h"

#include "studio/windows/MessageBoard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Tulm::Studio::IntegrationUI::MessageBoard;
using Tulm::Studio::IntegrationUI::ViewMessageBoardLogger;

namespace {

std::string boardText(MessageBoard& board) {
    board.flushPending();
    return std::string(board.text.c_str(), static_cast<size_t>(board.text.size()));
}

} // namespace

TEST(MessageBoard, StartsEmptyWithOneLineStart) {
    MessageBoard board;
    EXPECT_TRUE(board.text.empty());
    EXPECT_EQ(board.lineStarts, std::vector<int32_t>{0});
    EXPECT_TRUE(board.autoScroll);
    board.append("one");
    board.append("two");
    EXPECT_EQ(boardText(board), "one\ntwo\n");
    // The list has one entry more than there are lines: "one\n" takes offsets 0 to 3, "two\n"
    // takes 4 to 7, and 8 is where the next line will start.
    EXPECT_EQ(board.lineStarts, (std::vector<int32_t>{0, 4, 8}));
}

TEST(ViewMessageBoardLogger, EchoesEveryLineAndShowsFromTheMinimumLevel) {
    struct Case {
        const char* line;
        bool shown;
    };
    const Case cases[] = {
        {"V/verbose", false}, {"D/debug", false},      {"I/info", true},
        {"W/warn", true},     {"F/fatal", true},       {"Q/odd letter counts as fatal", true},
        {"x", true},          {"no level here", true}, {"", true},
    };
    // A fresh board for each case, so the text compared is that one line or nothing. The echo is
    // expected even for lines the board leaves out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        MessageBoard board;
        ViewMessageBoardLogger sink(&board, true, Tulm::Logger::INFO);
        testing::internal::CaptureStdout();
        sink.write(c.line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.line) + "\n");
        EXPECT_EQ(boardText(board), c.shown ? std::string(c.line) + "\n" : "");
    }
    EXPECT_EQ(ViewMessageBoardLogger::lineLevel("Z/x"), Tulm::Logger::FATAL);

    MessageBoard board;
    ViewMessageBoardLogger quiet(&board, false, Tulm::Logger::VERBOSE);
    testing::internal::CaptureStdout();
    quiet.write("D/shown, not echoed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(boardText(board), "D/shown, not echoed\n");
    EXPECT_STREQ(quiet.levelPrefix(3), "W/");
    EXPECT_EQ(quiet.levelPrefix(5), nullptr);
}

TEST(ViewMessageBoardLogger, ThreadsLogWhileTheMainThreadReadsTheBoard) {
    MessageBoard board;
    ViewMessageBoardLogger sink(&board, false, Tulm::Logger::INFO);
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string line = "I/thread " + std::to_string(t) + " line " + std::to_string(i);
                sink.write(line.c_str());
            }
            running--;
        });
    }
    // The loop's last count may miss lines posted right after it, so the final count may only be
    // equal or larger.
    size_t seen = 0;
    while (running > 0) {
        board.flushPending();
        seen = board.lineStarts.size();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    board.flushPending();
    EXPECT_GE(board.lineStarts.size(), seen);
    // 8 x 500 lines and the start of the next one: 4001 entries.
    EXPECT_EQ(board.lineStarts.size(), static_cast<size_t>(kThreads * kLines) + 1);
}
