#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Project;
class SyncFolder;
template <typename T> class HandOver;

// One upload of the open project as a new snapshot: the submit (name, description, parent snapshot), the ids it
// returns written into the project and saved, then every file of the project's download list and every other
// file its assets need inside its folder (`ProjectUploadFiles`) offered to the server through a bridge request, and
// uploaded (streamed from disk) when the server does not hold it yet; four files at a time, a new batch only once
// the whole last one has completed. An asset's file that cannot travel (outside the folder, unreadable) and a
// listed path that is absolute or has a ".." component are left out, never offered: the snapshot is made without
// them, and `leftOutFiles` names them. A file that was offered and did not arrive (no connection, a refusal, a
// link that leads out of the folder) counts as failed.
// Main thread only; its requests run on the sync's pool and hand their results over (`update` takes them).
class SyncUploadSessionImpl {
public:
    enum State : int32_t { Idle = 0, Running = 1, Failed = 2, Finished = 3 };
    // An entry that completed without an HTTP status: no connection, an unreadable or refused file.
    static constexpr int32_t NoStatus = -2;

    struct Entry {
        int32_t index = 0;
        std::string snapshot;
        std::string path;
        uint32_t checksum = 0;
        uint64_t size = 0;
        int32_t status = -1; // -1 not sent, 0 in flight, an HTTP status, or NoStatus
        // A file that cannot travel, as the user knows it: when it does not reach the snapshot it is left out,
        // not failed. Empty for every other file.
        std::string leftOut;
    };

    static std::unique_ptr<SyncUploadSessionImpl> create(Project* project, const std::string& name,
                                                         const std::string& description);
    // `create` is the way to make one.
    SyncUploadSessionImpl(Project* project, std::string name, std::string description);
    ~SyncUploadSessionImpl();

    bool start();
    // One step; true once the session has ended (failed or finished).
    bool update();

    int32_t state() const { return state_; }
    int32_t pendingCount() const { return pending; }
    int32_t doneCount() const { return done; }
    int32_t entryCount() const { return int32_t(entries.size()); }
    // Completed entries that were to travel and did not end with a successful status.
    int32_t failedCount() const;
    const std::vector<Entry>& entryList() const { return entries; }
    // The files that could not travel and are not in the snapshot, each once, in entry order: an asset's as the
    // asset holds it, a listed path as listed.
    std::vector<std::string> leftOutFiles() const;

private:
    struct Results;

    void processProjectSubmit();
    void uploadAssetInQueueAt(int32_t index);
    void takeResults();
    void buildEntries();

    Project* project = nullptr;
    int32_t state_ = Idle;
    std::string name;
    std::string description;
    int32_t step = 0;
    bool submitted = false;
    bool finished = false;
    int32_t pending = 0;
    int32_t done = 0;
    std::vector<Entry> entries;
    std::shared_ptr<SyncFolder> folder;
    std::shared_ptr<Results> results;
};

} // namespace Tulm::Studio::IntegrationUI
