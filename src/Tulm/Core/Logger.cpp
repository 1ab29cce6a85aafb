#include "Tulm/Core/Logger.h"

#include <atomic>
#include <cstdio>

namespace Tulm {

namespace {

// One line buffer per thread: log calls from tile workers, HTTP callbacks and job threads never share a buffer,
// so a line can neither be torn nor written into storage that another thread is growing.
fmt::basic_memory_buffer<char, 4096>& lineBuffer() {
    thread_local fmt::basic_memory_buffer<char, 4096> buffer;
    return buffer;
}

#ifdef NDEBUG
constexpr int DEFAULT_LEVEL = Logger::INFO;
#else
constexpr int DEFAULT_LEVEL = Logger::VERBOSE;
#endif

std::atomic<int> threshold{DEFAULT_LEVEL};

bool dropped(int level) {
    return level >= Logger::VERBOSE && level <= Logger::FATAL && level < threshold.load(std::memory_order_relaxed);
}

void appendPrefix(Logger& sink, fmt::basic_memory_buffer<char, 4096>& buffer, int level) {
    if (const char* prefix = sink.levelPrefix(level)) {
        buffer.append(fmt::string_view(prefix));
    }
}

} // namespace

const char* Logger::levelPrefix(int level) {
    static const char* const prefixes[] = {"[VERBOSE] ", "[DEBUG] ", "[INFO] ", "[WARN] ", "[FATAL] "};
    return level >= 0 && level <= 4 ? prefixes[level] : nullptr;
}

void Logger::write(const char* line) {
    // One lock over the text and its newline, so lines of different threads never interleave.
    flockfile(stdout);
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    funlockfile(stdout);
}

Logger*& Logger::instance() {
    static Logger* slot = new Logger();
    return slot;
}

void Logger::install(Logger* sink) {
    Logger*& slot = instance();
    if (sink == slot) {
        return;
    }
    delete slot;
    slot = sink;
}

void Logger::setLevel(int level) {
    threshold.store(level, std::memory_order_relaxed);
}

int Logger::level() {
    return threshold.load(std::memory_order_relaxed);
}

void Logger::log(int level, const char* message) {
    if (dropped(level)) {
        return;
    }
    auto& buffer = lineBuffer();
    buffer.clear();
    appendPrefix(*this, buffer, level);
    buffer.append(fmt::string_view(message ? message : ""));
    buffer.push_back('\0');
    write(buffer.data());
}

void Logger::logFormatted(int level, fmt::string_view format, fmt::format_args args) {
    if (dropped(level)) {
        return;
    }
    auto& buffer = lineBuffer();
    buffer.clear();
    appendPrefix(*this, buffer, level);
    const size_t start = buffer.size();
    try {
        fmt::vformat_to(fmt::appender(buffer), format, args);
    } catch (const fmt::format_error&) {
        // A format that does not match its arguments: keep the raw format so the line is not lost.
        buffer.resize(start);
        buffer.append(format);
    }
    buffer.push_back('\0');
    write(buffer.data());
}

} // namespace Tulm
