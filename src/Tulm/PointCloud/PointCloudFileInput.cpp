/*
 * Opens a regular file on a raw descriptor and serves it in two ways: a buffered input stream that
 * refills 4096 bytes at a time, and exact reads at a given offset. Both go through pread with
 * offsets they keep themselves, so neither moves the other's position and they can be mixed
 * freely. The object owns the descriptor from a successful open until its destructor closes it.
 */
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include "Tulm/Core/Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tulm::PointCloudFileFormat::Impl {

std::unique_ptr<PointCloudFileInput> PointCloudFileInput::open(const char* path, const char* caller) {
    if (!path || !*path) {
        Logger::fatal("PointCloudFileFormat::{}() -> no file given : {}", caller, "");
        return nullptr;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Logger::fatal("PointCloudFileFormat::{}() -> cannot open ({}) : {}", caller, std::strerror(errno), path);
        return nullptr;
    }
    struct stat status {};
    // The check runs on the open descriptor, not the path, so it describes the very file that will
    // be read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        Logger::fatal("PointCloudFileFormat::{}() -> not a regular file : {}", caller, path);
        return nullptr;
    }
    // Regular files never block; the flag only kept the open itself from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<PointCloudFileInput>(new PointCloudFileInput(fd, static_cast<uint64_t>(status.st_size)));
}

// The stream is handed the buffer's address, which is why mBuffer must stay declared before
// mStream: it is built first and destroyed last.
PointCloudFileInput::PointCloudFileInput(int fd, uint64_t size)
    : mFd(fd), mSize(size), mBuffer(fd), mStream(&mBuffer) {}

PointCloudFileInput::~PointCloudFileInput() {
    ::close(mFd);
}

uint64_t PointCloudFileInput::position() {
    const auto at = mBuffer.pubseekoff(0, std::ios::cur, std::ios::in);
    return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool PointCloudFileInput::readAt(uint64_t offset, void* out, uint64_t length) {
    auto* bytes = static_cast<char*>(out);
    while (length > 0) {
        // Each pread asks for at most 1 GiB, so a 2.5 GiB read takes at least three calls.
        const size_t piece = length > (1u << 30) ? (1u << 30) : static_cast<size_t>(length);
        const ssize_t n = ::pread(mFd, bytes, piece, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the end of the file came before `length` bytes; `out` may then be partly
        // filled.
        if (n <= 0) {
            return false;
        }
        bytes += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

PointCloudFileInput::Buffer::int_type PointCloudFileInput::Buffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    ssize_t n;
    do {
        n = ::pread(mFd, mData, sizeof(mData), static_cast<off_t>(mFilePosition));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return traits_type::eof();
    }
    mFilePosition += static_cast<uint64_t>(n);
    setg(mData, mData, mData + n);
    return traits_type::to_int_type(*gptr());
}

PointCloudFileInput::Buffer::pos_type
PointCloudFileInput::Buffer::seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) {
    // Only the current position is asked for.
    if (direction != std::ios_base::cur || offset != 0 || !(which & std::ios_base::in)) {
        return pos_type(off_type(-1));
    }
    // The buffer's end less what is still unread: after a first fill of 4096 bytes with 100
    // consumed, 4096 - 3996 gives 100.
    return pos_type(static_cast<off_type>(mFilePosition) - (egptr() - gptr()));
}

} // namespace Tulm::PointCloudFileFormat::Impl
