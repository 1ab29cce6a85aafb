#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace Tulm::Net {
class HttpCancel;
}

namespace Tulm::Studio::IntegrationUI {

class Project;
class SyncFolder;

// One download of a snapshot into a folder: the snapshot's file list from the server, then, when it replaces a
// project (`setProject`), the project's download list tells which local files are current (same path, CRC-32 and
// size: not fetched) and which are stale (removed); the files still wanted are fetched one after the other. Each
// is written beside its place, checked against the snapshot's CRC-32 and size and only then renamed over the old
// file, so an error page, a short or a changed file never replaces anything and counts as failed. Paths from the
// server or the list that are absolute, have a ".." component or lead out of the folder through a link are
// refused. The snapshot's first ".vlproj" file is the project the popup opens afterwards.
// Main thread only; the requests run on the sync's pool and hand their results over (`update` takes them).
class SyncDownloadSessionImpl {
public:
    enum State : int32_t { Idle = 0, Running = 1, Failed = 2, Finished = 3 };
    static constexpr int32_t NoStatus = -2; // completed without an HTTP status

    struct AssetRecord {
        std::string asset;
        std::string path;
        uint32_t checksum = 0;
        uint64_t size = 0;
        // Path, CRC-32 and size make a record; the asset id takes no part.
        bool operator==(const AssetRecord& other) const {
            return path == other.path && checksum == other.checksum && size == other.size;
        }
    };
    struct AssetRecordHash {
        size_t operator()(const AssetRecord& record) const;
    };

    struct Entry {
        int32_t index = 0;
        std::string snapshot;
        std::string asset;
        std::string path;
        uint32_t checksum = 0;
        uint64_t size = 0;
        int32_t status = -1; // -1 not started, 0 in flight, the HTTP status, or NoStatus
        bool failed = false; // completed without a checked file in its place
    };

    static std::unique_ptr<SyncDownloadSessionImpl> create(const std::string& snapshot);
    // `create` is the way to make one.
    explicit SyncDownloadSessionImpl(std::string snapshot);
    ~SyncDownloadSessionImpl();

    // Into the project's own folder, keeping what its download list shows current; false unless idle or failed,
    // or for a project without a file.
    bool setProject(Project* project);
    // Into an existing folder, fetching every file; false unless idle or failed, or when it is no folder.
    bool setFolder(const std::string& folder);
    // One step; true once the session has ended (failed or finished).
    bool update();
    // Ends the requests in flight at once (their files beside their places are removed) and fails the session.
    void cancel();

    int32_t state() const { return state_; }
    int32_t pendingCount() const { return pending; }
    int32_t doneCount() const { return done; }
    int32_t entryCount() const { return int32_t(entries.size()); }
    // Failed entries and the server's files that were refused (their paths or ids unusable).
    int32_t failedCount() const;
    // The server's files refused before any request: not among the entries.
    int32_t refusedCount() const { return refused; }
    // The snapshot's project file in the target folder, under the name the server gave it; empty without one.
    std::string projectFilePath() const { return projectFile; }
    const std::vector<Entry>& entryList() const { return entries; }

private:
    struct Results;

    void reset();
    void processProjectSubmit();
    void downloadAssetInQueueAt(int32_t index);
    void takeResults();
    void takeSnapshot(std::vector<AssetRecord>& read);
    bool prepareTarget();

    std::string snapshot;
    Project* project = nullptr;
    std::string folder;
    std::string listPath; // the replaced project's download list; empty for a folder
    std::string projectFile;
    int32_t state_ = Idle;
    int32_t step = 0;
    std::vector<AssetRecord> records; // in the answer's order, one per distinct record
    std::unordered_set<AssetRecord, AssetRecordHash> recordSet;
    bool received = false;
    bool finished = false;
    int32_t pending = 0;
    int32_t done = 0;
    int32_t refused = 0;
    std::vector<Entry> entries;
    std::shared_ptr<SyncFolder> target;
    std::shared_ptr<Results> results;
    std::shared_ptr<Net::HttpCancel> cancelSwitch;
};

} // namespace Tulm::Studio::IntegrationUI
