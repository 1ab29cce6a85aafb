#pragma once

#include <fmt/format.h>

#include <cstdint>

namespace Tulm {

// The process-wide sink for log lines. Any thread may log. A line is built (level prefix, then the message) in a
// buffer of the calling thread and handed whole to the current sink's `write`. The default sink prints to
// standard output; the studio installs a subclass that also feeds its message window. Lines of a level below the
// threshold are dropped before they are built: a release build shows INFO and above, other builds everything.
class Logger {
public:
    enum Level : int8_t { VERBOSE = 0, DEBUG = 1, INFO = 2, WARN = 3, FATAL = 4 };

    virtual ~Logger() = default;

    // The text that starts a line of `level`; null for levels outside 0 to 4.
    virtual const char* levelPrefix(int level);
    // Receives one finished line (no trailing newline).
    virtual void write(const char* line);

    // The sink slot. It owns its sink: whoever installs another deletes the one in the slot first.
    static Logger*& instance();
    // Replaces the sink (the previous one is deleted). Call while only the main thread runs.
    static void install(Logger* sink);

    // Lines of levels 0 to 4 below `level` are dropped; a line of any other level is always written.
    static void setLevel(int level);
    static int level();

    // Without arguments the message is written unchanged, braces included.
    void log(int level, const char* message);

    template <typename... Args>
    void log(int level, fmt::format_string<Args...> format, Args&&... args) {
        logFormatted(level, fmt::string_view(format), fmt::make_format_args(args...));
    }

    // A message without arguments is written unchanged, as `log` does with one.
    static void debug(const char* message) { instance()->log(DEBUG, message); }
    static void info(const char* message) { instance()->log(INFO, message); }
    static void warn(const char* message) { instance()->log(WARN, message); }
    static void fatal(const char* message) { instance()->log(FATAL, message); }

    template <typename... Args>
    static void debug(fmt::format_string<Args...> format, Args&&... args) {
        instance()->log(DEBUG, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void info(fmt::format_string<Args...> format, Args&&... args) {
        instance()->log(INFO, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    static void warn(fmt::format_string<Args...> format, Args&&... args) {
        instance()->log(WARN, format, std::forward<Args>(args)...);
    }
    // Only labels the line: the program goes on.
    template <typename... Args>
    static void fatal(fmt::format_string<Args...> format, Args&&... args) {
        instance()->log(FATAL, format, std::forward<Args>(args)...);
    }

private:
    void logFormatted(int level, fmt::string_view format, fmt::format_args args);
};

} // namespace Tulm
