#pragma once

#include "ScopedLogLevel.h"
#include "Tulm/Core/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace routetest {

// Records the log lines written while it lives.
class LogCapture {
public:
    struct Sink : Tulm::Logger {
        void write(const char* line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    // Every level, whatever the build type's default; the level is put back afterwards.
    LogCapture() : sink(new Sink()) { Tulm::Logger::install(sink); }
    ~LogCapture() { Tulm::Logger::install(new Tulm::Logger()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& text) const {
        for (const std::string& line : sink->lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::string all() const {
        std::string out;
        for (const std::string& line : sink->lines) {
            out += line + '\n';
        }
        return out;
    }
    Sink* sink;
    ScopedLogLevel level{Tulm::Logger::VERBOSE};
};

// A file of tests/data/route. Defined in RouteTestSupport.cpp, the one source that names the checkout's folders,
// so that the others compile the same in every clone.
std::string dataPath(const std::string& name);

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether Debian's python3 can import the module (the oracles are Debian packages seen by /usr/bin/python3 only).
inline bool havePythonModule(const char* module) {
    const std::string command = std::string("/usr/bin/python3 -c 'import ") + module + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs an oracle script of tests/data/route on `input` (handed over on standard input) and answers its output.
inline std::string runOracle(const std::string& script, const std::string& input) {
    char path[] = "/tmp/velmora-route-oracle-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return {};
    }
    {
        std::ofstream out(path, std::ios::binary);
        out << input;
    }
    close(fd);
    const std::string command = "/usr/bin/python3 " + dataPath(script) + " < " + path;
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe)) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    unlink(path);
    return output;
}

} // namespace routetest
