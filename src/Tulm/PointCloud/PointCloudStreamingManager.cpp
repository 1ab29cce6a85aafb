/*
 * Queues source paths and converts them on one background thread, which runs a single step of one
 * entry and then turns to the next, so a large file does not hold up the others. The entry map
 * serves lookups by path, while the queue and the discard list hand work to the thread; each side
 * has its own mutex. An entry's state decides which pass its next step runs, and DONE or FAILED
 * takes it off the queue. A request only queues: execute() must follow it in case no thread is
 * running, whereas release() calls execute() itself. Query methods hold a shared pointer to the
 * entry, so it outlives its removal from the map.
 */
#include "Tulm/PointCloud/PointCloudStreamingManager.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/JobPool.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/StreamingDirectory.h"
#include "Tulm/PointCloud/detail/PointCloudStreamingEntry.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace Tulm {

namespace {

std::string stemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// The result is a format string that fail() fills at run time with the file's stem, so each text
// needs exactly one placeholder for it.
const char* messageOf(uint8_t code) {
    switch (code) {
    case PointCloudStreamingManager::UNSUPPORTED_FORMAT: return "[Streaming][{}] Unsupported file format.";
    case PointCloudStreamingManager::INVALID_HEADER: return "[Streaming][{}] The header file is invalid.";
    case PointCloudStreamingManager::PCD_FAILED: return "[Streaming][{}] Failed to call PCD file.";
    case PointCloudStreamingManager::PLY_FAILED: return "[Streaming][{}] Failed to call PLY file.";
    case PointCloudStreamingManager::NO_READERS: return "[Streaming][{}] Failed to set functions.";
    case PointCloudStreamingManager::UNREADABLE_DATA: return "[Streaming][{}] The point data could not be read.";
    case PointCloudStreamingManager::NO_POINTS: return "[Streaming][{}] The file holds no points.";
    case PointCloudStreamingManager::NO_OUTPUT: return "[Streaming][{}] The chunk folder could not be made.";
    default: return "[Streaming][{}] The conversion failed.";
    }
}

} // namespace

PointCloudStreamingManager& PointCloudStreamingManager::instance() {
    static PointCloudStreamingManager manager;
    return manager;
}

PointCloudStreamingManager::PointCloudStreamingManager() = default;

PointCloudStreamingManager::~PointCloudStreamingManager() {
    {
        // The flag is set under the mutex the thread waits with; otherwise it could change between
        // the thread's check and its sleep, and the wake-up would be lost.
        std::lock_guard<std::mutex> lock(queueMutex);
        stopRequested = true;
        for (const Entry& entry : queue) {
            // An entry stays in the queue while it is being stepped, so this also reaches the
            // running one, whose passes check the flag and cut their work short.
            entry->released = true;
        }
    }
    queueCondition.notify_all();
    {
        std::lock_guard<std::mutex> lock(workerMutex);
        if (worker.joinable()) {
            // The join comes before the pool is destroyed, because a step still under way uses the
            // pool.
            worker.join();
        }
        pool.reset();
    }
    // At exit nothing of this process is read any more: its folder goes with the dead processes' ones, in the
    // roots the conversions used (none is made for this).
    for (const std::string& root : usedRoots()) {
        PointCloudFileFormat::sweepStreamingRoot(root, true);
    }
}

PointCloudStreamingManager::Entry PointCloudStreamingManager::find(const std::string& path) const {
    std::lock_guard<std::mutex> lock(entriesMutex);
    const auto it = entries.find(path);
    return it == entries.end() ? nullptr : it->second;
}

bool PointCloudStreamingManager::request(const std::string& path) {
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(entriesMutex);
        const auto it = entries.find(path);
        if (it != entries.end()) {
            ++it->second->referenceCount;
            return false;
        }
        entry = std::make_shared<Internal>();
        entry->path = path;
        entry->stem = stemOf(path);
        // The batch size is fixed here, so a later setBatchPoints does not alter a conversion
        // already requested. It must not be zero: getBoundingBox divides by it.
        entry->batchPoints = std::max<uint64_t>(1, batchPoints.load());
        entry->referenceCount = 1;
        entry->ownerProcess = int32_t(::getpid());
        entries.emplace(path, entry);
        // Raised before the entry is queued. Between the two steps the queue may be empty, and
        // this count is what keeps the thread from leaving then.
        ++liveEntries;
    }
    entry->state = QUEUED;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(entry);
    }
    queueCondition.notify_all();
    return true;
}

void PointCloudStreamingManager::release(const std::string& path) {
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(entriesMutex);
        const auto it = entries.find(path);
        if (it == entries.end()) {
            return;
        }
        if (it->second->referenceCount >= 2) {
            --it->second->referenceCount;
            return;
        }
        entry = it->second;
        // From here on lookups no longer find the entry; the local pointer carries it to the
        // discard list.
        entries.erase(it);
        --liveEntries;
    }
    // Only this source's directory is forgotten: the other conversions keep theirs, and a new request for the
    // path gets a fresh one while this one is being taken down.
    PointCloudFileFormat::forgetStreamingDirectory(path);
    // The passes poll this flag, so a long step ends early instead of finishing its batch before
    // the discard is taken up.
    entry->released = true;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        discards.push_back(entry);
    }
    queueCondition.notify_all();
    // The conversion thread takes it down (removing thousands of chunk files has no place on the main thread).
    execute();
}

// Safe to call repeatedly. A thread that has decided to leave will not look at the queue again, so
// it counts as gone even while it is still sweeping, and a new one replaces it.
void PointCloudStreamingManager::execute() {
    std::lock_guard<std::mutex> lock(workerMutex);
    if (worker.joinable()) {
        bool leaving = false;
        {
            std::lock_guard<std::mutex> queueLock(queueMutex);
            leaving = exiting;
        }
        if (!leaving && !finished) {
            return; // the running thread takes up what is queued
        }
        // Assigning to a std::thread that is still joinable terminates the program, so the old
        // thread is joined first. Holding workerMutex meanwhile cannot deadlock, as workerLoop
        // does not take it.
        worker.join();
    }
    // Both flags are reset before the new thread starts, since afterwards they would overwrite
    // what that thread sets.
    finished = false;
    {
        std::lock_guard<std::mutex> queueLock(queueMutex);
        exiting = false;
    }
    if (!pool) {
        pool = std::make_unique<JobPool>();
    }
    worker = std::thread([this] { workerLoop(); });
}

void PointCloudStreamingManager::noteRoot(const std::string& outputDirectory) {
    const std::string root = PointCloudFileFormat::streamingRootOf(outputDirectory);
    // The conversion thread adds roots while another thread may be reading them, hence a lock of
    // its own and a copy in usedRoots.
    std::lock_guard<std::mutex> lock(rootsMutex);
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) {
        roots.push_back(root);
    }
}

std::vector<std::string> PointCloudStreamingManager::usedRoots() {
    std::lock_guard<std::mutex> lock(rootsMutex);
    return roots;
}

bool PointCloudStreamingManager::running() const {
    std::lock_guard<std::mutex> lock(workerMutex);
    // Stays true while a leaving thread sweeps the roots, because finished is set after that.
    return worker.joinable() && !finished;
}

void PointCloudStreamingManager::setBatchPoints(uint64_t points) {
    batchPoints = std::max<uint64_t>(1, points);
}

// Takes turns through the queue with position as the index of the next entry. Discards come first,
// and the loop leaves only in a round that had none, so even a stop request waits until the queued
// removals are done.
void PointCloudStreamingManager::workerLoop() {
    size_t position = 0;
    for (;;) {
        Entry current;
        std::vector<Entry> toDiscard;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            // Failed and finished conversions leave the queue, so the thread sleeps while nothing is left to do.
            queueCondition.wait(lock, [this] {
                return stopRequested || !queue.empty() || !discards.empty() || liveEntries == 0;
            });
            toDiscard.swap(discards);
            for (const Entry& gone : toDiscard) {
                const auto at = std::find(queue.begin(), queue.end(), gone);
                if (at != queue.end()) {
                    const size_t index = size_t(at - queue.begin());
                    queue.erase(at);
                    // Removing an entry ahead of position shifts the rest down by one: with
                    // position 2 and entry 0 erased, the next entry now sits at 1.
                    if (index < position) {
                        --position;
                    }
                }
            }
            if (toDiscard.empty()) {
                if (stopRequested || (queue.empty() && liveEntries == 0)) {
                    // Set under the same lock as the check, so execute() either sees that the
                    // thread is leaving or has its new work noticed.
                    exiting = true;
                    break;
                }
                if (!queue.empty()) {
                    if (position >= queue.size()) {
                        position = 0;
                    }
                    current = queue[position];
                }
            }
        }
        for (const Entry& gone : toDiscard) {
            // Done without the queue lock, so removing many files does not block request() or
            // release().
            discard(*gone);
        }
        if (!current) {
            continue;
        }
        step(*current);
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            // Looked up again because the lock was not held during the step, and a push to a deque
            // invalidates iterators.
            const auto at = std::find(queue.begin(), queue.end(), current);
            if (at != queue.end()) {
                const uint8_t s = current->state;
                if (s == DONE || s == FAILED) {
                    // The position stays as it is, since the following entry has moved into this
                    // slot.
                    queue.erase(at);
                } else {
                    position = size_t(at - queue.begin()) + 1;
                }
            }
            if (position >= queue.size()) {
                position = 0;
            }
        }
    }
    // Nothing left to convert: what processes that no longer run left behind goes (never another running
    // process's folder, and nothing that is not one of ours).
    for (const std::string& root : usedRoots()) {
        PointCloudFileFormat::sweepStreamingRoot(root, false);
    }
    finished = true;
}

void PointCloudStreamingManager::step(Internal& entry) {
    if (entry.released) {
        return;
    }
    switch (entry.state.load()) {
    case QUEUED:
        readHeader(entry);
        // readHeader leaves the state at QUEUED when it succeeds and FAILED otherwise, so a bad
        // header skips the box. In the same way, only a finished box moves on to the first batch.
        if (entry.state == QUEUED) {
            getBoundingBox(entry);
        }
        if (entry.state == BUILDING) {
            createChunks(entry);
        }
        break;
    case BUILDING:
        createChunks(entry);
        break;
    case BATCH_WRITTEN:
    case LAST_BATCH_WRITTEN:
        commitChunks(entry);
        break;
    default:
        break;
    }
}

void PointCloudStreamingManager::fail(Internal& entry, uint8_t code) {
    // Said when it happens (and before the state shows it), not only when the conversion is taken down.
    Logger::fatal(fmt::runtime(messageOf(code)), entry.stem);
    // The code is stored before the state, so a caller that sees FAILED also finds the reason.
    entry.errorCode = code;
    entry.state = FAILED;
}

// Runs on the conversion thread between steps, so no pass is writing into the folder while it is
// removed.
void PointCloudStreamingManager::discard(Internal& entry) {
    Logger::info("[Streaming][{}] Be requested to stop", entry.stem);
    // Empty when the conversion ended before its first batch made a folder.
    if (!entry.outputDirectory.empty()) {
        PointCloudFileFormat::removeStreamingOutput(entry.outputDirectory);
    }
    // A snapshot may still share this entry. Clearing under the lock makes its later copyRecords
    // calls find no cell rather than records of removed files.
    std::lock_guard<std::mutex> lock(entry.chunkMutex);
    entry.cells.clear();
    entry.newestSnapshot.clear();
    entry.batchCells.clear();
    entry.batchRecords.clear();
}

bool PointCloudStreamingManager::getGridInfo(const std::string& path, PointCloudBounds& out) const {
    const Entry entry = find(path);
    if (!entry) {
        return false;
    }
    // The grid is complete once the state says so (a failure at the header leaves it zero), and never written
    // again.
    const uint8_t s = entry->state.load(std::memory_order_acquire);
    // The states grow with progress, so this turns away CREATED (1) and QUEUED (2), while FAILED
    // (64) passes. The acquire load pairs with the release store in getBoundingBox, which makes
    // the grid visible here.
    if (s < BUILDING) {
        return false;
    }
    out = entry->gridLayout;
    out.colored = s != FAILED && entry->information.hasColor();
    return true;
}

PointCloudStreamingManager::Progress PointCloudStreamingManager::getProgress(const std::string& path) const {
    const Entry entry = find(path);
    Progress progress;
    if (!entry) {
        return progress;
    }
    const uint64_t end = entry->dataEnd;
    // The cursor is a byte position that starts at the beginning of the point data, not at zero:
    // data from byte 200 to 1800 shows about 0.11 before any batch is written.
    progress.ratio = end ? float(entry->cursor.load()) / float(end) : 0.0f;
    progress.points = entry->pointCount.load();
    // A float holds whole numbers exactly only up to 16777216, so larger counts may be rounded
    // here; points keeps the exact value.
    progress.total = float(progress.points);
    return progress;
}

uint8_t PointCloudStreamingManager::state(const std::string& path) const {
    const Entry entry = find(path);
    // Zero is no State value, so it cannot be confused with a conversion that has just been
    // created.
    return entry ? entry->state.load() : 0;
}

uint8_t PointCloudStreamingManager::errorCode(const std::string& path) const {
    const Entry entry = find(path);
    // Zero is also NO_ERROR, so this alone does not tell a missing conversion from one that has
    // not failed.
    return entry ? entry->errorCode.load() : 0;
}

const char* PointCloudStreamingManager::failure(const std::string& path) const {
    const Entry entry = find(path);
    if (!entry || entry->state.load() != FAILED) {
        return nullptr;
    }
    switch (entry->errorCode.load()) {
    case UNSUPPORTED_FORMAT: return PointCloudFailure::NOT_A_CLOUD;
    case INVALID_HEADER:
    case PCD_FAILED:
    // The three header errors share their wording, except when the header check found the data too
    // short.
    case PLY_FAILED: return entry->dataShort ? PointCloudFailure::DATA_SHORT : PointCloudFailure::HEADER;
    case NO_READERS: return PointCloudFailure::LAYOUT;
    case NO_POINTS: return PointCloudFailure::NO_POINTS;
    case NO_OUTPUT: return PointCloudFailure::NO_FOLDER;
    default: return PointCloudFailure::UNREADABLE;
    }
}

uint64_t PointCloudStreamingManager::snapshotCount(const std::string& path) const {
    const Entry entry = find(path);
    if (!entry) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(entry->chunkMutex);
    // Grows by one with each commit, even one that published no new file, so a change means a
    // commit happened and not that a count grew.
    return entry->snapshots;
}

} // namespace Tulm
