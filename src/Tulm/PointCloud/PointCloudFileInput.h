#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

namespace Tulm::PointCloudFileFormat::Impl {

// A point file opened for reading, with a stream for its header lines and positioned reads for its records.
// Only regular files open: a FIFO, device or directory is refused without blocking (the open does not wait for a
// writer), so a hostile path can neither hang a reader nor feed it endless data. One thread at a time.
class PointCloudFileInput {
public:
    // Logs "<caller>() -> ..." at FATAL and returns null when the path cannot be opened or is not a regular file.
    static std::unique_ptr<PointCloudFileInput> open(const char* path, const char* caller);
    ~PointCloudFileInput();

    PointCloudFileInput(const PointCloudFileInput&) = delete;
    PointCloudFileInput& operator=(const PointCloudFileInput&) = delete;

    // The header stream, reading from the start of the file.
    std::istream& stream() { return mStream; }
    // The stream's read position (bytes from the start of the file).
    uint64_t position();
    // The file's size when it was opened.
    uint64_t size() const { return mSize; }
    // Reads exactly `length` bytes at `offset`; false when fewer were there (the file shrank) or on an error.
    bool readAt(uint64_t offset, void* out, uint64_t length);

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int fd) : mFd(fd) {}

    protected:
        int_type underflow() override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;

    private:
        int mFd;
        uint64_t mFilePosition = 0; // file offset of the end of what the buffer holds
        char mData[4096];
    };

    PointCloudFileInput(int fd, uint64_t size);

    int mFd;
    uint64_t mSize;
    Buffer mBuffer;
    std::istream mStream;
};

} // namespace Tulm::PointCloudFileFormat::Impl
