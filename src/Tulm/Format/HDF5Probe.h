#pragma once

#include <functional>
#include <string>

namespace Tulm::Format {

// The check an HDF5 file from outside passes before a reader opens it in this process. The HDF5 library trusts
// what a file states: a damaged one can make it loop for ever, write past its buffers or leak on every open. So
// the reader's own opening (the same calls in the same order, every attribute and dataset it will touch) runs
// first in a child process with a time limit, and only a file whose check returned true there within the limit is
// read here. A file is checked once per session: the verdict is kept by path, size and modification time. Main
// thread only, like every HDF5 call of the program.
class HDF5Probe {
public:
    // Answers whether `opens` (run in the child) found the file safe to read.
    using Opening = std::function<bool()>;

    // Whether `path` may be read by `reader` (its name for the log) in this process. A refused file is told in a
    // WARN line. A path that names no file passes: the reader then says it is missing in its own words.
    static bool passes(const char* reader, const std::string& path, const Opening& opens);
    // Whether the file begins with HDF5's signature, at offset 0 or at one of the powers of two from 512 where a
    // user block ends; read here, not through the library.
    static bool hasSignature(const std::string& path);
    // Forgets every verdict.
    static void forget();

    // How long a check may take (5 s unless set): a file whose check takes longer is refused.
    static int timeoutMilliseconds();
    static void setTimeoutMilliseconds(int milliseconds);
};

} // namespace Tulm::Format
