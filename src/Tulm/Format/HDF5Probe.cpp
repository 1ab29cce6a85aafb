/*
 * Decides whether a file may be opened here by first running the reader's opening in a child
 * process and turning its outcome into a yes or no. Verdicts live in a map shared by all callers,
 * so a repeated question about an unchanged file costs one stat. The signature check is separate:
 * it reads raw bytes and neither consults nor changes the verdicts.
 */
#include "Tulm/Format/HDF5Probe.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Format/ChildProcess.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::Format {

namespace {

using Key = std::tuple<std::string, std::string, int64_t, int64_t, int64_t>;

std::map<Key, bool>& verdicts() {
    static std::map<Key, bool> kept;
    return kept;
}

int timeLimit = 5000;

} // namespace

bool HDF5Probe::passes(const char* reader, const std::string& path, const Opening& opens) {
    struct stat info {};
    // Directories and other non-regular files pass as well, without a child and without a kept
    // verdict.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return true;
    }
    // The reader is part of the key because each brings its own opening: a pass for one says
    // nothing about another.
    const Key key{reader, path, int64_t(info.st_size), int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec)};
    const auto kept = verdicts().find(key);
    if (kept != verdicts().end()) {
        return kept->second;
    }
    const ChildProcess::Result result =
        ChildProcess::run([&opens](int) { return opens() ? 0 : 1; }, timeLimit);
    bool safe = false;
    switch (result.outcome) {
    case ChildProcess::Outcome::Finished:
        safe = result.status == 0;
        if (!safe) {
            Logger::warn("HDF5Probe::passes() -> refused a {}: HDF5 fails on it in a way that harms the program : {}",
                         reader, path);
        }
        break;
    case ChildProcess::Outcome::Crashed:
        Logger::warn("HDF5Probe::passes() -> refused a {}: reading it crashed the check (signal {}) : {}", reader,
                     result.status, path);
        break;
    case ChildProcess::Outcome::TimedOut:
        Logger::warn("HDF5Probe::passes() -> refused a {}: reading it did not end within {} ms : {}", reader,
                     timeLimit, path);
        break;
    case ChildProcess::Outcome::NotStarted:
        // Without a child the file cannot be checked; it is not read unchecked. Not kept: the next try may start.
        Logger::warn("HDF5Probe::passes() -> refused a {}: no process to check it in : {}", reader, path);
        return false;
    }
    if (safe) {
        Logger::debug("HDF5Probe::passes() -> checked a {} in {:.1f} ms : {}", reader, result.milliseconds, path);
    }
    // Crashes and timeouts are kept too, so a bad file costs its wait once. The limit is not in
    // the key: after raising it, a timed-out file stays refused until forget().
    verdicts()[key] = safe;
    return safe;
}

bool HDF5Probe::hasSignature(const std::string& path) {
    static const unsigned char signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool found = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Offsets run 0, 512, 1024, 2048 while eight bytes still fit: a 600-byte file is tried at
        // 0 and 512 only.
        for (off_t offset = 0; !found && offset + off_t(sizeof(signature)) <= info.st_size;
             offset = offset == 0 ? 512 : offset * 2) {
            unsigned char bytes[sizeof(signature)];
            found = ::pread(fd, bytes, sizeof(bytes), offset) == ssize_t(sizeof(bytes)) &&
                    std::memcmp(bytes, signature, sizeof(bytes)) == 0;
        }
    }
    ::close(fd);
    return found;
}

void HDF5Probe::forget() {
    verdicts().clear();
}

int HDF5Probe::timeoutMilliseconds() {
    return timeLimit;
}

void HDF5Probe::setTimeoutMilliseconds(int milliseconds) {
    timeLimit = milliseconds;
}

} // namespace Tulm::Format
