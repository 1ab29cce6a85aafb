/*
 * Opens a point cloud set stored either as a folder of plain files or as one HDF5 file, and gives
 * both the same byte-range reads. FileHandle settles which kind a path is and, for HDF5, owns the
 * open file; FileHandleStream then opens one named part through it, a dataset or a file in the
 * folder. The handle must therefore be opened first and stay alive while its streams are in use.
 * Failed opens return false and failed reads return short counts. ProbeSet walks an HDF5 set
 * through the same calls, so that a caller learns whether its links open.
 */
#include "Tulm/PointCloud/detail/PotreeFileHandle.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/detail/H5Support.h"
#include "Tulm/PointCloud/detail/PotreeMetadata.h"

#include <hdf5.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace Tulm::Potree {

namespace fs = std::filesystem;
using Impl::H5Handle;

namespace {

bool regularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

} // namespace

FileHandle::~FileHandle() {
    if (h5 && h5File >= 0) {
        Impl::H5Quiet quiet;
        H5Fclose(h5File);
    }
}

std::string FileHandle::normalise(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty()) {
        return p;
    }
    if (p.back() == '/') {
        p += "..";
    }
    std::string out = fs::path(p).lexically_normal().string();
    // Normalising "set/." leaves "set/", so the slash is cut to give "set"; the size test keeps a
    // lone "/" whole.
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

bool FileHandle::fail() {
    good = false;
    bad = true;
    return false;
}

bool FileHandle::open(const std::string& path) {
    good = true;
    bad = false;
    resolved = normalise(path);
    if (resolved.empty()) {
        return fail();
    }
    // With an error_code, a missing or unreadable path does not throw but ends in fail().
    std::error_code error;
    const fs::file_status status = fs::status(resolved, error);
    if (error || !fs::exists(status)) {
        return fail();
    }
    if (fs::is_directory(status)) {
        const fs::path folder(resolved);
        const bool complete = regularFile(folder / "metadata.json") && regularFile(folder / "hierarchy.bin") &&
                              regularFile(folder / "octree.bin");
        return complete ? true : fail();
    }
    const std::string name = fs::path(resolved).filename().string();
    const size_t dot = name.rfind('.');
    // Only the text after the last dot counts, and case matters: "a.b.h5" goes on, while "a.H5"
    // and a name without a dot are refused.
    if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, "h5") != 0) {
        return fail();
    }
    h5 = true;
    Impl::H5Quiet quiet;
    H5Handle file = Impl::h5OpenFile(resolved);
    if (!file.valid()) {
        return fail();
    }
    // Kept open in the handle, whatever the links say.
    h5File = file.release();
    const bool complete = Impl::h5HasLink(h5File, "metadata.json") && Impl::h5HasLink(h5File, "hierarchy.bin") &&
                          Impl::h5HasLink(h5File, "r");
    return complete ? true : fail();
}

FileHandleStream::~FileHandleStream() {
    if (fd >= 0) {
        ::close(fd);
    }
    if (dataset >= 0 || type >= 0) {
        Impl::H5Quiet quiet;
        if (type >= 0) {
            H5Tclose(type);
        }
        if (dataset >= 0) {
            H5Dclose(dataset);
        }
    }
}

// With isOpen false, read() and size() give 0 from here on; whatever was already opened stays in
// the members for the destructor to close.
bool FileHandleStream::fail() {
    isOpen = false;
    bad = true;
    return false;
}

bool FileHandleStream::open(const std::string& name) {
    if (!handle.ok()) {
        return false;
    }
    isOpen = true;
    if (handle.isH5()) {
        Impl::H5Quiet quiet;
        // Asking for the link first keeps an absent name from ever reaching H5Dopen2.
        if (!Impl::h5HasLink(handle.file(), name.c_str())) {
            Logger::fatal("FileHandleStream::open() -> failed to find dataset : {}", name);
            return fail();
        }
        dataset = H5Dopen2(handle.file(), name.c_str(), H5P_DEFAULT);
        if (dataset <= 0) {
            Logger::fatal("FileHandleStream::open() -> failed to open dataset : {}", name);
            return fail();
        }
        type = H5Dget_type(dataset);
        const int64_t length = Impl::h5Length(dataset);
        // Read with its own type, element for element: only plain fixed-size elements in one row are taken.
        if (type < 0 || !Impl::h5FixedType(type) || length < 0) {
            Logger::fatal("FileHandleStream::open() -> not a list of plain elements : {}", name);
            return fail();
        }
        // read() divides byte offsets by this to get element indices, and size() multiplies by it.
        elementBytes = H5Tget_size(type);
        elements = uint64_t(length);
        return true;
    }
    const std::string file = handle.path() + "/" + name;
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Logger::fatal("FileHandleStream::open() -> failed to open file : {}", name);
        return fail();
    }
    return true;
}

// Returns the bytes actually read, which can be fewer than asked; 0 covers a closed stream, a null
// buffer, a start past the end and an HDF5 failure alike.
uint64_t FileHandleStream::read(void* buffer, uint64_t offset, uint64_t length) {
    if (!isOpen || !buffer || length == 0) {
        return 0;
    }
    if (dataset >= 0) {
        const uint64_t first = offset / elementBytes;
        if (first >= elements) {
            return 0;
        }
        const hsize_t start = first;
        // Only whole elements are read, and none past the end: with 4-byte elements, offset 8 and
        // length 10 give elements 2 and 3 and a result of 8.
        const hsize_t count = std::min(length / elementBytes, elements - first);
        if (count == 0) {
            return 0;
        }
        Impl::H5Quiet quiet;
        H5Handle fileSpace(H5Dget_space(dataset), H5Handle::DATASPACE);
        H5Handle memorySpace(H5Screate_simple(1, &count, nullptr), H5Handle::DATASPACE);
        const bool read = fileSpace.valid() && memorySpace.valid() &&
                          H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, &start, nullptr, &count, nullptr) >= 0 &&
                          H5Dread(dataset, type, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, buffer) >= 0;
        return read ? count * elementBytes : 0;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint64_t done = 0;
    while (done < length) {
        // The position is passed in, so no seek is needed. An interrupted call is retried; end of
        // file or another error ends the loop with the count so far.
        const ssize_t n = ::pread(fd, bytes + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += uint64_t(n);
    }
    return done;
}

uint64_t FileHandleStream::size() const {
    if (!isOpen) {
        return 0;
    }
    if (dataset >= 0) {
        // The elements it holds: storage can be compressed, or larger than the data in chunks.
        uint64_t bytes = 0;
        // Saturates instead of wrapping, so that the callers' upper limits still refuse a product
        // too big for 64 bits.
        return __builtin_mul_overflow(elements, elementBytes, &bytes) ? UINT64_MAX : bytes;
    }
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;
}

// True also when the path does not open or is not HDF5, as there is nothing to probe then. False
// when the root group cannot be queried or a link does not open as a dataset.
bool ProbeSet(const std::string& path) {
    FileHandle handle;
    if (!handle.open(path) || !handle.isH5()) {
        return true;
    }
    // What the load reads first: the metadata and the hierarchy, whole.
    Metadata::Load(path);
    std::vector<unsigned char> bytes;
    {
        FileHandleStream hierarchy(handle);
        // Above 1 GiB the hierarchy is passed over rather than held in memory.
        if (hierarchy.open("hierarchy.bin") && hierarchy.size() <= (uint64_t(1) << 30)) {
            bytes.resize(size_t(hierarchy.size()));
            hierarchy.read(bytes.data(), 0, bytes.size());
        }
    }
    // Then, as the view needs them, every node's dataset: each is opened as the node loader opens it, and its
    // first and last elements read.
    Impl::H5Quiet quiet;
    H5G_info_t info;
    if (H5Gget_info(handle.file(), &info) < 0) {
        return false;
    }
    bytes.assign(4096, 0);
    for (hsize_t i = 0; i < info.nlinks; ++i) {
        char name[256];
        const ssize_t length =
            H5Lget_name_by_idx(handle.file(), ".", H5_INDEX_NAME, H5_ITER_INC, i, name, sizeof(name), H5P_DEFAULT);
        // The call returns the full length even when the buffer cut the name, so one of 256
        // characters or more is skipped rather than opened truncated.
        if (length <= 0 || size_t(length) >= sizeof(name)) {
            continue;
        }
        FileHandleStream node(handle);
        if (!node.open(name)) {
            // A name that is there but does not open as a dataset: HDF5 leaks on each such open.
            Impl::H5Handle dataset(H5Dopen2(handle.file(), name, H5P_DEFAULT), Impl::H5Handle::DATASET);
            if (!dataset.valid()) {
                return false;
            }
            // The link does open as a dataset, so node.open() refusing its contents does not fail
            // the probe.
            continue;
        }
        const uint64_t size = node.size();
        node.read(bytes.data(), 0, bytes.size());
        // A dataset that fits the buffer was read whole above. One of 10000 single-byte elements
        // is read at 0 and again at 5904, 4096 bytes each time.
        if (size > bytes.size()) {
            node.read(bytes.data(), size - bytes.size(), bytes.size());
        }
    }
    return true;
}

} // namespace Tulm::Potree
