/*
 * Does file work below one opened folder without letting a relative path lead out of it, and
 * writes downloads aside until they are complete. `SyncFolder` holds the folder's descriptor and
 * resolves paths against it, through openat2 or, failing that, one component at a time.
 * `AsideDownload` goes from `create` through `write` and `finish` to `commit`, which renames the
 * part file into place; `discard` removes it if that has not happened. Failures are told by return
 * value, with `errno` kept meaningful where a caller reads it.
 */
#include "studio/account/detail/SyncFolder.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/RelativePath.h"
#include "Tulm/Core/WriteAll.h"

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <linux/openat2.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The components of a contained path, without empty and "." ones.
std::vector<std::string> components(const std::string& relative) {
    std::vector<std::string> parts;
    size_t at = 0;
    // The bound includes the size itself, so a trailing slash or an empty path yields one more
    // empty part, which is dropped: "a//./b/" gives "a" and "b".
    while (at <= relative.size()) {
        const size_t end = std::min(relative.find('/', at), relative.size());
        std::string part = relative.substr(at, end - at);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        at = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t k = 0; k < count; ++k) {
        out += (k ? "/" : "") + parts[k];
    }
    // No components means the folder itself, which the open calls know as ".".
    return out.empty() ? "." : out;
}

// Where the kernel has no openat2 (or a sandbox hides it), every component is opened without following a link.
int openNoLinks(int root, const std::vector<std::string>& parts, int flags) {
    int at = root;
    for (size_t k = 0; k < parts.size(); ++k) {
        const bool last = k + 1 == parts.size();
        const int next =
            ::openat(at, parts[k].c_str(), (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        // Saved at once, because the `close` below may overwrite it. `root` belongs to the caller
        // and is not closed here; each folder opened on the way is closed once the next open was
        // tried.
        const int error = errno;
        if (at != root) {
            ::close(at);
        }
        if (next < 0) {
            // Reported as openat2 reports a path that leaves the root, so callers see one error
            // for both ways.
            errno = error == ELOOP ? EXDEV : error;
            return -1;
        }
        at = next;
    }
    return at == root ? ::openat(root, ".", flags | O_CLOEXEC) : at;
}

bool regular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::shared_ptr<SyncFolder> SyncFolder::open(const std::string& path) {
    // Links in `path` itself are followed; the confinement starts below the folder opened here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_shared<SyncFolder>(Opened{fd}, path);
}

SyncFolder::~SyncFolder() {
    if (fd >= 0) {
        ::close(fd);
    }
}

int SyncFolder::openBelow(const std::string& relative, int flags) const {
    if (!isContainedRelativePath(relative)) {
        errno = EXDEV;
        return -1;
    }
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC);
    // A link that stays below the folder is followed here, whereas the fallback refuses links
    // altogether.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fdOrError = ::syscall(SYS_openat2, fd, relative.c_str(), &how, sizeof how);
    // Only these two errors mean that the call itself is unavailable. Others, such as ENOENT, are
    // the real answer and go to the caller, where `openParent` acts on them.
    if (fdOrError >= 0 || (errno != ENOSYS && errno != EPERM)) {
        return int(fdOrError);
    }
    return openNoLinks(fd, components(relative), flags);
}

std::string SyncFolder::leaf(const std::string& relative) {
    const std::vector<std::string> parts = components(relative);
    return parts.empty() ? std::string() : parts.back();
}

int SyncFolder::openFile(const std::string& relative) const {
    const int file = openBelow(relative, O_RDONLY);
    if (file >= 0 && !regular(file)) {
        ::close(file);
        // Set after the `close`, which could otherwise change it.
        errno = EINVAL;
        return -1;
    }
    return file;
}

int SyncFolder::openParent(const std::string& relative, bool create) const {
    if (!isContainedRelativePath(relative)) {
        errno = EXDEV;
        return -1;
    }
    const std::vector<std::string> parts = components(relative);
    if (parts.empty()) {
        errno = EINVAL;
        return -1;
    }
    // "a/b/c.bin" has three parts and depth 2, so "a/b" is opened; "c.bin" has depth 0 and gives
    // the folder itself. The caller owns the descriptor returned.
    const size_t depth = parts.size() - 1;
    int folderFd = openBelow(joined(parts, depth), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0 || errno != ENOENT || !create) {
        return folderFd;
    }
    // Made one level at a time, each below the last one opened: a link planted on the way is refused as above.
    for (size_t k = 1; k <= depth; ++k) {
        const int parent = openBelow(joined(parts, k - 1), O_RDONLY | O_DIRECTORY);
        if (parent < 0) {
            return -1;
        }
        // A level that already exists is fine, even if it was made a moment ago by someone else.
        // `errno` is read before the `close` that follows.
        const bool made = ::mkdirat(parent, parts[k - 1].c_str(), 0755) == 0 || errno == EEXIST;
        ::close(parent);
        if (!made) {
            return -1;
        }
    }
    return openBelow(joined(parts, depth), O_RDONLY | O_DIRECTORY);
}

bool SyncFolder::remove(const std::string& relative) const {
    const int parent = openParent(relative, false);
    if (parent < 0) {
        // If the parent folder is missing, the file is gone already, which counts as removed.
        return errno == ENOENT;
    }
    const bool removed = ::unlinkat(parent, leaf(relative).c_str(), 0) == 0 || errno == ENOENT;
    ::close(parent);
    return removed;
}

AsideDownload::~AsideDownload() {
    discard();
}

bool AsideDownload::create(int folder, const std::string& leafName) {
    discard();
    if (folder < 0 || leafName.empty()) {
        return false;
    }
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // O_EXCL makes an existing name fail instead of being reused, and each further attempt draws a
    // new suffix.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        // The leaf is cut at 200 bytes so that the longest name is 1 + 200 + 1 + 16 + 5 = 223
        // bytes, within Linux's usual limit of 255.
        name = "." + leafName.substr(0, 200) + "." + suffix + ".part";
        fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        name.clear();
        return false;
    }
    // An own descriptor, needed for the rename and the removal long after the caller has closed
    // `folder`.
    directory = ::dup(folder);
    target = leafName;
    bytes = 0;
    crc = 0;
    failed = directory < 0;
    return !failed;
}

bool AsideDownload::write(const char* data, size_t length) {
    if (failed || fd < 0) {
        return false;
    }
    // The checksum runs on from block to block, so data must come in file order. A failed write
    // leaves it ahead of the file, but `failed` then bars the commit.
    crc = Tulm::crc32(crc, data, length);
    bytes += length;
    if (!Tulm::writeAll(fd, data, length)) {
        failed = true;
        return false;
    }
    return true;
}

bool AsideDownload::finish() {
    if (fd >= 0) {
        // Some file systems report a failed write only on closing, so this result counts as well.
        if (::close(fd) != 0) {
            failed = true;
        }
        fd = -1;
    }
    // May be called repeatedly. After a commit or discard `name` is empty, and the answer is
    // false.
    return !failed && !name.empty();
}

bool AsideDownload::commit() {
    if (!finish() || directory < 0) {
        return false;
    }
    // renameat replaces a link at the place itself, never the file it points at.
    if (::renameat(directory, name.c_str(), directory, target.c_str()) != 0) {
        return false;
    }
    // An empty name keeps the later `discard` from removing anything. When the rename fails the
    // name stays, so that `discard` can delete the part file.
    name.clear();
    return true;
}

size_t AsideDownload::removeStale(int folder) {
    // `closedir` closes the descriptor that `fdopendir` took over, so a duplicate is handed in and
    // the caller's stays open.
    const int listed = ::dup(folder);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) {
            ::close(listed);
        }
        return 0;
    }
    constexpr std::string_view kEnd = ".part";
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // "." + leaf + "." + 16 digits + ".part", as `create` names them.
        if (name.size() < 1 + 1 + 1 + 16 + kEnd.size() || name.front() != '.' ||
            name.substr(name.size() - kEnd.size()) != kEnd) {
            continue;
        }
        // ".a.bin.0123456789abcdef.part" has 28 characters: the digits start at 28 - 5 - 16 = 7,
        // and the dot before them is at 6.
        const std::string_view digits = name.substr(name.size() - kEnd.size() - 16, 16);
        if (name[name.size() - kEnd.size() - 17] != '.' ||
            digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
            continue;
        }
        struct stat info {};
        // Links are not followed, so a link with a matching name is not a regular file and stays.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

void AsideDownload::discard() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    // Comes before `directory` is closed, since the name is relative to it.
    if (!name.empty() && directory >= 0) {
        ::unlinkat(directory, name.c_str(), 0);
    }
    name.clear();
    if (directory >= 0) {
        ::close(directory);
        directory = -1;
    }
}

} // namespace Tulm::Studio::IntegrationUI
