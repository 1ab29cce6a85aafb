#pragma once

#include <cstdint>
#include <string>

// A Potree 2.0 data set comes as a directory holding "metadata.json", "hierarchy.bin" and "octree.bin", or as one
// HDF5 file (extension "h5") whose root holds datasets "metadata.json", "hierarchy.bin" and one per octree node,
// named by the node ("r" for the root). Every read goes through these two classes, so nothing else asks which form
// a set has. HDF5 is used on the main thread only; a directory set's parts are plain files, opened read-only.
namespace Tulm::Potree {

// An opened data set. The HDF5 file stays open for the life of the handle.
class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Recognises and opens the set at `path`: "." and ".." parts and repeated separators ("/" or "\") are resolved
    // first, and a path ending in a separator names the parent of that directory. False when it is no set.
    bool open(const std::string& path);

    // The path as `open` resolved it.
    const std::string& path() const { return resolved; }
    bool isH5() const { return h5; }
    bool ok() const { return good; }
    bool failed() const { return bad; }
    // The HDF5 file's identifier; -1 for a directory set or when none is open.
    int64_t file() const { return h5File; }

    // The resolution `open` makes of a path.
    static std::string normalise(const std::string& path);

private:
    bool fail();

    std::string resolved;
    int64_t h5File = -1;
    bool h5 = false;
    bool good = false;
    bool bad = false;
};

// One named part of an opened set, read by byte offset: a dataset of the HDF5 form, a file of the directory form.
// Short-lived: made for one read and closed when it goes.
class FileHandleStream {
public:
    explicit FileHandleStream(const FileHandle& handle) : handle(handle) {}
    ~FileHandleStream();
    FileHandleStream(const FileHandleStream&) = delete;
    FileHandleStream& operator=(const FileHandleStream&) = delete;

    // False (with a FATAL line) when the part is not there or does not open.
    bool open(const std::string& name);
    // Reads up to `length` bytes from `offset` into `buffer` and answers how many it read: fewer where the part
    // ends, none when it is not open. A dataset is read whole elements at a time, the offset and length divided by
    // the size of its element type.
    uint64_t read(void* buffer, uint64_t offset, uint64_t length);
    // The part's length in bytes: a dataset's elements times their size, a file's length.
    uint64_t size() const;

    bool opened() const { return isOpen; }
    bool failed() const { return bad; }

private:
    bool fail();

    const FileHandle& handle;
    int fd = -1;
    int64_t dataset = -1;
    int64_t type = -1;
    uint64_t elementBytes = 0;
    uint64_t elements = 0;
    bool isOpen = false;
    bool bad = false;
};

// The opening of an HDF5 set as the load and the node loads make it, for the check a file from outside passes
// first (Tulm::Format::HDF5Probe): the metadata and hierarchy read whole, every other dataset opened and its first
// and last elements read. False when a name the set lists does not open as a dataset (HDF5 leaks on each such
// open); true for anything that is no HDF5 set.
bool ProbeSet(const std::string& path);

} // namespace Tulm::Potree
