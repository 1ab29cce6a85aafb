#pragma once

#include "ScopedLogLevel.h"
#include "Tulm/Core/Logger.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace pointcloudtest {

// Collects log lines (with their level prefix) while a LogCapture lives, and prints them as the default sink does
// otherwise. It is installed once, before main (no other thread runs then), and never replaced: a conversion or
// job thread that still logs when a test ends must not find its sink deleted under it.
class RecordingSink : public Tulm::Logger {
public:
    static RecordingSink& shared() {
        static RecordingSink* const sink = [] {
            auto* made = new RecordingSink();
            Tulm::Logger::install(made);
            return made;
        }();
        return *sink;
    }
    void write(const char* line) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (recording) {
                lines.emplace_back(line);
                return;
            }
        }
        Tulm::Logger::write(line);
    }
    void record(bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        recording = on;
        lines.clear();
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::mutex mutex;
    std::vector<std::string> lines;

private:
    bool recording = false;
};

// Installs the sink while the program starts.
inline RecordingSink& installedSink = RecordingSink::shared();

class LogCapture {
public:
    // Every level, whatever the build type's default; the level is put back afterwards.
    LogCapture() : sink(&RecordingSink::shared()) { sink->record(true); }
    ~LogCapture() { sink->record(false); }
    std::vector<std::string> take() { return sink->take(); }
    bool contains(const std::string& text) {
        std::lock_guard<std::mutex> lock(sink->mutex);
        for (const std::string& line : sink->lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    RecordingSink* sink;
    ScopedLogLevel level{Tulm::Logger::VERBOSE};
};

// A fresh folder under the system temporary directory, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-pc-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            path = pattern;
        }
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string target = file(name);
        std::ofstream(target, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return target;
    }
    std::string path;
};

template <typename T> void append(std::string& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The full path of a program on PATH, "" when absent.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Runs a fixed command line of the test (arguments are paths the test made); true on exit status 0.
inline bool runQuiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The points of an ascii PCD that PCL wrote: x y z and rgb as PCL's packed integer, as records {x, y, z, r, g, b}
// of the caller's point type.
template <typename P> std::vector<P> parsePCLAscii(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && line.rfind("DATA ascii", 0) != 0) {
    }
    std::vector<P> points;
    double x, y, z;
    uint32_t rgb;
    while (in >> x >> y >> z >> rgb) {
        points.push_back({float(x), float(y), float(z), uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    return points;
}

} // namespace pointcloudtest
