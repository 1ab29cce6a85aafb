#pragma once

// What the point-cloud benchmarks share: timing, the peak resident set of a step, and PCL's load of a file by a
// pcl-tools program run as a child process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace pointcloudbench {

inline double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline long statusKB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string name;
    long value = 0;
    while (in >> name) {
        if (name == key) {
            in >> value;
            return value;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// Time and growth of the peak resident set of one call.
template <typename F> inline std::pair<double, double> measure(F&& step) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKB("VmRSS:");
    const double start = seconds();
    step();
    const double elapsed = seconds() - start;
    return {elapsed, double(statusKB("VmHWM:") - before) / 1024.0};
}

struct Peer {
    double ms = 0, peakMB = 0;
};

// PCL's load of `path` by a pcl-tools program (its output and log go to `folder`): the "Loading ... [done, T ms"
// it prints and its peak RSS.
inline Peer pclLoad(const std::string& program, const std::string& path, const std::string& folder) {
    static const std::string bin = [] {
        for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
            if (::access((std::string(dir) + "/pcl_pcd2ply").c_str(), X_OK) == 0) {
                return std::string(dir) + "/";
            }
        }
        return std::string();
    }();
    Peer peer;
    if (bin.empty()) {
        return peer;
    }
    // The tools want the output's extension.
    const std::string out = folder + (program == "pcl_pcd2ply" ? "/pcl-out.ply" : "/pcl-out.pcd");
    const std::string log = folder + "/pcl-log.txt";
    std::string exe = bin + program, format = "-format", one = "1", pathArg = path, outArg = out;
    std::vector<char*> argv = {exe.data(), format.data(), one.data(), pathArg.data(), outArg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        peer.peakMB = double(usage.ru_maxrss) / 1024.0;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch match;
    if (std::regex_search(text, match, std::regex(R"(Loading .*\[done, ([0-9.]+) ms)"))) {
        peer.ms = std::stod(match[1]);
    }
    std::filesystem::remove(out);
    return peer;
}

} // namespace pointcloudbench
