#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace Tulm::ArServer {

// What the sync endpoints keep: projects, their snapshots and the files of each snapshot in SQLite, and the files'
// bytes in a folder of the server's own under names it makes (never a name a client sent). A project is
// organisation-wide and known by its name; a snapshot belongs to the account that submitted it. A file's bytes
// are written beside their final name and renamed once whole, so a reader never sees a part.
// Any thread may call it; the database's lock is taken per statement, never while bytes are moved.
class SyncStore {
public:
    struct Snapshot {
        std::string id, project, owner, description, parent;
    };
    struct Project {
        std::string id, name;
        std::vector<Snapshot> snapshots; // newest first
    };
    struct Entry {
        std::string path, asset;
        uint32_t checksum = 0;
        uint64_t size = 0;
    };
    struct Asset {
        std::string id;
        uint32_t checksum = 0;
        uint64_t size = 0;
    };

    // A file on its way in: the bytes go into a file beside the folder's files while they arrive.
    class Incoming {
    public:
        Incoming() = default;
        ~Incoming(); // removes what was not committed
        Incoming(const Incoming&) = delete;
        Incoming& operator=(const Incoming&) = delete;

        bool write(const char* data, size_t length);
        uint64_t size() const { return bytes; }
        uint32_t checksum() const { return crc; }

    private:
        friend class SyncStore;
        int fd = -1;
        std::string path;
        uint64_t bytes = 0;
        uint32_t crc = 0;
        bool failed = false;
    };

    SyncStore(sqlite3* db, std::mutex& mutex, std::string folder);
    ~SyncStore();
    SyncStore(const SyncStore&) = delete;
    SyncStore& operator=(const SyncStore&) = delete;

    // Makes the tables and the files' folder (0700); false with a log line when either cannot be had. The store
    // keeps the folder while it lives (an advisory lock): the first to keep it removes the files an earlier run
    // left without a record, uploads cut short or killed before their record was made.
    bool open();
    const std::string& folder() const { return files; }

    std::vector<Project> projects();
    // A new snapshot of the project named `name` (made for the owner when there is none), recording `parent` when
    // it names a snapshot the store holds.
    bool submit(const std::string& name, const std::string& description, const std::string& parent,
                const std::string& owner, Project& project, Snapshot& snapshot);
    bool snapshot(const std::string& id, Snapshot& out);
    std::vector<Entry> entries(const std::string& snapshot);
    // An asset of this content that `owner` stored already; false when none. Another account's file is never
    // offered: a CRC-32 is easily forged, so a member could plant a file another member's project would take.
    bool findAsset(uint32_t checksum, uint64_t size, const std::string& owner, Asset& out);
    bool asset(const std::string& id, Asset& out);
    // The file at `path` of the snapshot becomes the asset (replacing what the path held).
    bool link(const std::string& snapshot, const std::string& path, const std::string& asset);

    bool begin(Incoming& incoming);
    // Closes the file, gives it its asset's name, records the asset and puts it at `path` of the snapshot, the
    // record and the place in one transaction; false (the file gone, nothing recorded) on any failure.
    bool commit(Incoming& incoming, const std::string& owner, const std::string& snapshot, const std::string& path,
                Asset& out);
    // The stored file of an asset, opened for reading; -1 when it cannot be.
    int openAsset(const std::string& id);

    // 20 random hexadecimal digits.
    static std::string newId();

private:
    // Removes the plain files of the folder with a name of the store's own (an upload's, or an asset id) that no
    // record names; nothing else, and nothing below the folder.
    void sweep();
    bool linkLocked(const std::string& snapshot, const std::string& path, const std::string& asset);

    sqlite3* db;
    std::mutex& mutex;
    std::string files;
    int folderFd = -1; // the folder, open and locked while the store keeps it
};

} // namespace Tulm::ArServer
