/*
 * Streams a cloud from an HDF5 grid file, reading the rows of a section only when the view needs
 * them. Loading reads just the section records and the root attributes. Each update reselects
 * sections if the view or the parameters changed, then walks them nearest first, reading missing
 * rows and uploading points until the budget or the read limit is reached. The open file, the
 * sections with their loaded rows and the dataset lengths are shared between clones, while
 * selection and buffers belong to one node. Entry i of the sections, the lengths and the states
 * describes the same section, and that order must be kept.
 */
#include "Tulm/PointCloud/PointCloudImplGrid.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/detail/H5Support.h"
#include "Tulm/PointCloud/detail/PointBuffers.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <hdf5.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Tulm {

using namespace filament::math;
using Impl::H5Handle;

namespace {

// Of a record, load() uses the name in bytes 0 to 11, the low corner at 12, the high corner at 24
// and the point count at 48.
constexpr size_t RECORD_BYTES = 56;
constexpr size_t NEWEST = 32;
// Far more sections than any grid the studio writes (at most 32,768 cells): a bound on what a file can make it
// allocate.
constexpr int64_t MAX_SECTIONS = 1 << 20;
// The dataset length of a section not opened yet, and of one that cannot be read.
constexpr int64_t UNKNOWN = -2;
// Both marks are negative, so `length >= 0` is the test for a dataset whose length is known.
constexpr int64_t UNREADABLE = -1;

// The attribute's values converted to the memory type; false (the output untouched) when it is missing, holds
// another number of values or does not convert.
bool readAttribute(hid_t group, const char* name, hid_t memoryType, hssize_t count, void* out, size_t bytes,
                   const char* path) {
    // A negative result means the query itself failed and is treated like a missing attribute,
    // without a warning.
    if (H5Aexists(group, name) <= 0) {
        return false;
    }
    H5Handle attribute(H5Aopen(group, name, H5P_DEFAULT), H5Handle::ATTRIBUTE);
    H5Handle space(attribute.valid() ? H5Aget_space(attribute.get()) : -1, H5Handle::DATASPACE);
    const hssize_t found = space.valid() ? H5Sget_simple_extent_npoints(space.get()) : -1;
    // An attribute or dataspace that did not open leaves `found` at -1 and is turned away here
    // too.
    if (found != count) {
        Logger::warn("PointCloudImplGrid::load() -> attribute \"{}\" holds {} values, not {} : {}", name,
                     int64_t(found), int64_t(count), path);
        return false;
    }
    // Reading into a local buffer keeps `out` unchanged if the read fails halfway. Its 24 bytes
    // hold three values of 8 bytes.
    unsigned char value[24] = {};
    if (bytes > sizeof(value) || H5Aread(attribute.get(), memoryType, value) < 0) {
        Logger::warn("PointCloudImplGrid::load() -> attribute \"{}\" does not read as numbers : {}", name, path);
        return false;
    }
    std::memcpy(out, value, bytes);
    return true;
}

template <typename T> bool readVector(hid_t group, const char* name, hid_t type, T& v, const char* path) {
    // The values are copied as one run of bytes, so a vector type with padding would receive them
    // in the wrong places.
    static_assert(sizeof(v[0]) * 3 == sizeof(T), "three packed values");
    return readAttribute(group, name, type, 3, &v[0], sizeof(T), path);
}

// How the file's opening went: read, refused for what it holds, or refused because a name it lists is there but
// does not open (HDF5 leaks what it allocated for that object on each such open: the check refuses the file).
enum class Opening { READ, REFUSED, UNOPENABLE };

// Opens the grid file and reads its section records and root attributes, in the order `load` needs them; the
// file stays open in `file`.
Opening openGrid(const std::string& path, H5Handle& file, std::vector<unsigned char>& records, PointCloudBounds& b) {
    file = Impl::h5OpenFile(path);
    if (!file.valid()) {
        Logger::fatal("PointCloudImplGrid::load() -> not an HDF5 file : {}", path);
        return Opening::REFUSED;
    }
    // Checking for the link first separates a name that is absent, which is merely refused, from
    // one that is listed but does not open.
    const bool listed = Impl::h5HasLink(file.get(), "sectionInfos");
    H5Handle dataset(listed ? H5Dopen2(file.get(), "sectionInfos", H5P_DEFAULT) : -1, H5Handle::DATASET);
    if (!dataset.valid()) {
        Logger::fatal("PointCloudImplGrid::load() -> no \"sectionInfos\" : {}", path);
        return listed ? Opening::UNOPENABLE : Opening::REFUSED;
    }
    // The records are taken byte for byte: their type must be one plain 56-byte record.
    H5Handle type(H5Dget_type(dataset.get()), H5Handle::DATATYPE);
    const size_t recordBytes = type.valid() ? H5Tget_size(type.get()) : 0;
    if (!Impl::h5FixedType(type.get()) || recordBytes != RECORD_BYTES) {
        Logger::fatal("PointCloudImplGrid::load() -> section records of {} bytes, not 56 : {}", recordBytes, path);
        return Opening::REFUSED;
    }
    // The count comes from the file, so it is bounded before it sizes the allocation below.
    const int64_t count = Impl::h5Length(dataset.get());
    if (count < 0 || count > MAX_SECTIONS) {
        Logger::fatal("PointCloudImplGrid::load() -> \"sectionInfos\" is not a list of at most {} records : {}",
                      MAX_SECTIONS, path);
        return Opening::REFUSED;
    }
    records.assign(size_t(count) * RECORD_BYTES, 0);
    // Reading with the dataset's own type as the memory type asks for no conversion, so the
    // records arrive as stored.
    if (count > 0 && H5Dread(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, records.data()) < 0) {
        Logger::fatal("PointCloudImplGrid::load() -> \"sectionInfos\" does not read : {}", path);
        return Opening::REFUSED;
    }
    type.reset();
    dataset.reset();

    H5Handle root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Handle::GROUP);
    const hid_t group = root.get();
    readVector(group, "file version", H5T_NATIVE_INT32, b.fileVersion, path.c_str());
    // Refuses a version such as 0, 0, -1 but lets 0, 0, 0 pass. If the attribute is missing, the
    // value already in the bounds decides.
    if (b.fileVersion[0] <= 0 && b.fileVersion[1] <= 0 && b.fileVersion[2] < 0) {
        Logger::instance()->log(-1, "h5 version is too low to read : {}", path);
        return Opening::REFUSED;
    }
    // The results are ignored on purpose of the flow: an attribute that is missing or does not
    // read leaves the field at the value the caller passed in.
    readVector(group, "sections", H5T_NATIVE_INT32, b.sections, path.c_str());
    readVector(group, "bMax", H5T_NATIVE_FLOAT, b.bMax, path.c_str());
    readVector(group, "bMin", H5T_NATIVE_FLOAT, b.bMin, path.c_str());
    readVector(group, "bSize", H5T_NATIVE_FLOAT, b.bSize, path.c_str());
    readVector(group, "bUnit", H5T_NATIVE_FLOAT, b.bUnit, path.c_str());
    // The local has the exact C type that the HDF5 memory type describes; the field is only
    // assigned once the read succeeded.
    unsigned long long total = 0;
    if (readAttribute(group, "total points", H5T_NATIVE_ULLONG, 1, &total, sizeof(total), path.c_str())) {
        b.totalPoints = total;
    }
    unsigned int colored = 0;
    if (readAttribute(group, "colored", H5T_NATIVE_UINT, 1, &colored, sizeof(colored), path.c_str())) {
        b.colored = colored != 0;
    }
    return Opening::READ;
}

// The name of the section of a record: its first 11 bytes, NUL-terminated.
void sectionName(const unsigned char* record, char (&name)[12]) {
    std::memcpy(name, record, sizeof(name));
    name[11] = '\0';
}

// Opens a section's dataset as the streaming reads take it: rows of 16 plain bytes in one list. Null when it can
// be read, else what is wrong; `unopenable` tells a name that is there but does not open.
const char* openSection(hid_t file, const char* name, H5Handle& dataset, H5Handle& type, int64_t& length,
                        bool& unopenable) {
    const bool listed = Impl::h5HasLink(file, name);
    dataset = H5Handle(listed ? H5Dopen2(file, name, H5P_DEFAULT) : -1, H5Handle::DATASET);
    type = H5Handle(dataset.valid() ? H5Dget_type(dataset.get()) : -1, H5Handle::DATATYPE);
    unopenable = listed && !dataset.valid();
    if (!dataset.valid()) {
        return "no dataset of that name";
    }
    // A row is read straight into a TPoint<float>, so its size has to match exactly.
    if (!Impl::h5FixedType(type.get()) || H5Tget_size(type.get()) != sizeof(TPoint<float>)) {
        return "rows are not 16 bytes";
    }
    // `length` is written even when this fails and is then negative; the two earlier returns leave
    // it untouched.
    if ((length = Impl::h5Length(dataset.get())) < 0) {
        return "not a list of rows";
    }
    return nullptr;
}

// Reads `count` rows from `start` of an opened section into `out`.
bool readSectionRows(const H5Handle& dataset, const H5Handle& type, hsize_t start, hsize_t count, void* out) {
    // Selects rows start to start + count - 1 in the file and pairs them with a memory space of
    // just `count` rows, so `out` is filled from its beginning.
    H5Handle fileSpace(H5Dget_space(dataset.get()), H5Handle::DATASPACE);
    H5Handle memorySpace(H5Screate_simple(1, &count, nullptr), H5Handle::DATASPACE);
    return fileSpace.valid() && memorySpace.valid() &&
           H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, &start, nullptr, &count, nullptr) >= 0 &&
           H5Dread(dataset.get(), type.get(), memorySpace.get(), fileSpace.get(), H5P_DEFAULT, out) >= 0;
}

} // namespace

// Held by the node's implementation and all its clones through a shared_ptr: rows loaded for one
// are there for the others, and the file closes when the last of them lets go.
struct PointCloudImplGrid::Shared {
    H5Handle file;
    std::vector<std::unique_ptr<PointCloudChunk>> sections;
    // Per section: the length of its dataset once opened, UNKNOWN before, UNREADABLE when it cannot be read.
    std::vector<int64_t> lengths;
    // Sections found unreadable: once all of them are, the grid shows nothing and has failed.
    size_t unreadable = 0;

    ~Shared() {
        Impl::H5Quiet quiet;
        // Members are destroyed only after this body, when `quiet` is already gone, so the file is
        // closed explicitly while it is still in scope.
        file.reset();
    }
};

// Looks only for the "sectionInfos" link; a file that passes can still be refused by load().
bool PointCloudImplGrid::isGridFile(const char* path) {
    Impl::H5Quiet quiet;
    H5Handle file = Impl::h5OpenFile(path ? path : "");
    return file.valid() && Impl::h5HasLink(file.get(), "sectionInfos");
}

// Answers false only when a listed name does not open. A file refused for other reasons, even one
// that is not HDF5, gives true, so true does not mean that load() will succeed.
bool PointCloudImplGrid::probe(const char* source) {
    const std::string path = source ? source : "";
    Impl::H5Quiet quiet;
    H5Handle file;
    std::vector<unsigned char> records;
    PointCloudBounds header;
    const Opening opening = openGrid(path, file, records, header);
    if (opening != Opening::READ) {
        return opening != Opening::UNOPENABLE;
    }
    // Every section as the streaming opens it, and its first and last rows (the ends of its storage).
    for (size_t i = 0; i < records.size() / RECORD_BYTES; ++i) {
        char name[12];
        sectionName(records.data() + i * RECORD_BYTES, name);
        H5Handle dataset;
        H5Handle type;
        int64_t length = 0;
        bool unopenable = false;
        if (openSection(file.get(), name, dataset, type, length, unopenable)) {
            if (unopenable) {
                return false;
            }
            // A section that is absent or has the wrong shape does not fail the probe; the
            // streaming marks such a section unreadable when it gets there.
            continue;
        }
        TPoint<float> row;
        if (length > 0) {
            // The results are ignored: these reads exercise both ends of the storage but do not
            // change the answer. With a single row, both calls read row 0.
            readSectionRows(dataset, type, 0, 1, &row);
            readSectionRows(dataset, type, hsize_t(length - 1), 1, &row);
        }
    }
    return true;
}

PointCloudImplGrid::PointCloudImplGrid(PointCloud* node)
    : PointCloudImpl(node), shared(std::make_shared<Shared>()),
      buffers(std::make_unique<PointBuffers>(node->getContext()->getEngine(), node)) {}

PointCloudImplGrid::~PointCloudImplGrid() {
    buffers->release();
}

const std::vector<std::unique_ptr<PointCloudChunk>>& PointCloudImplGrid::sections() const {
    return shared->sections;
}

// Clears everything tied to the old file, then reads the section list and attributes but no
// points. A fresh Shared replaces the old one, so clones of the previous cloud keep their file and
// rows.
bool PointCloudImplGrid::load(const char* source) {
    const std::string path = source ? source : "";
    *bounds = PointCloudBounds{};
    visible.clear();
    // `visible` and `head` refer to the states, so they are reset before the states are cleared
    // below.
    head = 0;
    buffers->release();
    uploaded = 0;
    newest.clear();
    staged = {};
    selected = false;
    states.clear();
    shared = std::make_shared<Shared>();

    Impl::H5Quiet quiet;
    std::vector<unsigned char> records;
    // Set in advance so that every refusal by openGrid() is covered; an empty section list changes
    // it to a reason of its own.
    failureText = PointCloudFailure::UNREADABLE;
    if (openGrid(path, shared->file, records, *bounds) != Opening::READ) {
        return false;
    }
    const int64_t count = int64_t(records.size() / RECORD_BYTES);
    if (count == 0) {
        Logger::fatal("PointCloudImplGrid::load() -> \"sectionInfos\" lists no section : {}", path);
        failureText = PointCloudFailure::NO_POINTS;
        return false;
    }
    failureText = nullptr;
    PointCloudBounds& b = *bounds;
    // Centre and radius are not read from the file but derived from its corners, so this has to
    // follow openGrid().
    b.center = (b.bMax + b.bMin) / 2.0f;
    b.radius = length(b.bMax - b.center);

    shared->sections.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        const unsigned char* record = records.data() + size_t(i) * RECORD_BYTES;
        float low[3], high[3];
        uint32_t points = 0;
        // The fields are copied out with memcpy because the byte buffer gives no alignment for
        // them.
        std::memcpy(low, record + 12, sizeof(low));
        std::memcpy(high, record + 24, sizeof(high));
        std::memcpy(&points, record + 48, sizeof(points));
        double box[6];
        for (int a = 0; a < 3; ++a) {
            // Turns the corners into centre and half extent: 2 to 6 on an axis becomes 4 and 2.
            // Going to double first keeps the sum from overflowing a float.
            box[a] = (double(low[a]) + double(high[a])) / 2.0;
            box[a + 3] = (double(high[a]) - double(low[a])) / 2.0;
        }
        char name[12];
        sectionName(record, name);
        shared->sections.push_back(std::make_unique<PointCloudChunk>(name, box, points));
    }
    // No section dataset is opened during the load; the lengths are filled in by readRows() as
    // sections come into view.
    shared->lengths.assign(shared->sections.size(), UNKNOWN);
    for (const auto& section : shared->sections) {
        states.push_back({section.get(), 0.0f, 0});
    }
    return true;
}

const char* PointCloudImplGrid::failure() const {
    if (failureText) {
        return failureText;
    }
    // One unreadable section is tolerated. The counter is shared, so the clones of a grid come to
    // the same answer.
    const bool none = shared && !shared->sections.empty() && shared->unreadable >= shared->sections.size();
    return none ? PointCloudFailure::UNREADABLE : nullptr;
}

// Builds new states over the same sections, in the same order, so that state i still matches
// length i. Rows already read are available to the copy at once.
std::unique_ptr<PointCloudImpl> PointCloudImplGrid::clone(PointCloud* other) {
    auto copy = std::make_unique<PointCloudImplGrid>(other);
    copy->shared = shared;
    for (const auto& section : shared->sections) {
        copy->states.push_back({section.get(), 0.0f, 0});
    }
    return copy;
}

// Rebuilds the nearest-first list and the quota of each section, and sets the upload position back
// to the start of the buffer. It reads no rows; walk() does that as it reaches each section.
void PointCloudImplGrid::select(SceneVisitor& visitor, const mat4& world) {
    visible.clear();
    head = 0;
    const SceneVisitor::CameraSnapshot& camera = visitor.snapshot();
    Impl::Frustum frustum;
    frustum.setMatrix(camera.matrices.projectionView);
    const double3 eye = camera.matrices.cameraPosition;
    const double3 forward = -normalize(camera.matrices.model[2].xyz);
    const float2 clip = display->clipRangeY + display->rangeOffset.y;
    // Accepts the two ends in either order: a range given as 10 to 2 is used as 2 to 10.
    const double clipLow = std::min(clip.x, clip.y);
    const double clipHigh = std::max(clip.x, clip.y);
    uint64_t total = 0;
    for (size_t i = 0; i < states.size(); ++i) {
        State& state = states[i];
        double3 centre, half;
        PointBuffers::worldBox(world, state.section->center, state.section->halfExtents, centre, half);
        if (!frustum.intersectsBox(centre, half)) {
            continue;
        }
        const double low = std::max(std::min(centre.y - half.y, centre.y + half.y), clipLow);
        const double high = std::min(std::max(centre.y - half.y, centre.y + half.y), clipHigh);
        // The negated form also drops a section whose height is NaN, since every comparison with
        // NaN is false.
        if (!(low <= high + 1e-4)) {
            continue;
        }
        // Measured in world space, where the camera is.
        state.depth = float(dot(forward, centre - eye));
        // A section that cannot be read takes no share of the budget.
        state.quota = shared->lengths[i] == UNREADABLE ? 0 : state.section->pointCount;
        // The list points into `states`, which therefore must not be resized while the selection
        // is in use.
        visible.push_back(&state);
        total += state.quota;
    }
    std::sort(visible.begin(), visible.end(), [](const State* a, const State* b) { return a->depth < b->depth; });
    const uint32_t budget = visibility->pointBudget;
    if (visibility->scaleToBudget && budget < total) {
        // With a budget of 500 and 2,000 points in view the ratio is 0.25, so a section of 1,001
        // points gets a quota of 250.
        const float ratio = float(budget) / float(total);
        for (State* state : visible) {
            state->quota = uint32_t(ratio * float(state->quota));
        }
    }
    uploaded = 0;
    newest.clear();
    // Makes the checksum change with every selection, even if the same points are sent again.
    ++revision;
    selectedWorld = world;
    selectedClipY = clip;
    selected = true;
}

// Extends the loaded rows of a section so that it holds the first `rows`, as far as its dataset
// goes. Returns true whenever it went to the file, failures included, so that failed attempts
// count towards the read limit too.
bool PointCloudImplGrid::readRows(size_t index, uint64_t rows) {
    PointCloudChunk& section = *shared->sections[index];
    int64_t& length = shared->lengths[index];
    const uint64_t loaded = section.points.size();
    // Avoids opening the dataset when nothing can be gained: with 500 rows in the dataset, all
    // loaded, a request for 800 returns here. An unknown length always goes on to the open.
    if (length == UNREADABLE || (length >= 0 && std::min(rows, uint64_t(length)) <= loaded)) {
        return false;
    }
    H5Handle dataset;
    H5Handle type;
    bool unopenable = false;
    const char* fault = openSection(shared->file.get(), section.name, dataset, type, length, unopenable);
    if (fault) {
        // Overwrites whatever openSection() left in `length`. The mark is final for this Shared:
        // the section is not opened again and is counted once.
        length = UNREADABLE;
        ++shared->unreadable;
        Logger::fatal("PointCloudImplGrid::update() -> section \"{}\" does not read : {}", section.name, fault);
        return true;
    }
    // Never past the rows the dataset holds, whatever the section record says.
    rows = std::min(rows, uint64_t(length));
    // Reached when this first open shows a dataset with no more rows than are loaded, such as an
    // empty one. The length is now known, so the next call returns early.
    if (rows <= loaded) {
        return true;
    }
    try {
        const uint64_t room = std::max<uint64_t>(rows, 4);
        if (section.points.capacity() < room) {
            // The first allocation is exact, with a minimum of 4. Later growth rounds up to a
            // power of two, so going from 1,000 to 3,000 rows reserves 4,096.
            section.points.reserve(size_t(section.points.capacity() == 0 ? room : std::bit_ceil(room)));
        }
        section.points.resize(size_t(rows));
    } catch (const std::bad_alloc&) {
        // Rows read earlier stay usable; only further reading is given up.
        section.points.resize(size_t(loaded));
        length = UNREADABLE;
        ++shared->unreadable;
        Logger::fatal("PointCloudImplGrid::update() -> no memory for {} rows of section \"{}\"", rows, section.name);
        return true;
    }
    // Only the missing tail is read: going from 1,000 to 3,000 rows reads 2,000, starting at row
    // 1,000.
    const hsize_t count = rows - loaded;
    if (!readSectionRows(dataset, type, loaded, count, section.points.data() + loaded)) {
        // Only rows that were read are ever drawn.
        section.points.resize(size_t(loaded));
        length = UNREADABLE;
        ++shared->unreadable;
        Logger::fatal("PointCloudImplGrid::update() -> section \"{}\" does not read : rows {} to {}", section.name,
                      loaded, rows - 1);
        return true;
    }
    node->statistics.loadedBytes += count * sizeof(TPoint<float>);
    return true;
}

// Continues from `head`, gathers points in `staged` and sends them as one block. A section that
// has been passed is not visited again until the next selection, so a view fills up over several
// updates when the read limit cuts a walk short.
void PointCloudImplGrid::walk() {
    reads = 0;
    staged.clear();
    const uint64_t budget = visibility->pointBudget;
    const uint64_t left = budget > uploaded ? budget - uploaded : 0;
    const uint64_t limit = visibility->nodeLoadsPerFrame;
    uint64_t placed = 0;
    Impl::H5Quiet quiet;
    while (head < visible.size()) {
        State& state = *visible[head++];
        PointCloudChunk& section = *state.section;
        const uint64_t quota = state.quota;
        // The smaller of the quota and the remaining room: with 1,000 left, 700 placed and a quota
        // of 500, it is 300. `placed` never exceeds `left`, so the subtraction cannot wrap.
        const uint64_t wanted = quota + placed < left ? quota : left - placed;
        if (wanted > section.points.size()) {
            const uint64_t n = section.pointCount;
            const float ratio = float(n) / float(wanted);
            // Reads ahead of the need so that a closer view finds rows loaded. Of 10,000 points,
            // wanting 5,000 reads all, wanting 2,000 (ratio 5) reads 5,000 and wanting 1,000
            // (ratio 10) reads 2,500. `wanted` is at least 1 here, so the division is defined.
            const uint64_t target = ratio < 4.0f ? n : ratio < 8.0f ? n / 2 : n / 4;
            // The state's offset within `states` is also the index into the shared sections and
            // lengths.
            reads += readRows(size_t(&state - states.data()), target) ? 1 : 0;
        }
        // The dataset may hold fewer rows than its record claims, or the read may have failed, so
        // only loaded rows are taken.
        const uint64_t copied = std::min<uint64_t>(wanted, section.points.size());
        if (copied > 0) {
            staged.insert(staged.end(), section.points.begin(), section.points.begin() + long(copied));
            placed += copied;
        }
        // `placed - copied` is what was placed before this section, so the walk ends once the full
        // quota would reach the budget, even if fewer rows were there. The second test ends it on
        // the read that passes the limit: the fifth for a limit of 4, and the first for a limit of
        // 0.
        if (quota + placed - copied >= left || reads > limit) {
            break;
        }
    }
    // Nothing new leaves the buffer, the revision and so the checksum inputs as they were.
    if (placed == 0) {
        return;
    }
    // Each upload owns its block, which the engine frees once it has read it: the driver may still read one when
    // the next change of view starts the buffer over.
    auto* block = static_cast<TPoint<float>*>(std::malloc(size_t(placed) * sizeof(TPoint<float>)));
    if (!block) {
        Logger::fatal("PointCloudImplGrid::update() -> no memory for {} points", placed);
        return;
    }
    std::memcpy(block, staged.data(), size_t(placed) * sizeof(TPoint<float>));
    buffers->upload(block, size_t(placed), uploaded);
    uploaded += placed;
    ++revision;
    const size_t keep = size_t(std::min<uint64_t>(placed, NEWEST));
    // Keeps a short tail of the points sent for the checksum, trimmed from the front so that the
    // latest remain.
    newest.insert(newest.end(), staged.end() - long(keep), staged.end());
    if (newest.size() > NEWEST) {
        newest.erase(newest.begin(), newest.end() - NEWEST);
    }
}

// Runs the frame's steps in their required order: prepare the buffers, reselect if something
// changed, walk, then update the renderable with the new point count. Without a screen it does
// nothing.
void PointCloudImplGrid::update(SceneVisitor& visitor) {
    if (!visitor.screen()) {
        return;
    }
    const mat4 world = node->getWorldTransform();
    const bool rebuilt = buffers->prepare(visibility->pointBudget);
    const float2 clipY = display->clipRangeY + display->rangeOffset.y;
    // A moved node or a new height range changes the selection as much as a moved camera does.
    const bool changed = rebuilt || visitor.cameraChanged() || !selected || !(world == selectedWorld) ||
                         clipY.x != selectedClipY.x || clipY.y != selectedClipY.y;
    if (changed) {
        select(visitor, world);
    }
    if (buffers->ready()) {
        walk();
    } else {
        // Without a walk the count from an earlier frame would otherwise remain.
        reads = 0;
    }
    buffers->updateRenderable(changed, uploaded, bounds->bMin, bounds->bMax);
    if (visibility->showCellBoxes) {
        drawBoxes(visitor, world);
    }
}

// Draws the box of every section of the grid, whether or not it was selected or has rows loaded.
void PointCloudImplGrid::drawBoxes(SceneVisitor& visitor, const mat4& world) {
    PointBuffers::CellBoxes boxes(visitor, world, visibility->cellBoxColor);
    for (const auto& section : shared->sections) {
        boxes.add(section->center, section->halfExtents);
    }
}

// Returns copies of the states that the current selection has not reached yet, nearest first, so
// the result stays valid after the next selection.
std::vector<PointCloudImplGrid::State> PointCloudImplGrid::waiting() const {
    std::vector<State> out;
    for (size_t i = head; i < visible.size(); ++i) {
        out.push_back(*visible[i]);
    }
    return out;
}

const utils::Entity* PointCloudImplGrid::entities() const {
    return node->entityAddress();
}

// Hashes the revision, the upload count and the last points sent instead of the whole buffer. The
// revision changes with each selection and each upload.
uint32_t PointCloudImplGrid::checksum(uint32_t seed) {
    const uint32_t count = uint32_t(uploaded);
    seed = crc32(seed, &revision, sizeof(revision));
    seed = crc32(seed, &count, sizeof(count));
    seed = crc32(seed, newest.data(), newest.size() * sizeof(TPoint<float>));
    return parameterChecksum(seed);
}

// Two numbers per section, in section order: rows loaded, then rows allocated.
std::vector<uint64_t> PointCloudImplGrid::values() const {
    std::vector<uint64_t> out;
    out.reserve(shared->sections.size() * 2);
    for (const auto& section : shared->sections) {
        out.push_back(section->points.size());
        out.push_back(section->points.capacity());
    }
    return out;
}

} // namespace Tulm
