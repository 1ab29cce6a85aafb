#pragma once

#include "Tulm/Core/Logger.h"

// Sets the logger's level while it lives and puts the previous one back: a test sets the level of the lines it
// reads, since a release build starts at INFO.
class ScopedLogLevel {
public:
    explicit ScopedLogLevel(int level) : previous_(Tulm::Logger::level()) { Tulm::Logger::setLevel(level); }
    ~ScopedLogLevel() { Tulm::Logger::setLevel(previous_); }
    ScopedLogLevel(const ScopedLogLevel&) = delete;
    ScopedLogLevel& operator=(const ScopedLogLevel&) = delete;

private:
    int previous_;
};
