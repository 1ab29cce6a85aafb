#pragma once

#include <functional>
#include <vector>

namespace Tulm::Format {

// Runs a piece of work in a forked child process with a time limit, for readers of outside files whose library
// can crash or hang on a damaged one (HDF5): whatever the child does, the caller goes on. The child logs nothing
// (another thread may hold a lock the logger needs), writes nothing to the terminal, leaves no core file and ends
// with _exit, so nothing of the parent's runs in it after the work. Call it from the thread that owns the library
// the work uses, and only where no other thread is inside that library.
class ChildProcess {
public:
    enum class Outcome {
        // The work returned; `status` is what it answered.
        Finished,
        // The child ended on a signal (`status` names it) or before the work returned.
        Crashed,
        // The time limit passed; the child was killed.
        TimedOut,
        // No pipe or no child could be made.
        NotStarted,
    };
    struct Result {
        Outcome outcome = Outcome::NotStarted;
        int status = 0;
        // Milliseconds from the fork to the child's end.
        double milliseconds = 0.0;
    };

    // `work` runs in the child with the write end of a pipe and answers the child's exit status (0 to 125); what
    // it writes to the pipe is collected into `output` when that is given.
    static Result run(const std::function<int(int fd)>& work, int timeoutMilliseconds,
                      std::vector<unsigned char>* output = nullptr);
};

} // namespace Tulm::Format
