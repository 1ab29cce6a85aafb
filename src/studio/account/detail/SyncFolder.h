#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The folder a sync reads from or writes into, held open, and every path from outside (the server's answer, a
// download list) taken strictly below it: a path that is absolute, has a ".." component or passes through a link
// that leaves the folder is refused, by the kernel's own resolution (openat2 with RESOLVE_BENEATH; where that
// call is missing, links are refused altogether). Files are written beside their place and renamed into it once
// whole, so an old file stays until its replacement is complete. Any thread may use one; it keeps no state but
// the folder's descriptor.
class SyncFolder {
public:
    // The folder, opened; null when it is no readable folder.
    static std::shared_ptr<SyncFolder> open(const std::string& path);
    ~SyncFolder();
    SyncFolder(const SyncFolder&) = delete;
    SyncFolder& operator=(const SyncFolder&) = delete;

    const std::string& path() const { return folder; }

    // A regular file below the folder, opened for reading; -1 when it cannot be or the path leaves the folder.
    int openFile(const std::string& relative) const;
    // The folder that holds `relative`, opened, with its missing folders made when `create` is set; -1 when it
    // cannot be or the path leaves the folder.
    int openParent(const std::string& relative, bool create) const;
    // Removes the file at `relative` (a link itself, never what it points at); true when it is gone or was never
    // there, false when it leaves the folder or cannot be removed.
    bool remove(const std::string& relative) const;

    // The last component of a path.
    static std::string leaf(const std::string& relative);

private:
    struct Opened {
        int fd;
    };

public:
    // Only `open` makes one.
    SyncFolder(Opened opened, std::string path) : fd(opened.fd), folder(std::move(path)) {}

private:
    int openBelow(const std::string& relative, int flags) const;

    int fd = -1;
    std::string folder;
};

// A file written beside its place in an opened folder and renamed over it once whole. One thread.
class AsideDownload {
public:
    AsideDownload() = default;
    ~AsideDownload(); // removes an uncommitted file
    AsideDownload(const AsideDownload&) = delete;
    AsideDownload& operator=(const AsideDownload&) = delete;

    // Makes the file beside `leaf` in the folder `directory` (which it keeps open); false when it cannot.
    bool create(int directory, const std::string& leaf);
    bool write(const char* data, size_t length);
    // Closes the file; false when a write or the close failed. The file stays beside until `commit`.
    bool finish();
    // Renames the finished file over its place.
    bool commit();
    void discard();
    // Removes the files beside their places that downloads into the folder `directory` left when they were
    // killed (".<leaf>.<16 hexadecimal digits>.part"); how many went.
    static size_t removeStale(int directory);

    uint64_t size() const { return bytes; }
    uint32_t checksum() const { return crc; }

private:
    int directory = -1;
    int fd = -1;
    std::string target;
    std::string name;
    uint64_t bytes = 0;
    uint32_t crc = 0;
    bool failed = false;
};

} // namespace Tulm::Studio::IntegrationUI
