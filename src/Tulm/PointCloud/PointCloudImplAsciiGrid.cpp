/*
 * Loads a whole cloud file into memory, sorts its points into grid cells and sends a budgeted
 * selection of them to one vertex buffer. Loading builds the shared chunks and one entry per
 * chunk; each update then prepares the buffers, selects and sorts entries if the view or the
 * parameters changed, and copies points from the front of that list. The visible list holds
 * pointers into the entries, so the entries must not be resized while a selection is in use.
 * Shuffling at load time is what lets the first n points of a chunk stand for the whole chunk.
 */
#include "Tulm/PointCloud/PointCloudImplAsciiGrid.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudGrid.h"
#include "Tulm/PointCloud/PointCloudRecordReaders.h"
#include "Tulm/PointCloud/PointCloudWholeFile.h"
#include "Tulm/PointCloud/SteadyClock.h"
#include "Tulm/PointCloud/detail/PointBuffers.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace Tulm {

using namespace filament::math;

namespace {

constexpr size_t NEWEST = 32;

} // namespace

PointCloudImplAsciiGrid::PointCloudImplAsciiGrid(PointCloud* node)
    : PointCloudImpl(node), buffers(std::make_unique<PointBuffers>(node->getContext()->getEngine(), node)), sharedChunks(std::make_shared<Chunks>()) {}

PointCloudImplAsciiGrid::~PointCloudImplAsciiGrid() {
    releaseBuffers();
}

// The counters describe what the vertex buffer holds, so they are reset together with it; clearing
// `selected` makes the next update select again.
void PointCloudImplAsciiGrid::releaseBuffers() {
    buffers->release();
    uploaded = 0;
    newest.clear();
    selected = false;
}

// Drops the old cloud before it looks at the new file, so a failed load leaves an empty cloud. The
// shared chunks are replaced, not emptied, because clones may still be drawing the old ones.
bool PointCloudImplAsciiGrid::load(const char* path) {
    *bounds = PointCloudBounds{};
    releaseBuffers();
    entries.clear();
    visible.clear();
    visibleHead = 0;
    sharedChunks = std::make_shared<Chunks>();
    points = 0;

    // The reason is set ahead of each stage, so an early return already carries the right text; it
    // is cleared only once points have been read.
    failureText = PointCloudFailure::HEADER;
    if (!PointCloudFileFormat::checkHeader(path)) {
        return false;
    }
    PointCloudFileFormat::Header::Information info{};
    PointCloudFileFormat::InformationCheck check;
    if (PointCloudFileFormat::readInformation(path, info, &check) != PointCloudFileFormat::READ_OK) {
        failureText = check.dataShort ? PointCloudFailure::DATA_SHORT : PointCloudFailure::HEADER;
        return false;
    }
    const int64_t startTime = PointCloudFileFormat::nowMilliseconds();
    PointCloudFileFormat::WholeFile file;
    // An inverted box: the first point replaces both corners, and a box that stays inverted is how
    // computeGridLayout recognises a cloud without positions.
    file.min = float3(FLT_MAX);
    file.max = float3(-FLT_MAX);
    failureText = PointCloudFailure::UNREADABLE;
    // A format that matches none of the three branches reads nothing and ends as a file without
    // points.
    if (info.dataFormat == PointCloudFileFormat::BINARY_COMPRESSED) {
        if (!PointCloudFileFormat::readCompressedPoints(path, info, file)) {
            return false;
        }
    } else if (info.dataFormat == PointCloudFileFormat::ASCII) {
        if (!PointCloudFileFormat::readTextPoints(path, info, file)) {
            return false;
        }
    } else if (info.dataFormat == PointCloudFileFormat::BINARY_BIG_ENDIAN) {
        if (!PointCloudFileFormat::readBinaryPoints(path, info, file)) {
            return false;
        }
    }
    // Nothing to show, as the streamed cloud of an empty file (or of one whose records all lack a position).
    if (file.points.empty()) {
        Logger::fatal("PointCloudImplAsciiGrid::load() -> the file holds no points : {}", path);
        failureText = PointCloudFailure::NO_POINTS;
        return false;
    }
    failureText = nullptr;
    points = file.points.size();
    // Must come before the cellKey calls, which read the grid from the bounds.
    PointCloudFileFormat::computeGridLayout(points, file.min, file.max, *bounds);
    bounds->colored = info.hasColor();

    // Cells in first-seen order of a hash map, then each point into its cell's chunk, in file order.
    std::vector<uint32_t> cellOf(file.points.size());
    // Maps each cell key to a dense index. Points with keys 5, 9, 5 give 5 -> 0 and 9 -> 1, counts
    // of 2 and 1, and cellOf 0, 1, 0.
    tsl::robin_map<uint32_t, uint32_t, PointCloudFileFormat::CellKeyHash> cells(16);
    cells.max_load_factor(0.5f);
    std::vector<uint64_t> counts;
    for (size_t i = 0; i < file.points.size(); ++i) {
        const TPoint<float>& p = file.points[i];
        const uint32_t key = PointCloudFileFormat::cellKey(float3(p.x, p.y, p.z), *bounds);
        auto [it, added] = cells.try_emplace(key, uint32_t(counts.size()));
        if (added) {
            counts.push_back(0);
        }
        ++counts[it->second];
        cellOf[i] = it->second;
    }
    auto chunks = std::make_shared<Chunks>();
    std::vector<PointCloudChunk*> byCell(counts.size(), nullptr);
    chunks->reserve(cells.size());
    entries.reserve(cells.size());
    // The map iterates in its own bucket order, so the chunk order differs from the dense index;
    // byCell links the two.
    for (const auto& [key, cell] : cells) {
        const std::array<double, 6> box = PointCloudFileFormat::cellBounds(key, *bounds);
        auto chunk = std::make_unique<PointCloudChunk>("", box.data(), counts[cell]);
        chunk->id = key + 1;
        // The counts are already known, so the second pass fills each chunk without reallocating.
        chunk->points.reserve(static_cast<size_t>(std::max<uint64_t>(counts[cell], 4)));
        byCell[cell] = chunk.get();
        chunks->push_back(std::move(chunk));
    }
    for (size_t i = 0; i < file.points.size(); ++i) {
        byCell[cellOf[i]]->points.push_back(file.points[i]);
    }
    // Every point has been copied into its chunk, so the flat copy and the index are released
    // before the remaining work.
    file.points = {};
    cellOf = {};
    std::random_device device("/dev/urandom");
    std::mt19937_64 random(static_cast<uint32_t>(device()));
    for (const auto& chunk : *chunks) {
        PointCloudFileFormat::shufflePoints(chunk->points.data(), chunk->points.size(), random);
        // The entries keep raw pointers; they stay valid because the chunks are held through
        // unique_ptr and the vector is handed to sharedChunks as a whole.
        entries.push_back({chunk.get(), 0.0f, 0});
    }
    sharedChunks = std::move(chunks);

    Logger::info("data format: {}", info.dataFormat == PointCloudFileFormat::ASCII ? "ascii"
                                    : info.dataFormat == PointCloudFileFormat::BINARY_BIG_ENDIAN
                                        ? "binary_big_endian(ply)"
                                        : "binary_compressed(pcd)");
    Logger::info("load was finished, elapsed time:{} sec",
                 double(PointCloudFileFormat::nowMilliseconds() - startTime) * 0.001);
    return true;
}

// Copies the entries, since distance and drawCount belong to one node's view, but shares the
// chunks they point to. The copy starts with `selected` false, so its first update with ready
// buffers makes a selection of its own.
std::unique_ptr<PointCloudImpl> PointCloudImplAsciiGrid::clone(PointCloud* other) {
    auto copy = std::make_unique<PointCloudImplAsciiGrid>(other);
    copy->sharedChunks = sharedChunks;
    copy->entries = entries;
    copy->points = points;
    return copy;
}

bool PointCloudImplAsciiGrid::prepareBuffers() {
    const bool rebuilt = buffers->prepare(visibility->pointBudget);
    // A rebuilt buffer no longer holds the points sent earlier, so the count, the tail and the
    // selection start over.
    if (rebuilt) {
        uploaded = 0;
        newest.clear();
        selected = false;
    }
    return rebuilt;
}

// Starts a new selection: resets the upload position, gathers the entries whose world box meets
// the frustum and the height range, sorts them nearest first and sets how many points each may
// send. No points are copied here.
void PointCloudImplAsciiGrid::select(SceneVisitor& visitor, const mat4& world) {
    visible.clear();
    copied.clear();
    visibleHead = 0;
    uploaded = 0;
    newest.clear();
    const SceneVisitor::CameraSnapshot& camera = visitor.snapshot();
    Impl::Frustum frustum;
    frustum.setMatrix(camera.matrices.projectionView);
    const double3 eye = camera.matrices.cameraPosition;
    // A camera looks along its negative z axis, so the distance below is depth along the view
    // direction and is negative for a centre behind the eye.
    const double3 forward = -normalize(camera.matrices.model[2].xyz);
    const float2 clipY = display->clipRangeY + display->rangeOffset.y;
    uint64_t total = 0;
    for (Entry& entry : entries) {
        double3 center, half;
        PointBuffers::worldBox(world, entry.chunk->center, entry.chunk->halfExtents, center, half);
        if (!frustum.intersectsBox(center, half)) {
            continue;
        }
        // The overlap of the box and the height range: a box from 0 to 5 against a range of 6 to
        // 10 gives low 6 and high 5, and is skipped. The tolerance keeps a flat box that lies on a
        // limit.
        const double low = std::max(center.y - half.y, double(clipY.x));
        const double high = std::min(center.y + half.y, double(clipY.y));
        if (low > high + 1e-4) {
            continue;
        }
        // Measured in world space, where the camera is.
        entry.distance = float(dot(forward, center - eye));
        entry.drawCount = entry.chunk->pointCount;
        visible.push_back(&entry);
        total += entry.drawCount;
    }
    std::sort(visible.begin(), visible.end(), [](const Entry* a, const Entry* b) { return a->distance < b->distance; });
    const uint32_t budget = visibility->pointBudget;
    if (visibility->scaleToBudget && total > budget) {
        // A budget of 1,000,000 for 4,000,000 points gives 0.25, so a chunk of 4,001 points sends
        // 1,000. Rounding down leaves a chunk of 3 points with none.
        const float ratio = float(budget) / float(total);
        for (Entry* entry : visible) {
            entry->drawCount = uint32_t(ratio * float(entry->drawCount));
        }
    }
    selectedWorld = world;
    selectedClipY = clipY;
    selected = true;
}

// Takes entries from visibleHead on until the budget is full or the list ends, and appends their
// points to the buffer in one upload. Once everything is sent, later calls find a count of 0 and
// do nothing more.
void PointCloudImplAsciiGrid::copyVisible() {
    const uint64_t budget = visibility->pointBudget;
    const uint64_t room = budget > uploaded ? budget - uploaded : 0;
    uint64_t count = 0;
    size_t end = visibleHead;
    while (end < visible.size()) {
        const Entry* entry = visible[end++];
        // The entry that fills the room is cut short: with room for 1,000 and two entries of 600,
        // the copy takes 600 and then 400.
        const bool full = count + entry->drawCount >= room;
        count += std::min<uint64_t>(entry->drawCount, room - count);
        if (full) {
            break;
        }
    }
    if (count == 0) {
        visibleHead = end;
        return;
    }
    // Each upload owns its block, which the engine frees once it has read it: the driver may still be reading
    // one while the next selection is copied.
    auto* block = static_cast<TPoint<float>*>(std::malloc(size_t(count) * sizeof(TPoint<float>)));
    if (!block) {
        Logger::fatal("PointCloudImplAsciiGrid::update() -> no memory for {} points", count);
        // visibleHead has not moved, so the next update tries the same entries again.
        return;
    }
    uint64_t at = 0;
    for (size_t i = visibleHead; i < end; ++i) {
        const Entry* entry = visible[i];
        const uint64_t k = std::min<uint64_t>(entry->drawCount, count - at);
        if (k) {
            std::memcpy(block + at, entry->chunk->points.data(), size_t(k) * sizeof(TPoint<float>));
            copied.push_back({entry->chunk, entry->distance, uint32_t(k)});
            at += k;
        }
    }
    visibleHead = end;
    // The tail is taken before the upload, because the block belongs to the engine afterwards.
    const size_t keep = size_t(std::min<uint64_t>(count, NEWEST));
    newest.insert(newest.end(), block + (count - keep), block + count);
    if (newest.size() > NEWEST) {
        newest.erase(newest.begin(), newest.end() - NEWEST);
    }
    const size_t bytes = size_t(count) * sizeof(TPoint<float>);
    // `uploaded` is the buffer position in points where this block goes, so it may only advance
    // after the call.
    buffers->upload(block, size_t(count), uploaded);
    uploaded += count;
    bytesSent += bytes;
}

void PointCloudImplAsciiGrid::updateRenderable(bool rebuilt) {
    buffers->updateRenderable(rebuilt, uploaded, bounds->bMin, bounds->bMax);
}

void PointCloudImplAsciiGrid::drawCellBoxes(SceneVisitor& visitor, const mat4& world) {
    PointBuffers::CellBoxes boxes(visitor, world, visibility->cellBoxColor);
    for (const Entry& entry : entries) {
        boxes.add(entry.chunk->center, entry.chunk->halfExtents);
    }
}

void PointCloudImplAsciiGrid::update(SceneVisitor& visitor) {
    if (!visitor.screen()) {
        return;
    }
    const mat4 world = node->getWorldTransform();
    const bool rebuilt = prepareBuffers();
    // Has to be the same expression as in select(): the comparison is exact, and any difference
    // would force a new selection on every visit.
    const float2 clipY = display->clipRangeY + display->rangeOffset.y;
    // A moved node or a new height range changes the selection as much as a moved camera does.
    const bool recompute = rebuilt || visitor.cameraChanged() || !selected || !(world == selectedWorld) ||
                           clipY.x != selectedClipY.x || clipY.y != selectedClipY.y;
    // A rebuild while the buffers are not ready is not lost: prepareBuffers() cleared `selected`,
    // so the selection is made once they are.
    if (buffers->ready() && recompute) {
        select(visitor, world);
    }
    if (buffers->ready()) {
        copyVisible();
    }
    updateRenderable(rebuilt);
    if (visibility->showCellBoxes) {
        drawCellBoxes(visitor, world);
    }
}

const utils::Entity* PointCloudImplAsciiGrid::entities() const {
    return node->entityAddress();
}

// The upload count and the last few points stand in for the whole buffer, so the cost does not
// grow with the cloud.
uint32_t PointCloudImplAsciiGrid::checksum(uint32_t seed) {
    seed = crc32(seed, &uploaded, sizeof(uploaded));
    seed = crc32(seed, newest.data(), newest.size() * sizeof(TPoint<float>));
    return parameterChecksum(seed);
}

} // namespace Tulm
