#pragma once

#include "ScopedLogLevel.h"
#include "Tulm/Core/Logger.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the lines of every level logged while it lives, in place of the plain logger; the logger and its level
// are back afterwards. It sets the level itself, so a release build (which starts at INFO) sees the same lines.
// Worker threads may log into it at once.
class CapturedLog {
public:
    CapturedLog() : sink_(new Sink()) { Tulm::Logger::install(sink_); }
    ~CapturedLog() { Tulm::Logger::install(new Tulm::Logger()); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Whether a line so far holds `text`.
    bool saw(const std::string& text) const {
        std::lock_guard lock(sink_->mutex);
        for (const std::string& line : sink_->lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // How many lines so far hold `text`.
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : sink_->lines) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    struct Sink : Tulm::Logger {
        void write(const char* line) override {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        }
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    Sink* sink_; // owned by the logger slot
    ScopedLogLevel level_{Tulm::Logger::VERBOSE};
};
