#pragma once

#include "Tulm/Core/Logger.h"

// Refused input logs a line each time; a fuzzer makes millions. Lines are still built, then dropped.
class QuietLogger : public Tulm::Logger {
public:
    void write(const char*) override {}

    static void install() { Tulm::Logger::install(new QuietLogger()); }
};
