/*
 * Checks what the logger hands to its sink: level prefixes, formatting, filtering by level and
 * whole lines from concurrent threads. A fixture installs a sink that keeps lines in memory; the
 * tests log through the static calls or the installed instance and then compare what was kept.
 * Level and sink are shared by the whole process, so the fixture sets both before each test and
 * afterwards restores the level and installs a fresh default logger.
 */
#include "Tulm/Core/Logger.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects lines; installed in place of the default sink and restored afterwards.
class RecordingSink : public Tulm::Logger {
public:
    // Copies the text, so `line` needs to live only for the call. The lock keeps the vector intact
    // when several threads write at once.
    void write(const char* line) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

class LoggerTest : public ::testing::Test {
protected:
    // Every level shows, whatever the build's default.
    void SetUp() override {
        // Must be read before setLevel overwrites it: TearDown puts this value back.
        level = Tulm::Logger::level();
        Tulm::Logger::setLevel(Tulm::Logger::VERBOSE);
        sink = new RecordingSink();
        Tulm::Logger::install(sink);
    }
    void TearDown() override {
        Tulm::Logger::install(new Tulm::Logger());
        Tulm::Logger::setLevel(level);
    }
    RecordingSink* sink = nullptr;
    int level = 0;
};

using Logger = LoggerTest;

} // namespace

// Logger is the fixture's alias in this file, which is why the class under test is spelled
// Tulm::Logger throughout.
TEST_F(Logger, PrefixesAndFormatting) {
    Tulm::Logger::info("DownloadListSaver::Save() -> {}", "a.json");
    // Without arguments the text is not formatted, so even the doubled braces stay. The warn call
    // below has arguments, and there {{ becomes a single brace.
    Tulm::Logger::instance()->log(Tulm::Logger::VERBOSE, "plain {} and {{}} stay");
    Tulm::Logger::fatal("boom");
    Tulm::Logger::instance()->log(7, "no prefix");
    Tulm::Logger::warn("ApplicationConfig::from_json() -> unsupported : {{ {}, {} }}", 1, "x");
    ASSERT_EQ(sink->lines.size(), 5u);
    EXPECT_EQ(sink->lines[0], "[INFO] DownloadListSaver::Save() -> a.json");
    EXPECT_EQ(sink->lines[1], "[VERBOSE] plain {} and {{}} stay");
    EXPECT_EQ(sink->lines[2], "[FATAL] boom");
    EXPECT_EQ(sink->lines[3], "no prefix");
    EXPECT_EQ(sink->lines[4], "[WARN] ApplicationConfig::from_json() -> unsupported : { 1, x }");
}

TEST_F(Logger, LinesBelowTheLevelAreDropped) {
    Tulm::Logger::setLevel(Tulm::Logger::INFO);
    // Three ways to be dropped: a formatted call, a plain one and a direct log call, all below
    // INFO.
    Tulm::Logger::debug("Studio::Window::requestDisplayResolution() -> index : {}", 0);
    Tulm::Logger::debug("plain");
    Tulm::Logger::instance()->log(Tulm::Logger::VERBOSE, "verbose");
    Tulm::Logger::info("info {}", 1);
    Tulm::Logger::fatal("fatal");
    // Out-of-range levels have no place in the order: they always show.
    Tulm::Logger::instance()->log(-1, "below");
    Tulm::Logger::instance()->log(7, "above");
    EXPECT_EQ(sink->lines, (std::vector<std::string>{"[INFO] info 1", "[FATAL] fatal", "below", "above"}));
}

TEST_F(Logger, AReleaseBuildHidesDebugLinesByDefault) {
    // `level` holds the process's default, read before the fixture changed it.
#ifdef NDEBUG
    EXPECT_EQ(level, Tulm::Logger::INFO);
#else
    EXPECT_EQ(level, Tulm::Logger::VERBOSE);
#endif
}

TEST_F(Logger, LongLinesAreWholeAndMismatchedFormatsDoNotThrow) {
    std::string longText(10000, 'x');
    // A line buffer of fixed size would cut ten thousand characters short.
    Tulm::Logger::debug("{}", longText);
    // fmt::runtime skips the compile-time check, so the missing second argument shows up only when
    // formatting runs. The raw format text is then logged in place of the result.
    Tulm::Logger::instance()->log(Tulm::Logger::INFO, fmt::runtime("{} {}"), 1);
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0], "[DEBUG] " + longText);
    EXPECT_EQ(sink->lines[1], "[INFO] {} {}");
}

TEST_F(Logger, ConcurrentThreadsWriteOnlyWholeLines) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                Tulm::Logger::info("thread {} line {} {}", t, i, std::string(100 + (i % 7) * 600, 'a' + t));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    // All writers have been joined, so the lines are read without the sink's lock.
    ASSERT_EQ(sink->lines.size(), 16u * 500u);
    for (const auto& line : sink->lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "[INFO] thread %d line %d", &t, &i), 2) << line;
        // The filler has no spaces, so everything after the last one is filler. A line cut short
        // or mixed with another thread's fails the comparison.
        const std::string tail = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(tail, std::string(100 + (i % 7) * 600, 'a' + t));
    }
}

TEST_F(Logger, ConvenienceCallsWithoutArgumentsWriteTheMessageUnchanged) {
    Tulm::Logger::info("Screen::setViewport() -> {} and {{}}");
    Tulm::Logger::warn("plain");
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0], "[INFO] Screen::setViewport() -> {} and {{}}");
    EXPECT_EQ(sink->lines[1], "[WARN] plain");
}
