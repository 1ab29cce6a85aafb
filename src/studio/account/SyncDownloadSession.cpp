/*
 * Brings a local folder in line with a server snapshot, driven by repeated calls of `update`.
 * `setProject` or `setFolder` arms a run; `update` then requests the snapshot's file list,
 * prepares the folder, and fetches the files one after another. Request callbacks do not touch the
 * session: they put their answers into the shared `Results`, which `takeResults` empties at the
 * start of the next `update`. A fetched file is written beside its destination and takes the old
 * one's place after its size and checksum have been compared.
 */
#include "studio/account/detail/SyncDownloadSessionImpl.h"

#include "studio/account/LocalDownloadList.h"
#include "studio/account/detail/SyncFolder.h"
#include "studio/account/detail/SyncTransport.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"

#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/RelativePath.h"
#include "Tulm/Net/HttpCancel.h"
#include "Tulm/Net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The snapshot's file list, read on the pool's thread.
struct SnapshotAnswer {
    // Tells a valid but empty list, which finishes the run at once, from an answer that could not
    // be read, which fails it.
    bool read = false;
    std::vector<SyncDownloadSessionImpl::AssetRecord> records;
};

// A snapshot's list of files is long for a large project, but never this long.
constexpr size_t kMaxSnapshotAnswerBytes = size_t(32) << 20;

// The outcome of one file request, carried from its callback to `takeResults`. `index` is the
// place in `entries`, and `written` is true when both the transfer and the closing of the file
// went well.
struct Downloaded {
    int32_t index = 0;
    int32_t status = SyncDownloadSessionImpl::NoStatus;
    std::shared_ptr<AsideDownload> file;
    bool written = false;
};

bool success(long status) {
    return status >= 200 && status <= 299;
}

// The member's value when it is an unsigned number of at most `max`.
bool unsignedMember(const nlohmann::json& object, const char* key, uint64_t max, uint64_t& out) {
    const auto it = object.find(key);
    // The JSON parser stores whole numbers without a sign as unsigned, so -1 and 1.5 fail the type
    // test before the value is read and compared with `max`.
    if (it == object.end() || !it->is_number_unsigned() || it->get<uint64_t>() > max) {
        return false;
    }
    out = it->get<uint64_t>();
    return true;
}

bool stringMember(const nlohmann::json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

bool isProjectFile(const std::string& path) {
    const size_t slash = path.rfind('/');
    // Only the last component counts: "a.vlproj/readme" has the leaf "readme", without a dot, and
    // is no project file. The comparison is case-sensitive.
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = leaf.rfind('.');
    return dot != std::string::npos && leaf.substr(dot) == ".vlproj";
}

// The answer's file list; unread when the answer is too deep, not JSON or not of the list's shape.
SnapshotAnswer readSnapshot(const Net::HttpResponse& response) {
    SnapshotAnswer out;
    if (!response.succeeded() || !jsonNestingWithin(response.body)) {
        return out;
    }
    const nlohmann::json answer = nlohmann::json::parse(response.body, nullptr, false);
    const auto list = answer.is_object() ? answer.find("asset_snapshot_entities") : answer.end();
    if (!answer.is_object() || list == answer.end() || !list->is_array()) {
        return out;
    }
    for (const nlohmann::json& entity : *list) {
        SyncDownloadSessionImpl::AssetRecord record;
        uint64_t checksum = 0;
        const auto file = entity.is_object() ? entity.find("asset_entity") : entity.end();
        if (!entity.is_object() || !stringMember(entity, "path", record.path) ||
            !stringMember(entity, "asset", record.asset) || file == entity.end() || !file->is_object() ||
            !unsignedMember(*file, "checksum", UINT32_MAX, checksum) ||
            !unsignedMember(*file, "size", UINT64_MAX, record.size)) {
            // One bad entry drops the whole list. `prepareTarget` removes listed files that the
            // snapshot does not name, so a shortened list would cost files that are still wanted.
            return {};
        }
        // Nothing is cut off, because the value was held to UINT32_MAX above.
        record.checksum = uint32_t(checksum);
        out.records.push_back(std::move(record));
    }
    out.read = true;
    return out;
}

} // namespace

// Owned jointly by the session and its requests' callbacks, so an answer that comes after a reset
// or after the session's end still has a place to land.
struct SyncDownloadSessionImpl::Results {
    HandOver<SnapshotAnswer> snapshot;
    HandOver<Downloaded> files;
};

size_t SyncDownloadSessionImpl::AssetRecordHash::operator()(const AssetRecord& record) const {
    // `asset` is left out on purpose: `prepareTarget` looks records up with an empty asset id, and
    // counting it here would make those lookups miss. Equality has to ignore it as well.
    return std::hash<std::string>()(record.path) ^ (std::hash<uint64_t>()(record.size) * 31) ^ record.checksum;
}

SyncDownloadSessionImpl::SyncDownloadSessionImpl(std::string snapshot)
    : snapshot(std::move(snapshot)), cancelSwitch(std::make_shared<Net::HttpCancel>()) {}

SyncDownloadSessionImpl::~SyncDownloadSessionImpl() {
    // Nothing is left writing into the folder for a session that is gone.
    cancelSwitch->cancel();
}

std::unique_ptr<SyncDownloadSessionImpl> SyncDownloadSessionImpl::create(const std::string& snapshot) {
    return std::make_unique<SyncDownloadSessionImpl>(snapshot);
}

// Clears what belongs to one run. `state_`, `project`, `folder` and `listPath` are left to the two
// setters, which assign them right after.
void SyncDownloadSessionImpl::reset() {
    step = 0;
    records.clear();
    recordSet.clear();
    received = finished = false;
    pending = done = refused = 0;
    entries.clear();
    target.reset();
    projectFile.clear();
    // Whatever an earlier run still has in flight answers into the old hand-over and is dropped.
    results = std::make_shared<Results>();
    // A fresh switch, since `cancel` may already have tripped the old one and a new run must not
    // start out cancelled.
    cancelSwitch = std::make_shared<Net::HttpCancel>();
}

bool SyncDownloadSessionImpl::setProject(Project* replaced) {
    // A failed session may be armed again; a running or finished one refuses, and its data stays
    // as it was.
    if ((state_ != Idle && state_ != Failed) || !replaced || replaced->filePath.empty()) {
        return false;
    }
    reset();
    project = replaced;
    folder = FileSystem::parentPathString(FileSystem::toPath(replaced->filePath));
    // The local list lets `prepareTarget` skip current files and remove stale ones. `setFolder`
    // has none, so there every file is fetched and no listed file is removed.
    listPath = LocalDownloadList::pathOf(replaced->filePath);
    state_ = Running;
    return true;
}

bool SyncDownloadSessionImpl::setFolder(const std::string& path) {
    if ((state_ != Idle && state_ != Failed) || !FileSystem::isDirectory(FileSystem::toPath(path))) {
        return false;
    }
    reset();
    project = nullptr;
    folder = path;
    listPath.clear();
    state_ = Running;
    return true;
}

int32_t SyncDownloadSessionImpl::failedCount() const {
    // Refused records never become entries, so they are counted apart and added here.
    int32_t failed = refused;
    for (const Entry& entry : entries) {
        failed += entry.failed;
    }
    return failed;
}

void SyncDownloadSessionImpl::processProjectSubmit() {
    // The id goes into an authenticated URL: one that could name another path is not sent.
    if (!isPlainId(snapshot)) {
        Logger::warn("SyncDownloadSessionImpl::update() -> snapshot id refused : {}", snapshot);
        // An empty answer has `read` false, so the next `update` takes it and fails the run along
        // the same path as a bad response.
        results->snapshot.put({});
        return;
    }
    Net::HttpRequest r =
        SyncServer::current().request(Net::HttpMethod::Get, "/api/v1/app/snapshot/" + snapshot + "?assets=true");
    r.maxResponseBytes = kMaxSnapshotAnswerBytes;
    r.cancel = cancelSwitch;
    // Read where it arrives: the main thread takes the records only.
    SyncClient().sendAsync(std::move(r), [results = results](Net::HttpResponse response) {
        // The callback holds the hand-over and not `this`, because the session may have been reset
        // or destroyed by the time the answer comes.
        results->snapshot.put(readSnapshot(response));
    });
}

void SyncDownloadSessionImpl::takeSnapshot(std::vector<AssetRecord>& read) {
    for (AssetRecord& record : read) {
        // The path will be joined to the folder and the id to a URL, so both are tested before
        // either is used. A refused record is counted and skipped; the run goes on.
        if (!isContainedRelativePath(record.path) || !isPlainId(record.asset)) {
            Logger::warn(
                "SyncDownloadSessionImpl::update() -> file refused, path outside the folder or unusable id : {}",
                record.path);
            ++refused;
            continue;
        }
        // When the snapshot holds several project files, the first accepted one in list order is
        // taken.
        if (projectFile.empty() && isProjectFile(record.path)) {
            projectFile = folder + "/" + record.path;
        }
        // `insert` copies the record, so it can still be moved into `records` afterwards. A
        // repeated record is dropped and fetched once.
        if (recordSet.insert(record).second) {
            records.push_back(std::move(record));
        }
    }
    // Set for an empty list too; `update` waits on this flag, not on the number of records.
    received = true;
}

void SyncDownloadSessionImpl::takeResults() {
    // Null until the first setter has called `reset`, as `update` may be called on an idle
    // session.
    if (!results) {
        return;
    }
    for (SnapshotAnswer& answer : results->snapshot.take()) {
        if (!answer.read) {
            state_ = Failed;
            return;
        }
        takeSnapshot(answer.records);
    }
    for (const Downloaded& result : results->files.take()) {
        if (result.index < 0 || size_t(result.index) >= entries.size()) {
            continue;
        }
        Entry& entry = entries[size_t(result.index)];
        entry.status = result.status;
        // Only a whole, checked file takes the place of the old one.
        const bool whole = success(result.status) && result.written && result.file &&
                           result.file->size() == entry.size && result.file->checksum() == entry.checksum;
        // `commit` runs only for a whole file. With 1000 bytes expected and 990 received, `whole`
        // is false, the part file is discarded and the old file stays in place.
        entry.failed = !whole || !result.file->commit();
        if (entry.failed) {
            if (result.file) {
                result.file->discard();
            }
            Logger::warn("SyncDownloadSessionImpl::update() -> file not replaced, status_code : {}, path : {}",
                         result.status, entry.path);
        }
    }
}

bool SyncDownloadSessionImpl::prepareTarget() {
    target = SyncFolder::open(folder);
    if (!target) {
        Logger::warn("SyncDownloadSessionImpl::update() -> folder cannot be opened : {}", folder);
        return false;
    }
    std::vector<LocalDownloadList::Item> items;
    // Without a readable list nothing counts as current or stale: all records are fetched and no
    // listed file is removed.
    if (!listPath.empty() && LocalDownloadList::read(listPath, items) == LocalDownloadList::Read) {
        // What the list shows equal in path, CRC-32 and size is current: it stays and is not fetched.
        std::unordered_set<std::string> kept;
        for (const LocalDownloadList::Item& item : items) {
            // Say the snapshot has a, and b with a new checksum, while the list has a, the old b,
            // and c. Then a is erased from the set and kept, b matches nothing and stays to be
            // fetched, and c is removed further down.
            if (recordSet.erase({"", item.path, item.checksum, item.size})) {
                kept.insert(item.path);
            }
        }
        // `recordSet` now holds just what must be fetched; filtering `records` by it keeps the
        // snapshot's order, which becomes the download order.
        std::erase_if(records, [this](const AssetRecord& record) { return !recordSet.count(record); });
        // A changed file stays until its replacement has arrived and been checked.
        for (const AssetRecord& record : records) {
            kept.insert(record.path);
        }
        for (const LocalDownloadList::Item& item : items) {
            if (kept.count(item.path)) {
                continue;
            }
            if (!isContainedRelativePath(item.path)) {
                Logger::warn("SyncDownloadSessionImpl::update() -> listed path outside the folder not removed : {}",
                             item.path);
            } else if (!target->remove(item.path)) {
                Logger::warn("SyncDownloadSessionImpl::update() -> stale file not removed : {}", item.path);
            }
        }
    }
    std::unordered_set<std::string> parents;
    for (const AssetRecord& record : records) {
        const std::string parent = FileSystem::parentPathString(FileSystem::toPath(record.path));
        // Each folder is swept once, and before the first download of this run: `removeStale` goes
        // by name and would also take a part file still being written.
        if (parents.insert(parent).second) {
            // Creates missing folders as well. A failure is passed over here, because
            // `downloadAssetInQueueAt` opens the same parent again and marks the entry failed.
            const int fd = target->openParent(record.path, true);
            if (fd >= 0) {
                // What a download killed before its end left beside its files goes now.
                AsideDownload::removeStale(fd);
                ::close(fd);
            }
        }
    }
    entries.clear();
    for (const AssetRecord& record : records) {
        Entry entry;
        // Equal to the entry's place in the vector, which is how an answer finds its way back to
        // it.
        entry.index = int32_t(entries.size());
        entry.snapshot = snapshot;
        entry.asset = record.asset;
        entry.path = record.path;
        entry.checksum = record.checksum;
        entry.size = record.size;
        entries.push_back(std::move(entry));
    }
    return true;
}

void SyncDownloadSessionImpl::downloadAssetInQueueAt(int32_t index) {
    Entry& entry = entries[size_t(index)];
    auto file = std::make_shared<AsideDownload>();
    const int parent = target->openParent(entry.path, true);
    // `create` duplicates the folder's descriptor, so the one opened here can be closed whether or
    // not it succeeded.
    const bool created = parent >= 0 && file->create(parent, SyncFolder::leaf(entry.path));
    if (parent >= 0) {
        ::close(parent);
    }
    if (!created) {
        Logger::warn("SyncDownloadSessionImpl::update() -> file cannot be written below the folder : {}", entry.path);
        // NoStatus counts as completed in `update`, so a file that cannot be created does not hold
        // up the ones after it.
        entry.status = NoStatus;
        entry.failed = true;
        return;
    }
    // Marks the entry as in flight before the request leaves, which keeps `update` from starting
    // another one.
    entry.status = 0;
    Net::HttpRequest r = SyncServer::current().transfer(Net::HttpMethod::Get, "/files/asset/" + entry.asset);
    r.maxResponseBytes = 64 * 1024; // an error page
    r.cancel = cancelSwitch;
    // The size is captured by value, since `entries` may be gone while data still arrives. With
    // 100 bytes expected and 90 written, a block of 20 is turned down before it is written.
    r.bodySink = [file, expected = entry.size](const char* data, size_t length) {
        // More than the snapshot says the file holds is not the file.
        return file->size() + length <= expected && file->write(data, length);
    };
    SyncClient().sendAsync(std::move(r), [results = results, file, index](Net::HttpResponse response) {
        // Closes the file before the result is handed over. The comparison and the rename wait for
        // `takeResults`.
        const bool written = file->finish();
        results->files.put({index, response.transferred() ? int32_t(response.status) : NoStatus, file,
                            written && response.transferred()});
    });
}

void SyncDownloadSessionImpl::cancel() {
    // Trips the switch in any state, but only a running session turns to Failed; an idle or
    // finished one keeps its state.
    cancelSwitch->cancel();
    if (state_ == Running) {
        state_ = Failed;
    }
}

// Returns true once the run has ended, whether finished or failed, and false while it is under way
// or was never armed. It does not wait for the network, so the caller has to keep calling it.
bool SyncDownloadSessionImpl::update() {
    takeResults();
    if (state_ == Failed || state_ == Finished) {
        return true;
    }
    if (state_ != Running) {
        return false;
    }
    if (step == 0) {
        step = 1;
        processProjectSubmit();
    }
    if (!received) {
        return false;
    }
    if (step == 1) {
        // Advanced before the call, so the folder is prepared once per run.
        step = 2;
        if (!prepareTarget()) {
            state_ = Failed;
            return true;
        }
    }
    // `status` doubles as the entry's stage: -1 is not begun, 0 in flight, above 0 the HTTP status
    // received, and NoStatus an end without one.
    const auto completed = [](const Entry& e) { return e.status > 0 || e.status == NoStatus; };
    pending = done = 0;
    for (const Entry& entry : entries) {
        pending += entry.status == 0;
        done += completed(entry);
    }
    if (pending == 0 && done < int32_t(entries.size())) {
        // Strictly one at a time, in entry order.
        for (Entry& entry : entries) {
            if (entry.status == -1) {
                downloadAssetInQueueAt(entry.index);
                break;
            }
        }
        // Counted again because the entry just started is now in flight or, if its file could not
        // be created, already completed. If that was the last one, the run finishes in this same
        // call.
        pending = done = 0;
        for (const Entry& entry : entries) {
            pending += entry.status == 0;
            done += completed(entry);
        }
    }
    // Holds for zero entries too. Finished means that each entry was tried, not that each
    // succeeded: `failedCount` tells.
    if (done == int32_t(entries.size())) {
        finished = true;
        state_ = Finished;
        return true;
    }
    return false;
}

} // namespace Tulm::Studio::IntegrationUI
