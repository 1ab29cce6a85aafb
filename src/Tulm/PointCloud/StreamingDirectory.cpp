#include "Tulm/PointCloud/StreamingDirectory.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/UserFolder.h"

#include <glib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

namespace Tulm::PointCloudFileFormat {

namespace {

namespace fs = std::filesystem;

// The lock this process holds on its folder's ".lock" (under the table's mutex).
struct ProcessLock {
    int fd = -1;
    pid_t pid = 0;
    std::string dir;
};

// The table, its mutex and the lock are made once and never destroyed: the streaming manager, itself a static,
// sweeps this process's folder from its destructor at exit, after statics made later than it are gone.
struct DirectoryState {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> directories;
    ProcessLock lock;
};

DirectoryState& state() {
    static DirectoryState* const kept = new DirectoryState;
    return *kept;
}

std::mutex& tableMutex() {
    return state().mutex;
}

std::unordered_map<std::string, std::string>& table() {
    return state().directories;
}

std::string nfc(const std::string& text) {
    gchar* composed = g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_NFC);
    if (!composed) {
        return text; // not UTF-8: kept as its bytes
    }
    std::string result(composed);
    g_free(composed);
    return result;
}

// At most `bytes` bytes, never ending inside a UTF-8 sequence; keeps the directory name within NAME_MAX.
std::string clip(std::string text, size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

constexpr const char* kStreamingCaller = "PointCloudFileFormat::streamingDirectory()";

ProcessLock& processLock() {
    return state().lock;
}

// The process's folder under the root, with its lock taken once per process. The lock file is locked before it
// gets its name, so no one ever sees an unlocked ".lock" of a running process.
std::string processDirectory(const std::string& root) {
    int& lockFd = processLock().fd;
    pid_t& lockPid = processLock().pid;
    std::string& lockDir = processLock().dir;
    const pid_t pid = ::getpid();
    const std::string dir = root + "/" + std::to_string(pid);
    if (!ownFolder(dir, true, kStreamingCaller)) {
        return {};
    }
    if (lockFd >= 0 && lockPid == pid && lockDir == dir) {
        return dir;
    }
    std::string pending = dir + "/.lock.XXXXXX";
    const int fd = ::mkostemp(pending.data(), O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(pending.c_str(), (dir + "/.lock").c_str()) != 0) {
        Logger::warn("PointCloudFileFormat::streamingDirectory() -> cannot lock folder : {}", dir);
        if (fd >= 0) {
            ::unlink(pending.c_str());
            ::close(fd);
        }
        return dir;
    }
    if (lockFd >= 0) {
        ::close(lockFd); // inherited from the parent of a fork, or of a root given up
    }
    lockFd = fd;
    lockPid = pid;
    lockDir = dir;
    return dir;
}

// Makes a new directory prefix + n; another number when the name is taken.
std::string makeUnique(const std::string& prefix) {
    std::random_device device("/dev/urandom");
    std::mt19937 generator(device());
    std::uniform_int_distribution<unsigned> number(0, 999);
    int error = EEXIST;
    std::string made;
    auto attempt = [&](unsigned n) {
        made = prefix + std::to_string(n);
        if (::mkdir(made.c_str(), 0700) == 0) {
            return true;
        }
        error = errno;
        return false;
    };
    for (int tries = 0; tries < 1000 && error == EEXIST; ++tries) {
        if (attempt(number(generator))) {
            return made;
        }
    }
    // Many namesakes: the first free number, if any.
    for (unsigned n = 0; n < 1000 && error == EEXIST; ++n) {
        if (attempt(n)) {
            return made;
        }
    }
    Logger::fatal("PointCloudFileFormat::streamingDirectory() -> cannot create folder ({}) : {}", std::strerror(error),
                  made);
    return {};
}

// The source's identity: its absolute path with links and dot parts resolved, as bytes. Not NFC: on Linux two
// names that differ only in normalisation are two files, and sharing a directory would mix their chunks.
std::string keyOf(const std::string& sourcePath) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(sourcePath), error);
    if (error) {
        path = fs::path(sourcePath);
    }
    const fs::path canonical = fs::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : canonical).string();
}

} // namespace

std::string streamingRoot() {
    return privateCacheFolder("streaming", kStreamingCaller);
}

std::string streamingDirectory(const std::string& sourcePath) {
    const std::string key = keyOf(sourcePath);
    std::lock_guard<std::mutex> lock(tableMutex());
    const auto found = table().find(key);
    if (found != table().end()) {
        return found->second;
    }
    const std::string root = streamingRoot();
    if (root.empty()) {
        return {};
    }
    const std::string processDir = processDirectory(root);
    if (processDir.empty()) {
        return {};
    }
    const fs::path source(key);
    const std::string parent = source.has_parent_path() && source.parent_path() != source.root_path()
                                   ? nfc(source.parent_path().stem().string())
                                   : std::string();
    std::string extension = nfc(source.extension().string());
    if (!extension.empty() && extension[0] == '.') {
        extension.erase(0, 1);
    }
    const std::string prefix = processDir + "/" + clip(parent, 80) + "_" + clip(nfc(source.stem().string()), 80) + "_" +
                               clip(extension, 16) + "_";
    // The parts are NFC already; the root keeps the bytes it was given, so that the name opens.
    const std::string dir = makeUnique(prefix);
    if (dir.empty()) {
        return {};
    }
    table().emplace(key, dir);
    return dir;
}

void clearStreamingDirectories() {
    std::lock_guard<std::mutex> lock(tableMutex());
    table().clear();
}

void forgetStreamingDirectory(const std::string& sourcePath) {
    const std::string key = keyOf(sourcePath);
    std::lock_guard<std::mutex> lock(tableMutex());
    table().erase(key);
}

namespace {

bool isProcessName(const std::string& name) {
    return !name.empty() && name.size() <= 10 &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void removeStreamingOutput(const std::string& directory) {
    // Only a source's folder inside this process's folder (a folder of ours named by our id, holding its ".lock"),
    // never through a link.
    const fs::path path = fs::path(directory).lexically_normal();
    const fs::path own = path.parent_path();
    struct stat status {};
    struct stat ownStatus {};
    struct stat lockStatus {};
    if (directory.empty() || path.filename().empty() || path.filename() == "." || path.filename() == ".." ||
        own.filename() != std::to_string(::getpid()) || ::lstat(own.c_str(), &ownStatus) != 0 ||
        !S_ISDIR(ownStatus.st_mode) || ownStatus.st_uid != ::geteuid() ||
        ::lstat((own / ".lock").c_str(), &lockStatus) != 0 || !S_ISREG(lockStatus.st_mode)) {
        Logger::warn("PointCloudFileFormat::removeStreamingOutput() -> not a streaming folder of this process : {}",
                     directory);
        return;
    }
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        Logger::warn("PointCloudFileFormat::removeStreamingOutput() -> cannot remove ({}) : {}", error.message(),
                     directory);
    }
}

std::string streamingRootOf(const std::string& directory) {
    return fs::path(directory).lexically_normal().parent_path().parent_path().string();
}

void sweepStreamingRoot(const std::string& root, bool includeOwn) {
    struct stat rootStatus {};
    if (root.empty() || ::lstat(root.c_str(), &rootStatus) != 0 || !S_ISDIR(rootStatus.st_mode) ||
        rootStatus.st_uid != ::geteuid()) {
        return;
    }
    const std::string own = std::to_string(::getpid());
    std::error_code error;
    std::vector<fs::path> children;
    for (const fs::directory_entry& child : fs::directory_iterator(root, error)) {
        children.push_back(child.path());
    }
    for (const fs::path& childPath : children) {
        const fs::directory_entry child(childPath, error);
        const std::string name = child.path().filename().string();
        struct stat status {};
        // Ours are folders named by a process id holding a ".lock"; anything else under the root stays.
        if (!isProcessName(name) || ::lstat(child.path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid()) {
            continue;
        }
        const std::string lockPath = child.path().string() + "/.lock";
        if (name == own) {
            if (!includeOwn) {
                continue;
            }
            std::lock_guard<std::mutex> lock(tableMutex());
            ProcessLock& held = processLock();
            std::error_code removed;
            fs::remove_all(child.path(), removed);
            if (held.fd >= 0) {
                ::close(held.fd);
                held = ProcessLock{};
            }
            table().clear();
            continue;
        }
        const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            continue; // no marker: not a folder of ours
        }
        struct stat lockStatus {};
        // A running process holds its lock: only a folder whose lock is free (its process is gone, whatever its id
        // is now given to) goes. It stays locked while it is removed, so no process takes it up meanwhile.
        if (::fstat(fd, &lockStatus) == 0 && S_ISREG(lockStatus.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removed;
            fs::remove_all(child.path(), removed);
            if (removed) {
                Logger::warn("PointCloudFileFormat::sweepStreamingRoot() -> cannot remove ({}) : {}",
                             removed.message(), child.path().string());
            }
        }
        ::close(fd);
    }
}

} // namespace Tulm::PointCloudFileFormat
