#include "Tulm/PointCloud/PointCloudImplStreamingGrid.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"
#include "Tulm/PointCloud/SteadyClock.h"
#include "Tulm/PointCloud/detail/PointBuffers.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tulm {

using namespace filament::math;

namespace {

constexpr size_t NEWEST = 32;

// Up to `count` records from the start of the file into `out`, fewer when it is shorter: how many, or -1 when it
// does not open.
int64_t readInto(const std::string& file, uint64_t count, TPoint<float>* out) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    const size_t wanted = size_t(count) * sizeof(TPoint<float>);
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, bytes + got, wanted - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    ::close(fd);
    return int64_t(got / sizeof(TPoint<float>));
}

// Up to `count` records from the start of the file, appended to `out`; false when it does not open.
bool readRecords(const std::string& file, uint64_t count, std::vector<TPoint<float>>& out) {
    const size_t start = out.size();
    out.resize(start + size_t(count));
    const int64_t got = readInto(file, count, out.data() + start);
    out.resize(start + size_t(std::max<int64_t>(got, 0)));
    return got >= 0;
}

} // namespace

// The buffer of the whole cloud that the clones draw, and how far it is filled.
struct PointCloudImplStreamingGrid::Whole {
    std::shared_ptr<PointBuffers::Storage> storage;
    // The conversion's folder the files were read from: a conversion made anew starts the buffer again.
    std::string directory;
    // Per cell, the files read into the buffer.
    tsl::robin_map<uint32_t, uint32_t> read;
    // The box of each cell read from, for the cell boxes.
    std::vector<std::pair<double3, double3>> boxes;
    uint64_t uploaded = 0;
    uint64_t revision = 0;
    std::vector<TPoint<float>> newest;

    void restart(std::shared_ptr<PointBuffers::Storage> made) {
        storage = std::move(made);
        read.clear();
        boxes.clear();
        uploaded = 0;
        newest.clear();
        ++revision;
    }
};

PointCloudImplStreamingGrid::PointCloudImplStreamingGrid(PointCloud* node)
    : PointCloudImpl(node), buffers(std::make_unique<PointBuffers>(node->getContext()->getEngine(), node)),
      whole(std::make_shared<Whole>()), cells(16), clock(PointCloudFileFormat::nowMilliseconds) {
    cells.max_load_factor(0.5f);
}

PointCloudImplStreamingGrid::~PointCloudImplStreamingGrid() {
    buffers->release();
    if (requested) {
        // The conversion goes with its last user; the other sources keep theirs.
        PointCloudStreamingManager::instance().release(path);
    }
}

void PointCloudImplStreamingGrid::setClock(std::function<int64_t()> now) {
    clock = now ? std::move(now) : std::function<int64_t()>(PointCloudFileFormat::nowMilliseconds);
}

bool PointCloudImplStreamingGrid::load(const char* source) {
    *bounds = PointCloudBounds{};
    buffers->release();
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    if (requested) {
        manager.release(path);
    }
    path = source ? source : "";
    requested = false;
    // A new source: the clones of the old one keep their buffer.
    whole = std::make_shared<Whole>();
    drawingWhole = false;
    cells.clear();
    queue.clear();
    uploaded = 0;
    held = 0;
    thinned = false;
    started = false;
    cleared = false;
    // What the header tells is known at once: a file the conversion would refuse is not loaded, and none starts.
    failureText = refusal(path);
    if (failureText) {
        return false;
    }
    requested = true;
    if (manager.request(path)) {
        manager.execute();
    }
    return true;
}

const char* PointCloudImplStreamingGrid::refusal(const std::string& source) {
    PointCloudFileFormat::Header::Information info{};
    PointCloudFileFormat::InformationCheck check;
    // The records after a PLY's vertices are read by the conversion, off this thread.
    check.readLaterRecords = false;
    const int result = PointCloudFileFormat::readInformation(source.c_str(), info, &check);
    if (result == PointCloudFileFormat::READ_UNSUPPORTED_EXTENSION) {
        return PointCloudFailure::NOT_A_CLOUD;
    }
    if (result != PointCloudFileFormat::READ_OK) {
        return check.dataShort ? PointCloudFailure::DATA_SHORT : PointCloudFailure::HEADER;
    }
    PointCloudFileFormat::BoxReader box;
    PointCloudFileFormat::PointReader points;
    if (info.dataFormat != PointCloudFileFormat::BINARY || !PointCloudFileFormat::chooseReaders(info, box, points)) {
        Logger::fatal("PointCloudImplStreamingGrid::load() -> no reader takes the records of the file : {}", source);
        return PointCloudFailure::LAYOUT;
    }
    if (info.pointCount == 0) {
        Logger::fatal("PointCloudImplStreamingGrid::load() -> the file holds no points : {}", source);
        return PointCloudFailure::NO_POINTS;
    }
    return nullptr;
}

const char* PointCloudImplStreamingGrid::failure() const {
    if (failureText || !requested) {
        return failureText;
    }
    return PointCloudStreamingManager::instance().failure(path);
}

std::unique_ptr<PointCloudImpl> PointCloudImplStreamingGrid::clone(PointCloud* other) {
    auto copy = std::make_unique<PointCloudImplStreamingGrid>(other);
    copy->path = path;
    copy->requested = requested;
    copy->failureText = failureText;
    copy->whole = whole;
    if (requested && PointCloudStreamingManager::instance().request(path)) {
        // The conversion had gone: the copy starts it again.
        PointCloudStreamingManager::instance().execute();
    }
    return copy;
}

bool PointCloudImplStreamingGrid::visibleCell(const Cell& cell, float& distance) const {
    if (cell.files.empty()) {
        return false;
    }
    // A cell is judged by the box of its first file.
    const PointCloudStreamingManager::ChunkRecord& first = cell.files.front();
    double3 centre, half;
    PointBuffers::worldBox(view.world, first.centre, first.halfExtent, centre, half);
    if (!view.frustum.intersectsBox(centre, half)) {
        return false;
    }
    const double low = std::max(centre.y - half.y, double(view.clipY.x));
    const double high = std::min(centre.y + half.y, double(view.clipY.y));
    if (low > high + 1e-4) {
        return false;
    }
    distance = float(dot(view.forward, centre - view.eye));
    return true;
}

void PointCloudImplStreamingGrid::queueCell(uint32_t key, Cell& cell) {
    if (!cell.queued && cell.next < cell.files.size()) {
        queue.push_back(key);
        cell.queued = true;
    }
}

void PointCloudImplStreamingGrid::sortQueue() {
    std::sort(queue.begin(), queue.end(),
              [this](uint32_t a, uint32_t b) { return cells.at(a).distance < cells.at(b).distance; });
}

uint64_t PointCloudImplStreamingGrid::pointsToRead(const PointCloudStreamingManager::ChunkRecord& file) const {
    return uint64_t(share * float(file.pointCount) * progress);
}

bool PointCloudImplStreamingGrid::refocus() {
    uint64_t total = 0;
    uint64_t wanted = 0;
    bool readOutOfView = false;
    std::vector<uint32_t> visible;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        Cell& cell = it.value();
        float distance = 0.0f;
        if (!visibleCell(cell, distance)) {
            readOutOfView = readOutOfView || cell.next > 0;
            continue;
        }
        cell.distance = distance;
        for (size_t i = 0; i < cell.files.size(); ++i) {
            total += cell.files[i].pointCount;
            if (i >= cell.next) {
                wanted += pointsToRead(cell.files[i]);
            }
        }
        if (cell.next < cell.files.size()) {
            visible.push_back(it->first);
        }
    }
    // Reading again gives the cells in view more only when they would be read thinner than the buffer's points
    // (more of them are in view), or when their unread files do not fit beside the points of cells now out of view.
    const uint64_t budget = visibility->pointBudget;
    if (visibility->scaleToBudget && total > budget && float(budget) / float(total) < share * 0.999f) {
        return false;
    }
    if (readOutOfView && wanted > 0 && uploaded + wanted >= budget) {
        return false;
    }
    for (const uint32_t key : queue) {
        cells.at(key).queued = false;
    }
    queue.clear();
    for (const uint32_t key : visible) {
        queueCell(key, cells.at(key));
    }
    sortQueue();
    return true;
}

void PointCloudImplStreamingGrid::thin(uint64_t total) {
    const uint32_t budget = visibility->pointBudget;
    if (visibility->scaleToBudget && total > budget) {
        share = float(budget) / float(total);
    }
}

void PointCloudImplStreamingGrid::readFiles() {
    reads.clear();
    frameBlock.clear();
    const uint64_t budget = visibility->pointBudget;
    const uint64_t room = budget > uploaded ? budget - uploaded : 0;
    uint64_t read = 0;
    const int64_t start = clock();
    while (!queue.empty()) {
        const uint32_t key = queue.front();
        Cell& cell = cells.at(key);
        const PointCloudStreamingManager::ChunkRecord& file = cell.files[cell.next];
        const uint64_t k = pointsToRead(file);
        if (read + k >= room) {
            break; // the file stays queued
        }
        const std::string name = directory + "/" + std::to_string(key) + "/" + std::to_string(file.fileIndex);
        queue.pop_front();
        cell.queued = false;
        ++cell.next;
        const size_t before = frameBlock.size();
        if (!readRecords(name, k, frameBlock)) {
            // Not retried: the cell's later files wait for the next restart.
            Logger::fatal("file: does not exist, {}", name);
            break;
        }
        const uint64_t got = frameBlock.size() - before;
        thinned = thinned || progress < 1.0f;
        reads.push_back({key, file.fileIndex, got});
        read += got;
        // Round robin: the cell's next file waits behind every other visible cell.
        queueCell(key, cell);
        if (clock() - start > READ_MILLISECONDS) {
            break;
        }
    }
    if (read == 0) {
        return;
    }
    // The engine frees each block once it has read it; the driver may still read one while the next is filled.
    auto* block = static_cast<TPoint<float>*>(std::malloc(size_t(read) * sizeof(TPoint<float>)));
    if (!block) {
        Logger::fatal("PointCloudImplStreamingGrid::update() -> no memory for {} points", read);
        return;
    }
    std::memcpy(block, frameBlock.data(), size_t(read) * sizeof(TPoint<float>));
    buffers->upload(block, size_t(read), uploaded);
    uploaded += read;
    ++revision;
    const size_t keep = size_t(std::min<uint64_t>(read, NEWEST));
    newest.insert(newest.end(), frameBlock.end() - long(keep), frameBlock.end());
    if (newest.size() > NEWEST) {
        newest.erase(newest.begin(), newest.end() - NEWEST);
    }
}

bool PointCloudImplStreamingGrid::drawsWhole(uint64_t points) const {
    return whole.use_count() > 1 && points > 0 && points <= visibility->pointBudget;
}

void PointCloudImplStreamingGrid::readWhole(const PointCloudStreamingManager::ChunkSnapshot& snapshot) {
    Whole& w = *whole;
    const int64_t start = clock();
    std::vector<PointCloudStreamingManager::ChunkRecord> records;
    for (const auto& [key, count] : snapshot.counts) {
        auto at = w.read.try_emplace(key, 0).first;
        if (at->second >= count) {
            continue;
        }
        records.clear();
        snapshot.copyRecords(key, at->second, count, records);
        for (const PointCloudStreamingManager::ChunkRecord& file : records) {
            const std::string name = directory + "/" + std::to_string(key) + "/" + std::to_string(file.fileIndex);
            // Not retried: the file is left out of the buffer.
            const bool first = at->second == 0;
            at.value() += 1;
            const uint64_t room = w.storage->count() - w.uploaded;
            const uint64_t k = std::min<uint64_t>(file.pointCount, room);
            const size_t bytes = size_t(std::max<uint64_t>(k, 1)) * sizeof(TPoint<float>);
            auto* block = static_cast<TPoint<float>*>(std::malloc(bytes));
            const int64_t got = block ? readInto(name, k, block) : -1;
            if (got < 0) {
                std::free(block);
                Logger::fatal("file: does not exist, {}", name);
                return;
            }
            if (first) {
                w.boxes.emplace_back(file.centre, file.halfExtent);
            }
            reads.push_back({key, file.fileIndex, uint64_t(got)});
            const size_t keep = size_t(std::min<int64_t>(got, int64_t(NEWEST)));
            w.newest.insert(w.newest.end(), block + (got - int64_t(keep)), block + got);
            if (w.newest.size() > NEWEST) {
                w.newest.erase(w.newest.begin(), w.newest.end() - NEWEST);
            }
            if (got == 0) {
                std::free(block);
            } else {
                // The engine frees the block once it has read it.
                w.storage->upload(block, size_t(got), w.uploaded);
                w.uploaded += uint64_t(got);
                ++w.revision;
            }
            if (clock() - start > READ_MILLISECONDS) {
                return;
            }
        }
    }
}

void PointCloudImplStreamingGrid::updateWhole(SceneVisitor& visitor, PointCloudStreamingManager& manager,
                                              uint64_t points) {
    Whole& w = *whole;
    manager.getGridInfo(path, *bounds);
    const PointCloudStreamingManager::ChunkSnapshot snapshot = manager.getSnapshot(path);
    if (!snapshot.directory.empty()) {
        directory = snapshot.directory;
    }
    const bool converted = !w.directory.empty() && !snapshot.directory.empty() && snapshot.directory != w.directory;
    if (!w.storage || w.storage->count() != points || converted) {
        w.restart(PointBuffers::Storage::make(node->getContext()->getEngine(), uint32_t(points)));
    }
    if (!snapshot.directory.empty()) {
        w.directory = snapshot.directory;
    }
    const bool rebuilt = buffers->adopt(w.storage);
    drawingWhole = true;
    reads.clear();
    if (w.storage && !snapshot.empty()) {
        readWhole(snapshot);
    }
    // What the accessors and the checksum tell is the shared buffer's.
    uploaded = w.uploaded;
    held = 0;
    newest = w.newest;
    revision += rebuilt ? 1 : 0;
    progress = std::clamp(manager.getProgress(path).ratio, 0.0f, 1.0f);
    buffers->updateRenderable(rebuilt, uploaded, bounds->bMin, bounds->bMax);
    if (visibility->showCellBoxes) {
        PointBuffers::CellBoxes boxes(visitor, node->getWorldTransform(), visibility->cellBoxColor);
        for (const auto& [centre, half] : w.boxes) {
            boxes.add(centre, half);
        }
    }
}

void PointCloudImplStreamingGrid::update(SceneVisitor& visitor) {
    if (!visitor.screen()) {
        return;
    }
    if (failure()) {
        // A conversion that failed shows nothing: neither the points read before it failed nor its box.
        if (!cleared) {
            cleared = true;
            buffers->release();
            *bounds = PointCloudBounds{};
            cells.clear();
            queue.clear();
            uploaded = 0;
            held = 0;
            newest.clear();
            reads.clear();
            ++revision;
        }
        return;
    }
    PointCloudStreamingManager& manager = PointCloudStreamingManager::instance();
    const uint64_t points = manager.getProgress(path).points;
    if (whole.use_count() > 1 && points == 0) {
        // Clones wait for the header, which tells whether they share one buffer: none is published before it.
        return;
    }
    if (drawsWhole(points)) {
        updateWhole(visitor, manager, points);
        return;
    }
    if (drawingWhole) {
        // Back to buffers of its own, read from the nearest cells again.
        drawingWhole = false;
        started = false;
    }
    const mat4 world = node->getWorldTransform();
    const bool rebuilt = buffers->prepare(visibility->pointBudget);
    const float2 clipY = display->clipRangeY + display->rangeOffset.y;
    const bool moved = started && (visitor.cameraChanged() || !(world == view.world) || clipY.x != view.clipY.x ||
                                   clipY.y != view.clipY.y);
    bool reset = rebuilt || !started;
    const char* why = rebuilt && started ? "new buffers" : nullptr;
    const SceneVisitor::CameraSnapshot& camera = visitor.snapshot();
    view.world = world;
    view.frustum.setMatrix(camera.matrices.projectionView);
    view.eye = camera.matrices.cameraPosition;
    view.forward = -normalize(camera.matrices.model[2].xyz);
    view.clipY = clipY;
    started = true;

    manager.getGridInfo(path, *bounds);
    const PointCloudStreamingManager::ChunkSnapshot snapshot = manager.getSnapshot(path);
    if (!snapshot.directory.empty()) {
        directory = snapshot.directory;
    }
    progress = std::clamp(manager.getProgress(path).ratio, 0.0f, 1.0f);
    // Files read while the conversion ran gave only its share of their points: once it is done, they are read
    // again whole.
    if (thinned && progress >= 1.0f) {
        thinned = false;
        why = reset ? why : "the conversion is done";
        reset = true;
    }
    // A new view keeps every point read so far: only when the cells it shows need what the buffer cannot give
    // besides them does reading start again.
    if (moved && !reset && !refocus()) {
        reset = true;
        why = "the view needs other cells";
    }
    if (why) {
        Logger::debug("PointCloudImplStreamingGrid::update() -> reading again, {} : {}", why, path);
    }

    // Newly published files join their cells; a visible cell whose known files were all read waits for the first
    // new one.
    uint64_t total = uploaded;
    std::vector<PointCloudStreamingManager::ChunkRecord> records;
    for (const auto& [key, count] : snapshot.counts) {
        Cell& cell = cells[key];
        const uint64_t held = cell.files.size();
        if (held >= count) {
            continue;
        }
        records.clear();
        snapshot.copyRecords(key, held, count, records);
        cell.files.insert(cell.files.end(), records.begin(), records.end());
        float distance = 0.0f;
        if (!reset && visibleCell(cell, distance)) {
            cell.distance = distance;
            queueCell(key, cell);
            for (const auto& file : cell.files) {
                total += file.pointCount;
            }
        }
    }
    if (!reset) {
        // Cells that gain files join the back of the queue: sorting again would let the nearest cell read two
        // files in a row across frames and break the turns.
        thin(total);
    } else {
        // Reading starts again from the first file of every visible cell, over the points uploaded before, which
        // stay drawn until the new reads reach their count (a rebuilt buffer holds none of them).
        held = rebuilt ? 0 : std::max(held, uploaded);
        ++restartCount;
        queue.clear();
        uploaded = 0;
        newest.clear();
        ++revision;
        total = 0;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            Cell& cell = it.value();
            cell.next = 0;
            cell.queued = false;
            float distance = 0.0f;
            if (visibleCell(cell, distance)) {
                cell.distance = distance;
                queueCell(it->first, cell);
                for (const auto& file : cell.files) {
                    total += file.pointCount;
                }
            }
        }
        sortQueue();
        thin(total);
    }
    if (buffers->ready()) {
        readFiles();
    } else {
        reads.clear();
    }
    if (held != 0 && (uploaded >= held || (queue.empty() && progress >= 1.0f))) {
        held = 0;
        ++revision;
    }
    buffers->updateRenderable(reset, drawnPoints(), bounds->bMin, bounds->bMax);
    if (visibility->showCellBoxes) {
        drawCellBoxes(visitor, world);
    }
}

void PointCloudImplStreamingGrid::drawCellBoxes(SceneVisitor& visitor, const mat4& world) {
    PointBuffers::CellBoxes boxes(visitor, world, visibility->cellBoxColor);
    for (const auto& [key, cell] : cells) {
        if (!cell.files.empty()) {
            boxes.add(cell.files.front().centre, cell.files.front().halfExtent);
        }
    }
}

const utils::Entity* PointCloudImplStreamingGrid::entities() const {
    return node->entityAddress();
}

uint32_t PointCloudImplStreamingGrid::checksum(uint32_t seed) {
    // The same points read again after a restart end in the same count and newest points as before it: the
    // revision tells a window that has drawn the restart's first reads that there is more to draw.
    seed = crc32(seed, &revision, sizeof(revision));
    seed = crc32(seed, &uploaded, sizeof(uploaded));
    seed = crc32(seed, &held, sizeof(held));
    // A moved node that read nothing again still shows a new picture.
    seed = crc32(seed, &view.world, sizeof(view.world));
    seed = crc32(seed, newest.data(), newest.size() * sizeof(TPoint<float>));
    return parameterChecksum(seed);
}

} // namespace Tulm
