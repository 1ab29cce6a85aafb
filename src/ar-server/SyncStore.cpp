/*
 * Keeps projects, snapshots and file records in SQLite and the files' bytes in one folder, each
 * file under its asset's id. open() has to come first: it makes the tables and the folder, and
 * clears leftovers if it gets the folder's lock. An upload passes through begin(),
 * Incoming::write() and commit(), which gives the temporary file its id as a name and then records
 * it. The methods lock the mutex they were given around their use of the connection, so calls may
 * come from several threads.
 */
#include "ar-server/detail/SyncStore.h"

#include "ar-server/detail/Statement.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/WriteAll.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::ArServer {

namespace {

// The dot and the dash cannot occur in an id, so a partial file is never taken for an asset.
constexpr const char* kIncoming = ".incoming-";
constexpr size_t kIdBytes = 10;
// Two digits for each byte, so an id is 20 characters long.
constexpr size_t kIdDigits = 2 * kIdBytes;

int64_t now() {
    return int64_t(std::time(nullptr));
}

// The asset's file in the folder; ids are the store's own hexadecimal names.
std::string assetPath(const std::string& folder, const std::string& id) {
    return folder + "/" + id;
}

// Lower case only, as newId() writes ids. Without a slash or a dot, a text that passes cannot lead
// out of the folder when it is made into a path.
bool hexadecimal(const std::string& id) {
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

// Undoes an upload that was not finished. commit() clears the descriptor and the path as it takes
// them over, so after a success there is nothing left to close or remove.
SyncStore::Incoming::~Incoming() {
    if (fd >= 0) {
        ::close(fd);
    }
    if (!path.empty()) {
        ::unlink(path.c_str());
    }
}

bool SyncStore::Incoming::write(const char* data, size_t length) {
    if (failed || fd < 0) {
        return false;
    }
    // The running value is passed back in, so that the pieces add up to one checksum of the whole
    // file.
    crc = Tulm::crc32(crc, data, length);
    bytes += length;
    if (!Tulm::writeAll(fd, data, length)) {
        // Stays set: a file with a gap must not be continued, and commit() refuses it.
        failed = true;
        return false;
    }
    return true;
}

// The connection and the mutex are borrowed: the destructor leaves both alone, and both must
// outlive the store.
SyncStore::SyncStore(sqlite3* db, std::mutex& mutex, std::string folder)
    : db(db), mutex(mutex), files(std::move(folder)) {}

SyncStore::~SyncStore() {
    // Closing the folder also gives up the lock that open() may hold on it.
    if (folderFd >= 0) {
        ::close(folderFd);
    }
}

bool SyncStore::open() {
    char* error = nullptr;
    // Can be run again on a database that has the tables, so every start passes through it. Two
    // constraints carry the code below: the unique project name lets submit() find or make a
    // project, and the key (snapshot, path) gives a path one file in a snapshot, which the upsert
    // of linkLocked() needs.
    const char* schema =
        "CREATE TABLE IF NOT EXISTS projects (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, owner TEXT NOT NULL,"
        " created INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS snapshots (id TEXT PRIMARY KEY, project TEXT NOT NULL, owner TEXT NOT NULL,"
        " description TEXT NOT NULL, parent TEXT NOT NULL, created INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS assets (id TEXT PRIMARY KEY, checksum INTEGER NOT NULL, size INTEGER NOT NULL,"
        " owner TEXT NOT NULL, created INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS assets_by_content ON assets (checksum, size);"
        "CREATE TABLE IF NOT EXISTS snapshot_files (snapshot TEXT NOT NULL, path TEXT NOT NULL, asset TEXT NOT NULL,"
        " PRIMARY KEY (snapshot, path));";
    {
        std::lock_guard lock(mutex);
        if (sqlite3_exec(db, schema, nullptr, nullptr, &error) != SQLITE_OK) {
            Logger::warn("ArServer::SyncStore::open() -> cannot make the tables : {}", error ? error : "");
            sqlite3_free(error);
            return false;
        }
    }
    if (::mkdir(files.c_str(), 0700) != 0 && errno != EEXIST) {
        Logger::warn("ArServer::SyncStore::open() -> cannot make the files' folder : {}", files);
        return false;
    }
    struct stat info {};
    // mkdir() reports EEXIST for a plain file or a symbolic link too. lstat() does not follow a
    // link, so only a real folder passes.
    if (::lstat(files.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        Logger::warn("ArServer::SyncStore::open() -> not a folder : {}", files);
        return false;
    }
    // One server keeps the folder at a time: another (or the program adding an account while a server runs) must
    // not take the keeper's uploads in progress for leftovers.
    folderFd = ::open(files.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        Logger::warn("ArServer::SyncStore::open() -> cannot open the files' folder : {}", files);
        return false;
    }
    // Does not wait: when the lock is taken, only the sweep is left out and the store opens all
    // the same. The lock lasts as long as `folderFd` is open.
    if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) {
        sweep();
    } else {
        Logger::info("ArServer::SyncStore::open() -> another server keeps the folder, nothing swept : {}", files);
    }
    return true;
}

// Removes what a server that stopped midway has left: temporary files of uploads, and files that
// already bear an id but never got their record. Must run only under the folder's lock.
void SyncStore::sweep() {
    // closedir() closes the descriptor it was given, so the listing gets a duplicate and
    // `folderFd`, with the lock on it, stays open.
    const int listed = ::dup(folderFd);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) {
            ::close(listed);
        }
        Logger::warn("ArServer::SyncStore::sweep() -> cannot list the files' folder : {}", files);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Searching backwards from position 0 can match only at the start of the name.
        const bool incoming = name.rfind(kIncoming, 0) == 0;
        if (!incoming && !(name.size() == kIdDigits && hexadecimal(name))) {
            continue; // not a name of ours
        }
        struct stat info {};
        // The name alone is not enough: a link or a folder that happens to be called like an asset
        // is left where it is.
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        if (!incoming) {
            // Held for one look-up at a time, so a long folder does not keep the database from its
            // other users.
            std::lock_guard lock(mutex);
            Statement find(db, "SELECT 1 FROM assets WHERE id = ?1");
            find.bind(1, name);
            // Only a sure "no record": a database that cannot answer keeps every file.
            if (find.step() != SQLITE_DONE) {
                continue;
            }
        }
        if (::unlinkat(folderFd, name.c_str(), 0) == 0) {
            Logger::info("ArServer::SyncStore::sweep() -> removed a file no snapshot records : {}, {} bytes", name,
                         int64_t(info.st_size));
        }
    }
    ::closedir(dir);
}

std::string SyncStore::newId() {
    // 80 random bits: unguessable enough beside the session check every request passes, and short enough to
    // read in the studio's panels.
    unsigned char bytes[kIdBytes];
    // The empty id tells submit() and commit() to give up; a name that could be guessed or
    // repeated is never used instead.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

std::vector<SyncStore::Project> SyncStore::projects() {
    std::vector<Project> out;
    std::lock_guard lock(mutex);
    // Rows get rising rowids as they are added, so projects come oldest first and, with DESC
    // below, snapshots newest first. One hold of the lock covers all the queries, so the lists
    // belong together.
    Statement list(db, "SELECT id, name FROM projects ORDER BY rowid");
    while (list.step() == SQLITE_ROW) {
        out.push_back({list.text(0), list.text(1), {}});
    }
    for (Project& project : out) {
        Statement snapshots(db, "SELECT id, owner, description, parent FROM snapshots WHERE project = ?1 "
                                "ORDER BY rowid DESC");
        snapshots.bind(1, project.id);
        while (snapshots.step() == SQLITE_ROW) {
            project.snapshots.push_back(
                {snapshots.text(0), project.id, snapshots.text(1), snapshots.text(2), snapshots.text(3)});
        }
    }
    return out;
}

bool SyncStore::submit(const std::string& name, const std::string& description, const std::string& parent,
                       const std::string& owner, Project& project, Snapshot& snapshot) {
    const std::string projectId = newId(), snapshotId = newId();
    if (projectId.empty() || snapshotId.empty()) {
        return false;
    }
    std::lock_guard lock(mutex);
    // Finds or makes the project in two steps. When the name is new, the row gets `projectId`;
    // when it exists, the insert does nothing and the look-up returns the older row, whose id is
    // used while `projectId` is dropped. The insert's own result can go unchecked, as a failure
    // shows in the look-up.
    Statement insert(db, "INSERT INTO projects (id, name, owner, created) VALUES (?1, ?2, ?3, ?4) "
                         "ON CONFLICT(name) DO NOTHING");
    insert.bind(1, projectId).bind(2, name).bind(3, owner).bind(4, now()).step();
    Statement find(db, "SELECT id, name FROM projects WHERE name = ?1");
    find.bind(1, name);
    if (find.step() != SQLITE_ROW) {
        return false;
    }
    project = {find.text(0), find.text(1), {}};
    Statement known(db, "SELECT id FROM snapshots WHERE id = ?1");
    known.bind(1, parent);
    // A parent that is not on record does not fail the request; the snapshot is stored with an
    // empty one, and the answer shows it.
    const std::string recorded = !parent.empty() && known.step() == SQLITE_ROW ? parent : "";
    Statement add(db, "INSERT INTO snapshots (id, project, owner, description, parent, created) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (add.bind(1, snapshotId)
            .bind(2, project.id)
            .bind(3, owner)
            .bind(4, description)
            .bind(5, recorded)
            .bind(6, now())
            .step() != SQLITE_DONE) {
        return false;
    }
    snapshot = {snapshotId, project.id, owner, description, recorded};
    return true;
}

bool SyncStore::snapshot(const std::string& id, Snapshot& out) {
    std::lock_guard lock(mutex);
    Statement find(db, "SELECT id, project, owner, description, parent FROM snapshots WHERE id = ?1");
    find.bind(1, id);
    if (find.step() != SQLITE_ROW) {
        return false;
    }
    out = {find.text(0), find.text(1), find.text(2), find.text(3), find.text(4)};
    return true;
}

std::vector<SyncStore::Entry> SyncStore::entries(const std::string& snapshot) {
    std::vector<Entry> out;
    std::lock_guard lock(mutex);
    // The inner join leaves out a path whose asset has no record, so each entry has a true
    // checksum and size.
    Statement list(db,
                   "SELECT f.path, f.asset, a.checksum, a.size FROM snapshot_files f JOIN assets a ON a.id = f.asset "
                   "WHERE f.snapshot = ?1 ORDER BY f.rowid");
    list.bind(1, snapshot);
    while (list.step() == SQLITE_ROW) {
        out.push_back({list.text(0), list.text(1), uint32_t(list.integer(2)), uint64_t(list.integer(3))});
    }
    return out;
}

bool SyncStore::findAsset(uint32_t checksum, uint64_t size, const std::string& owner, Asset& out) {
    std::lock_guard lock(mutex);
    // Each upload makes a record of its own, even for equal content, so several rows can match;
    // the oldest is taken, and repeated questions get the same id.
    Statement find(db, "SELECT id FROM assets WHERE checksum = ?1 AND size = ?2 AND owner = ?3 ORDER BY rowid LIMIT 1");
    find.bind(1, int64_t(checksum)).bind(2, int64_t(size)).bind(3, owner);
    if (find.step() != SQLITE_ROW) {
        return false;
    }
    out = {find.text(0), checksum, size};
    return true;
}

bool SyncStore::asset(const std::string& id, Asset& out) {
    std::lock_guard lock(mutex);
    Statement find(db, "SELECT checksum, size FROM assets WHERE id = ?1");
    find.bind(1, id);
    if (find.step() != SQLITE_ROW) {
        return false;
    }
    out = {id, uint32_t(find.integer(0)), uint64_t(find.integer(1))};
    return true;
}

// The form for callers without the lock. commit() holds it already and calls linkLocked() itself,
// since a std::mutex must not be locked twice by one thread.
bool SyncStore::link(const std::string& snapshot, const std::string& path, const std::string& asset) {
    std::lock_guard lock(mutex);
    return linkLocked(snapshot, path, asset);
}

bool SyncStore::linkLocked(const std::string& snapshot, const std::string& path, const std::string& asset) {
    // An upsert keeps the path's place in the snapshot's order.
    Statement upsert(db, "INSERT INTO snapshot_files (snapshot, path, asset) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(snapshot, path) DO UPDATE SET asset = excluded.asset");
    return upsert.bind(1, snapshot).bind(2, path).bind(3, asset).step() == SQLITE_DONE;
}

bool SyncStore::begin(Incoming& incoming) {
    // Made in the assets' own folder, so that commit() can rename it within one file system.
    // mkostemp() writes the name it chose over the X's, which is why `pattern` is the path
    // afterwards.
    std::string pattern = files + "/" + kIncoming + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Logger::warn("ArServer::SyncStore::begin() -> cannot make a file in : {}", files);
        return false;
    }
    incoming.fd = fd;
    incoming.path = pattern;
    return true;
}

bool SyncStore::commit(Incoming& incoming, const std::string& owner, const std::string& snapshot,
                       const std::string& path, Asset& out) {
    if (incoming.fd < 0 || incoming.failed) {
        return false;
    }
    const int fd = incoming.fd;
    incoming.fd = -1;
    // Flushed before the rename and the record, so that the database does not tell of a file whose
    // bytes never reached the disk.
    if (::fdatasync(fd) != 0 || ::close(fd) != 0) {
        return false;
    }
    const std::string id = newId();
    // The rename comes before the record: a server killed in between leaves a file without a
    // record, which a later sweep() removes. The other order could leave a record without a file.
    if (id.empty() || ::rename(incoming.path.c_str(), assetPath(files, id).c_str()) != 0) {
        return false;
    }
    // The temporary name is gone, so from here a failure is cleaned up by the unlink below and no
    // longer by the destructor.
    incoming.path.clear();
    // Taken only now, so that flushing a large file does not hold up the other users of the
    // database.
    std::lock_guard lock(mutex);
    // The file's record and its place in the snapshot are one transaction: a server killed between them leaves
    // neither, never a record joined to nothing.
    bool recorded = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (recorded) {
        Statement insert(db, "INSERT INTO assets (id, checksum, size, owner, created) VALUES (?1, ?2, ?3, ?4, ?5)");
        recorded = insert.bind(1, id)
                           .bind(2, int64_t(incoming.crc))
                           .bind(3, int64_t(incoming.bytes))
                           .bind(4, owner)
                           .bind(5, now())
                           .step() == SQLITE_DONE &&
                   linkLocked(snapshot, path, id);
        // The closing `recorded` keeps a ROLLBACK that went well from counting as success.
        recorded = sqlite3_exec(db, recorded ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK &&
                   recorded;
        // A failed COMMIT can leave the transaction open, which autocommit being off shows; the
        // next BEGIN on this connection would then fail.
        if (!recorded && !sqlite3_get_autocommit(db)) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    if (!recorded) {
        Logger::warn("ArServer::SyncStore::commit() -> cannot record the file : {}", sqlite3_errmsg(db));
        ::unlink(assetPath(files, id).c_str());
        return false;
    }
    out = {id, incoming.crc, incoming.bytes};
    return true;
}

// Checks the form of the id before making a path of it. The caller owns the descriptor and must
// close it; a negative value means there is none.
int SyncStore::openAsset(const std::string& id) {
    if (!hexadecimal(id)) {
        return -1;
    }
    return ::open(assetPath(files, id).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace Tulm::ArServer
