#include "Tulm/Core/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace Tulm {

FileReplaced replaceFile(const std::string& path, std::string_view bytes, FileMode mode) {
    namespace fs = std::filesystem;
    FileReplaced result;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    result.aside = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file anew with mode 0600 and never follows a link.
    const int fd = ::mkstemp(result.aside.data());
    if (fd < 0) {
        result.failure = FileReplaced::CREATE_ASIDE;
        result.error = errno;
        return result;
    }
    int failure = 0;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    mode_t permissions = 0600;
    if (mode == FileMode::KEEP) {
        struct stat previous {};
        if (::stat(path.c_str(), &previous) == 0) {
            permissions = previous.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            permissions = 0666 & ~mask;
        }
    }
    if (failure == 0 && (::fchmod(fd, permissions) != 0 || ::fsync(fd) != 0)) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && std::rename(result.aside.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(result.aside.c_str());
        result.failure = FileReplaced::WRITE;
        result.error = failure;
    }
    return result;
}

} // namespace Tulm
