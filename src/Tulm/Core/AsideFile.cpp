/*
 * Replaces a file by writing a temporary one beside it and renaming that over the target, so the
 * target's name leads to the old content or the complete new one. Opening starts afresh, writes
 * append and extend a CRC, and committing sets permissions and renames. The first write error is
 * kept, blocks further writes and makes the commit delete the temporary file.
 */
#include "Tulm/Core/AsideFile.h"

#include "Tulm/Core/Crc32.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace Tulm {

AsideFile::~AsideFile() {
    discard();
}

bool AsideFile::open(const std::string& target, FileMode fileMode) {
    discard();
    path = target;
    mode = fileMode;
    outcome = {};
    failure = 0;
    checksum = 0;
    const std::filesystem::path at(path);
    const std::filesystem::path folder = at.has_parent_path() ? at.parent_path() : std::filesystem::path(".");
    // It sits in the target's folder because rename() cannot cross file systems; "/a/b.txt" gives
    // "/a/.b.txt.XXXXXX".
    outcome.aside = (folder / ("." + at.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file anew with mode 0600 and never follows a link.
    fd = ::mkstemp(outcome.aside.data());
    if (fd < 0) {
        outcome.failure = FileReplaced::CREATE_ASIDE;
        outcome.error = errno;
        return false;
    }
    return true;
}

bool AsideFile::write(std::string_view bytes) {
    if (fd < 0 || failure != 0) {
        return false;
    }
    checksum = crc32(checksum, bytes.data(), bytes.size());
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failure = written < 0 ? errno : ENOSPC;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool AsideFile::commit(bool durable) {
    if (fd < 0) {
        // A failure already recorded by open() is kept; EBADF marks a commit with nothing open.
        if (outcome.failure == FileReplaced::NONE) {
            outcome.failure = FileReplaced::CREATE_ASIDE;
            outcome.error = EBADF;
        }
        return false;
    }
    mode_t permissions = 0600;
    if (mode == FileMode::KEEP) {
        struct stat previous {};
        if (::stat(path.c_str(), &previous) == 0) {
            permissions = previous.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            // A new target gets the usual creation mode: a umask of 022 gives 0644.
            permissions = 0666 & ~mask;
        }
    }
    if (failure == 0 && (::fchmod(fd, permissions) != 0 || (durable && ::fsync(fd) != 0))) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    // Cleared even when close() failed, so that discard() does not close the descriptor a second
    // time.
    fd = -1;
    if (failure == 0 && std::rename(outcome.aside.c_str(), path.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(outcome.aside.c_str());
        outcome.failure = FileReplaced::WRITE;
        outcome.error = failure;
        return false;
    }
    return true;
}

void AsideFile::discard() {
    if (fd >= 0) {
        ::close(fd);
        ::unlink(outcome.aside.c_str());
        fd = -1;
    }
}

} // namespace Tulm
