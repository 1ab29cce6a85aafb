/*
 * Loads a regular file of at most `limit` bytes into memory in one go, leaving the output empty on
 * any failure.
 */
#include "Tulm/Carto/detail/ReadWholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::Carto::detail {

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, uint64_t limit) {
    out.clear();
    // Non-blocking, so that a FIFO at the path cannot hold the open; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= limit;
    if (ok) {
        out.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            // A read may return fewer bytes than asked, hence the loop. Zero means the file became
            // shorter after `fstat`, which fails the load rather than leaving a zero-filled tail.
            if (n <= 0) {
                ok = false;
                break;
            }
            done += size_t(n);
        }
    }
    ::close(fd);
    if (!ok) {
        out.clear();
    }
    return ok;
}

} // namespace Tulm::Carto::detail
