// The child process the readers of outside HDF5 files check a file in: what the work answers and writes comes
// back, and a work that crashes, hangs or logs leaves the caller going and its log untouched.
#include "Tulm/Format/ChildProcess.h"

#include "CapturedLog.h"
#include "Tulm/Core/Logger.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <unistd.h>

using Tulm::Format::ChildProcess;

TEST(ChildProcess, TellsHowTheWorkEnded) {
    struct Case {
        const char* name;
        std::function<int(int)> work;
        int timeout;
        ChildProcess::Outcome outcome;
        int status;
    };
    // A finished work reports its return value as status, and one killed by a signal reports the
    // signal's number. An exception counts as a crash too, but with status 0 as there is no
    // signal.
    const Case cases[] = {
        {"answers 0", [](int) { return 0; }, 5000, ChildProcess::Outcome::Finished, 0},
        {"answers 3", [](int) { return 3; }, 5000, ChildProcess::Outcome::Finished, 3},
        {"killed by a signal", [](int) { return ::raise(SIGKILL); }, 5000, ChildProcess::Outcome::Crashed, SIGKILL},
        {"throws", [](int) -> int { throw std::runtime_error("x"); }, 5000, ChildProcess::Outcome::Crashed, 0},
        {"never ends", [](int) {
             // pause returns when a signal handler has run, so the loop sends it back to sleep and
             // only the 300 ms limit ends the work.
             for (;;) {
                 ::pause();
             }
             // Never reached, but it gives the lambda the int result that the function type needs.
             return 0;
         },
         300, ChildProcess::Outcome::TimedOut, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildProcess::Result result = ChildProcess::run(c.work, c.timeout);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.status, c.status);
        EXPECT_LT(result.milliseconds, 5000.0);
    }
}

TEST(ChildProcess, CollectsWhatTheWorkWritesAndLogsNothing) {
    CapturedLog log;
    std::vector<unsigned char> output;
    const ChildProcess::Result result = ChildProcess::run(
        [](int fd) {
            // Two routes into the logger, an ordinary warning and a direct call with level -1, so
            // that silence in the child does not depend on the level.
            Tulm::Logger::warn("ChildProcessTest -> a line from the child : {}", 1);
            Tulm::Logger::instance()->log(-1, "ChildProcessTest -> a line of no level");
            const char text[] = "from the child";
            // A failed or partial write answers 1 and shows up in the status check. The
            // terminating zero is not sent, so the output equals the plain text.
            return ::write(fd, text, std::strlen(text)) == ssize_t(std::strlen(text)) ? 0 : 1;
        },
        5000, &output);
    EXPECT_EQ(result.outcome, ChildProcess::Outcome::Finished);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(std::string(output.begin(), output.end()), "from the child");
    EXPECT_FALSE(log.saw("ChildProcessTest"));
    // The parent's logger is the one it had.
    Tulm::Logger::warn("ChildProcessTest -> the parent's line");
    EXPECT_TRUE(log.saw("ChildProcessTest -> the parent's line"));
}
