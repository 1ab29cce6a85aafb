/*
 * Loops over write until the whole buffer is taken; a length of 0 succeeds without touching the
 * descriptor.
 */
#include "Tulm/Core/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace Tulm {

bool writeAll(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t written = ::write(fd, at, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A return of 0 leaves errno unset, so a value is supplied for the caller.
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        at += written;
        length -= size_t(written);
    }
    return true;
}

} // namespace Tulm
