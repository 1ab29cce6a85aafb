/*
 * Answers questions about files with POSIX calls and the std::error_code overloads of
 * std::filesystem, so a failure comes back as a value or a fallback path. checksum builds on
 * isFile and then tests the opened descriptor again. The functions share no state and can be
 * called in any order.
 */
#include "studio/document/AssetFiles.h"

#include "Tulm/Core/Crc32.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Tulm::Studio::IntegrationUI::AssetFiles {

namespace fs = std::filesystem;

bool isFile(const fs::path& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return false;
    }
    return S_ISREG(info.st_mode) && (info.st_mode & S_IRUSR) != 0;
}

uint32_t checksum(const fs::path& path, uint64_t limit, bool* readable) {
    if (readable) {
        *readable = false;
    }
    if (!isFile(path)) {
        return 0;
    }
    // O_NONBLOCK keeps open from waiting for a writer should the path have become a FIFO since
    // isFile looked at it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    // The file may have been swapped for something else since the test: only a regular file is read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return 0;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char chunk[4096];
    uint32_t crc = 0;
    uint64_t left = limit;
    bool failed = false;
    while (left > 0) {
        // A limit of 5,000 asks for 4,096 bytes, then 904. A short read lowers `left` by what
        // came, and a limit of 0 reads nothing and still counts as readable, with checksum 0.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(chunk), left));
        const ssize_t got = ::read(fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed = true;
            break;
        }
        if (got == 0) {
            break;
        }
        crc = Tulm::crc32(crc, chunk, static_cast<uint64_t>(got));
        left -= static_cast<uint64_t>(got);
    }
    ::close(fd);
    // A failure halfway drops the partial sum, which would otherwise pass for the checksum of the
    // file.
    if (failed) {
        return 0;
    }
    if (readable) {
        *readable = true;
    }
    return crc;
}

fs::path resolve(const fs::path& path, const fs::path& base) {
    std::error_code error;
    fs::path folder = base;
    if (folder.empty()) {
        folder = fs::current_path(error);
    }
    // An absolute `path` replaces the folder here, so the base matters only for a relative one.
    const fs::path joined = folder / path;
    fs::path result = fs::weakly_canonical(joined, error);
    return error ? joined.lexically_normal() : result;
}

fs::path relative(const fs::path& path, const fs::path& base) {
    std::error_code error;
    fs::path from = fs::weakly_canonical(base, error);
    if (error) {
        from = base.lexically_normal();
    }
    // A relative `path` is taken from the current directory, not from `base`.
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        absolute = path;
    }
    fs::path to = fs::weakly_canonical(absolute, error);
    if (error) {
        to = absolute.lexically_normal();
    }
    return to.lexically_relative(from);
}

std::string lowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty() && extension.front() == '.') {
        extension.erase(0, 1);
    }
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return extension;
}

} // namespace Tulm::Studio::IntegrationUI::AssetFiles
