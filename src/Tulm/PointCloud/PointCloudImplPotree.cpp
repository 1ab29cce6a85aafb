/*
 * Draws a Potree point cloud by keeping in memory and on screen the octree nodes that matter most
 * for the current view. Loading reads the metadata, makes a root node and reads its points at
 * once; deeper nodes come later, a few per visit, through a worker thread or on the calling
 * thread. Each visit walks the tree from the root by projected size within a point budget, then
 * describes the chosen nodes in a small texture, rebuilds the renderable if they changed, and lets
 * go of buffers that have gone unused. The octree, its index buffer and the nodes' lifetimes are
 * shared between an implementation and its clones, while entity, texture and lists belong to one
 * implementation. A successful load has to come before a visit does anything.
 */
#include "Tulm/PointCloud/PointCloudImplPotree.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/Frustum.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/SteadyClock.h"
#include "Tulm/PointCloud/detail/PointBuffers.h"
#include "Tulm/PointCloud/detail/PotreeMetadata.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoadJob.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoadWorker.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include "EmbeddedResources.h"

#include <filament/Box.h>
#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <tsl/robin_map.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <queue>
#include <string>

namespace Tulm {

using namespace filament::math;
using Potree::Octree;
using Potree::OctreeNode;

namespace {

constexpr const char* MATERIAL_NAME = "point_cloud::point_sprite_potree";
constexpr const char* MATERIAL_PACKAGE = "materials/point_sprite_potree.filamat";
// Queue weight that goes ahead of any smaller projected size; the root and children whose sphere
// holds the camera get it.
constexpr float HIGHEST = FLT_MAX;
// A child is considered once its bounding sphere spans this many pixels.
constexpr float PUSH_PIXELS = 150.0f;
// Level colours of the node boxes, from the root to the deepest level.
constexpr float LEVEL_RAMP[7][3] = {{1.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                    {0.0f, 0.0f, 1.0f}, {0.3f, 0.0f, 0.5f}, {0.6f, 0.0f, 0.8f}};
// Octrees are never this deep; it bounds the colour table a document's "depth" makes.
constexpr int32_t MAX_LEVEL_COLORS = 256;

// Filament calls this when it no longer needs an upload's memory, so whatever is handed over with
// it must come from malloc.
void freeBlock(void* buffer, size_t, void*) {
    std::free(buffer);
}

// Rounds to the nearest byte for c from 0 to 1: 0.5 gives 128 and 1.0 gives 255.
uint8_t colorByte(float c) {
    return uint8_t(int(c * 255.0f + 0.5f));
}

// The level colours of an octree `depth` levels deep; one level takes the ramp's first colour.
std::vector<uint32_t> levelColors(int32_t depth) {
    // A depth of zero or less still gives one colour, so the table is never empty after a
    // successful load.
    const int32_t n = std::clamp(depth, 1, MAX_LEVEL_COLORS);
    std::vector<uint32_t> colors;
    for (int32_t i = 0; i < n; ++i) {
        // Spreads the levels over the six gaps between the seven ramp colours. With five levels,
        // level 1 gets t = 1.5, so k = 1 and f = 0.5, halfway between orange and yellow.
        const float t = n > 1 ? float(i) / float(n - 1) * 6.0f : 0.0f;
        int k = int(t);
        float f = t - float(k);
        // The deepest level reaches t = 6, where k + 1 would index past the ramp; the last gap
        // with f = 1 gives its final colour instead.
        if (t >= 6.0f) {
            k = 5;
            f = 1.0f;
        }
        // Alpha fills the top byte and red goes to the lowest one, so pure red packs to
        // 0xFF0000FF.
        uint32_t packed = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            packed |= uint32_t(colorByte((1.0f - f) * LEVEL_RAMP[k][c] + f * LEVEL_RAMP[k + 1][c])) << (8 * c);
        }
        colors.push_back(packed);
    }
    return colors;
}

bool finite(const double3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// What every implementation showing one data set shares: the last of them to go frees it.
struct PotreeShared {
    explicit PotreeShared(filament::Engine* engine) : engine(engine) {}
    ~PotreeShared() {
        // The nodes' buffers go through the engine; the loader closes the data set.
        octree.reset();
        if (indexBuffer) {
            engine->destroy(indexBuffer);
        }
    }

    filament::Engine* engine;
    // Empty until a load has read the description; engaged whenever the octree exists.
    std::optional<Potree::Metadata> metadata;
    // Null when the description did not read or there was no memory for the indices; an
    // implementation on such a set never becomes ready.
    std::unique_ptr<Octree> octree;
    // 0, 1, ..., MAX_POINTS - 1: a node's primitive takes the first of them.
    filament::IndexBuffer* indexBuffer = nullptr;
    // Plain pointers, entered by the Internal constructor or a repeated load and taken out by
    // leave(). release() goes through them to find renderables that still use a node's buffer.
    std::vector<PointCloudImplPotree::Internal*> users;
    // Set as soon as a load begins, whether or not it succeeds, so that a further load of the
    // primary starts a fresh set.
    bool loaded = false;
};

struct PointCloudImplPotree::Internal {
    // std::priority_queue keeps its greatest entry on top, so comparing by weight makes the walk
    // take the largest node on screen first.
    struct Entry {
        OctreeNode* node;
        float weight;
        bool operator<(const Entry& other) const { return weight < other.weight; }
    };

    // The data argument has been moved from by the time the body runs, which is why the body goes
    // through the member.
    Internal(PointCloudImplPotree* owner, std::shared_ptr<PotreeShared> data, bool primary)
        : owner(owner), shared(std::move(data)), primary(primary), clock(PointCloudFileFormat::nowMilliseconds) {
        shared->users.push_back(this);
        positions.max_load_factor(0.5f);
    }
    // Runs while the shared pointer is still held; dropping that pointer afterwards may free the
    // whole set.
    ~Internal() { leave(); }

    // Works on the set that shared points at now, so it has to be called before shared is
    // replaced.
    void leave() {
        auto& users = shared->users;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
    }

    filament::Engine& engine() const { return *shared->engine; }
    void destroyRenderable();
    // The entity, texture and lists of this implementation.
    void teardown();
    // Gives back the buffers of nodes no implementation drew for TIME_TO_LIVE visits.
    void release();
    void describe();
    void rebuildRenderable(const mat4& world, const double3& eye, const double3& forward);
    void drawBox(DrawList* drawList, const OctreeNode& node, const double3& centre, const double3& half);

    PointCloudImplPotree* owner;
    std::shared_ptr<PotreeShared> shared;
    // The primary reads the data set from disk; a clone takes what the shared set already holds.
    bool primary;
    utils::Entity entity;
    filament::Texture* texture = nullptr;
    // Four bytes per node in visibleList order: a bit mask of the children in view, then the
    // distance to the first of them as a low and a high byte. The fourth byte stays zero.
    std::array<uint8_t, VISIBLE_NODES * 4> visibleNodeData{};
    std::priority_queue<Entry> queue;
    // The same nodes as renderList, sorted by index; the place in this list is the node's texel.
    std::vector<OctreeNode*> visibleList;
    // The nodes chosen by the last visit, in the order the walk took them. A node enters only
    // after its parent did.
    std::vector<OctreeNode*> renderList;
    tsl::robin_map<const OctreeNode*, uint32_t> positions;
    std::vector<uint32_t> levelColors;
    // The nodes the renderable draws, one primitive each, in their order.
    std::vector<OctreeNode*> drawn;
    float slope = 1.0f;
    // Becomes true as the last step of load; until then update returns at once.
    bool ready = false;
    // Milliseconds, read to limit the time a visit spends on loading; setClock can replace it.
    std::function<int64_t()> clock;
};

// Removes the renderable component but keeps the entity and its transform, so a new renderable can
// be built on the same entity. Emptying the drawn list tells release() that this implementation no
// longer holds any node's buffer.
void PointCloudImplPotree::Internal::destroyRenderable() {
    filament::RenderableManager& rm = engine().getRenderableManager();
    if (entity && rm.hasComponent(entity)) {
        rm.destroy(entity);
    }
    drawn.clear();
}

// May be called repeatedly, as each part is checked before it is destroyed. The shared set is left
// alone.
void PointCloudImplPotree::Internal::teardown() {
    destroyRenderable();
    if (entity) {
        engine().getTransformManager().destroy(entity);
        utils::EntityManager::get().destroy(entity);
        entity = {};
    }
    if (texture) {
        engine().destroy(texture);
        texture = nullptr;
    }
    visibleList.clear();
    renderList.clear();
    ready = false;
}

// Answers by trying to open the path; a null path is not a data set.
bool PointCloudImplPotree::isDataSet(const char* path) {
    Potree::FileHandle handle;
    return path && handle.open(path);
}

PointCloudImplPotree::PointCloudImplPotree(PointCloud* node)
    : PointCloudImpl(node),
      internal(std::make_unique<Internal>(this, std::make_shared<PotreeShared>(node->getContext()->getEngine()),
                                          true)) {}

// Joins the source's set without reading anything; load still has to run to make the entity and
// texture.
PointCloudImplPotree::PointCloudImplPotree(PointCloud* node, PointCloudImplPotree& source)
    : PointCloudImpl(node), internal(std::make_unique<Internal>(this, source.internal->shared, false)) {}

PointCloudImplPotree::~PointCloudImplPotree() {
    // The renderable refers to the set's vertex and index buffers, so it must be gone before
    // Internal drops its hold on the set and perhaps frees them.
    internal->teardown();
}

filament::Material* PointCloudImplPotree::material() {
    Context* context = node->getContext();
    // The context keeps the material under its name, so it is built at most once while it stays
    // registered there. Null comes back when the package is absent or does not build.
    if (filament::Material* m = context->findMaterial(MATERIAL_NAME)) {
        return m;
    }
    const auto bytes = EmbeddedResources::find(MATERIAL_PACKAGE);
    if (bytes.empty()) {
        Logger::fatal("PointCloudImplPotree::material() -> missing material package : {}", MATERIAL_PACKAGE);
        return nullptr;
    }
    filament::Material* m =
        filament::Material::Builder().package(bytes.data(), bytes.size()).build(*context->getEngine());
    if (!m) {
        Logger::fatal("PointCloudImplPotree::material() -> material package does not build : {}", MATERIAL_PACKAGE);
        return nullptr;
    }
    context->registerMaterial(MATERIAL_NAME, m);
    m->getDefaultInstance()->setParameter("unitRatio", 1.0f);
    return m;
}

// Returns true on every path; a description or root that does not read is reported through
// failureText instead. The primary first fills the shared set, then the second half, which clones
// run too, makes this implementation's own entity, bounds and texture.
bool PointCloudImplPotree::load(const char* source) {
    Internal& in = *internal;
    // A clone passes null, which std::string cannot be constructed from.
    const std::string path = source ? source : "";
    filament::Engine& engine = in.engine();
    in.teardown();
    if (in.primary) {
        if (in.shared->loaded) {
            // A second load starts a set of its own; clones keep the one they share.
            in.leave();
            // This implementation has left the old set by now, and since the constructor is not
            // run again it must enter itself with the new one.
            in.shared = std::make_shared<PotreeShared>(&engine);
            in.shared->users.push_back(&in);
        }
        PotreeShared& shared = *in.shared;
        shared.loaded = true;
        auto loader = std::make_unique<Potree::NodeLoader>(&engine, path);
        shared.metadata = Potree::Metadata::Load(path);
        if (!shared.metadata) {
            failureText = PointCloudFailure::SET_DESCRIPTION;
            return true;
        }
        const Potree::Metadata& m = *shared.metadata;
        auto octree = std::make_unique<Octree>(&engine);
        octree->scale = m.scale;
        octree->offset = m.offset;
        octree->spacing = m.spacing;
        octree->boxMin = m.boxMin;
        octree->boxMax = m.boxMax;
        octree->centre = (m.boxMin + m.boxMax) * 0.5;
        octree->origin = float3(m.boxMin);
        // Clamped before the conversion, since a depth of -1 would otherwise turn into 4294967295
        // levels.
        octree->depth = uint32_t(std::max(m.depth, 0));
        octree->layout = Potree::AttributeLayout::build(m.attributes);
        octree->loader = std::move(loader);
        OctreeNode* root = octree->makeNode("r", m.boxMin, m.boxMax);
        root->level = 0;
        // The root starts as a proxy covering the first hierarchy chunk, from byte 0;
        // loadHierarchy then replaces that with the real node record.
        root->type = OctreeNode::PROXY;
        root->hierarchyByteOffset = 0;
        root->hierarchyByteSize = m.firstChunkSize;
        root->spacing = m.spacing;
        root->index = 0;
        octree->root = root;
        shared.octree = std::move(octree);
        Potree::NodeLoader& nodeLoader = *shared.octree->loader;
        // The root is read here and now, before a worker exists, so the first visit already has
        // points to upload and a failure is known when load returns.
        if (nodeLoader.handle.ok() && !root->loaded && !root->loading) {
            root->loading = true;
            nodeLoader.loadHierarchy(*root);
            node->statistics.loadedBytes += Potree::NodeLoadJob::load(*root);
        }
        // Without its root (a hierarchy that did not read leaves it a proxy) the set never shows a point.
        if (!nodeLoader.handle.ok() || root->type == OctreeNode::PROXY || !root->loaded) {
            Logger::fatal("PointCloudImplPotree::load() -> the root's points do not read : {}", path);
            failureText = PointCloudFailure::SET_POINTS;
        }
        // Sets in an H5 file get no worker, so update reads their nodes on its own thread.
        if (nodeLoader.handle.ok() && !nodeLoader.handle.isH5()) {
            shared.octree->worker = std::make_unique<Potree::NodeLoadWorker>(*shared.octree);
        }
        auto* indices = static_cast<uint32_t*>(std::malloc(OctreeNode::MAX_POINTS * sizeof(uint32_t)));
        if (!indices) {
            Logger::fatal("PointCloudImplPotree::load() -> no memory for the index buffer : {}", path);
            // Without an octree neither this implementation nor a clone of it gets past the check
            // further down, so none becomes ready.
            shared.octree.reset();
            return true;
        }
        for (uint32_t i = 0; i < OctreeNode::MAX_POINTS; ++i) {
            indices[i] = i;
        }
        shared.indexBuffer = filament::IndexBuffer::Builder()
                                 .indexCount(uint32_t(OctreeNode::MAX_POINTS))
                                 .bufferType(filament::IndexBuffer::IndexType::UINT)
                                 .build(engine);
        // The engine owns the index memory from here on and gives it back through freeBlock.
        shared.indexBuffer->setBuffer(engine, filament::IndexBuffer::BufferDescriptor(
                                                  indices, OctreeNode::MAX_POINTS * sizeof(uint32_t), freeBlock));
    }
    // Stops a clone whose source has no octree; it keeps no entity and stays not ready.
    if (!in.shared->octree) {
        return true;
    }
    const Octree& octree = *in.shared->octree;
    const Potree::Metadata& m = *in.shared->metadata;

    // The records are relative to the octree's origin, which the entity adds back.
    in.entity = utils::EntityManager::get().create();
    filament::TransformManager& tm = engine.getTransformManager();
    // A child of the node's own entity, so the points follow the node's transform.
    tm.create(in.entity, tm.getInstance(node->getEntity()), mat4f::translation(octree.origin));

    double3 low = octree.boxMin;
    double3 high = octree.boxMax;
    // The range of the position attribute is preferred to the octree's box, provided both ends are
    // finite. The first attribute of that name settles it.
    for (const Potree::Metadata::Attribute& a : m.attributes) {
        if (a.name == "position") {
            if (finite(a.min) && finite(a.max)) {
                low = a.min;
                high = a.max;
            }
            break;
        }
    }
    // With low (0, 0, 0) and high (2, 4, 4) the centre is (1, 2, 2), the size has length 6 and the
    // radius is 3.
    PointCloudBounds& b = *bounds;
    b.bMax = float3(high);
    b.bMin = float3(low);
    b.center = float3((low + high) * 0.5);
    b.bSize = float3(high - low);
    b.radius = length(b.bSize) * 0.5f;
    b.colored = (octree.layout.kinds & Potree::AttributeKind::COLOR) != 0;

    in.texture = filament::Texture::Builder()
                     .width(uint32_t(VISIBLE_NODES))
                     .height(1)
                     .levels(1)
                     .sampler(filament::Texture::Sampler::SAMPLER_2D)
                     .format(filament::Texture::InternalFormat::RGBA8)
                     .build(engine);
    in.visibleNodeData.fill(0);
    if (filament::MaterialInstance* mi = node->getMaterialInstance()) {
        // The texels hold bit masks and distances, not colours, so filtering between neighbours
        // would make nonsense values.
        const filament::TextureSampler sampler(filament::TextureSampler::MinFilter::NEAREST,
                                               filament::TextureSampler::MagFilter::NEAREST,
                                               filament::TextureSampler::WrapMode::CLAMP_TO_EDGE);
        mi->setParameter("visibleNodes", in.texture, sampler);
        mi->setParameter("visibleNodeInitialOffset", 0.0f);
        mi->setParameter("octreeLevel", 0.0f);
        mi->setParameter("octreeSize", float(octree.boxMax.x - octree.boxMin.x));
        mi->setParameter("octreeSpacing", float(octree.spacing));
        mi->setParameter("slope", 1.0f);
    }
    // The depth is unsigned, so it is limited before the cast to keep it from turning negative.
    in.levelColors = levelColors(int32_t(std::min<uint32_t>(octree.depth, uint32_t(INT32_MAX))));
    in.ready = true;
    return true;
}

// Reads nothing from disk. A clone of a set that failed to load is still returned, but it draws
// nothing.
std::unique_ptr<PointCloudImpl> PointCloudImplPotree::clone(PointCloud* other) {
    auto copy = std::make_unique<PointCloudImplPotree>(other, *this);
    copy->load(nullptr);
    return copy;
}

void PointCloudImplPotree::Internal::drawBox(DrawList* drawList, const OctreeNode& n, const double3& centre,
                                             const double3& half) {
    if (!drawList || levelColors.empty()) {
        return;
    }
    // Levels beyond the table take its last colour.
    const uint32_t color = levelColors[size_t(std::clamp<int32_t>(n.level, 0, int32_t(levelColors.size()) - 1))];
    // The two results are added up so that popStyle takes back exactly what was pushed.
    const int pushed = drawList->pushStyleColor(DrawListStyle::POINT_COLOR, color) +
                       drawList->pushStyleColor(DrawListStyle::LINE_COLOR, color);
    drawList->addBox(centre, half);
    drawList->popStyle(size_t(pushed));
    const std::string level = std::to_string(n.level);
    drawList->addText(level.c_str(), level.size(), centre);
}

void PointCloudImplPotree::update(SceneVisitor& visitor) {
    Internal& in = *internal;
    if (!in.ready || !visitor.screen()) {
        return;
    }
    Octree& octree = *in.shared->octree;
    in.visibleList.clear();
    in.renderList.clear();
    // describe() only adds child bits and treats a zero distance as unset, so leftovers from the
    // last visit would corrupt the result.
    in.visibleNodeData.fill(0);

    const mat4 world = node->getWorldTransform();
    const SceneVisitor::CameraSnapshot& camera = visitor.snapshot();
    Impl::Frustum frustum;
    frustum.setMatrix(camera.matrices.projectionView);

    // The tangent of half the vertical field of view (the half height for a parallel projection).
    double slope = 1.0;
    const Camera* cam = visitor.screen()->getCamera();
    if (cam && cam->isOrthographic()) {
        // For a parallel projection this entry is one over the half height: a half height of 5
        // gives 0.2, and so a slope of 5.
        slope = std::abs(1.0 / camera.matrices.projection[1][1]);
    } else {
        // Unprojects the centre and the top edge of the view and takes the tangent of the angle
        // between them. For a 90 degree field of view the angle is 45 degrees and the slope 1. The
        // clamp keeps rounding from pushing the cosine outside the range of acos.
        const mat4& q = camera.matrices.inverseProjection;
        double4 a = q * double4(0.0, 0.0, 1.0, 1.0);
        double4 c = q * double4(0.0, 1.0, 1.0, 1.0);
        a /= a.w;
        c /= c.w;
        slope = std::tan(std::acos(std::clamp(dot(a, c) / (length(a) * length(c)), -1.0, 1.0)));
    }
    // The slope is a divisor below, so zero, negative, infinite and NaN values fall back to 1.
    if (!(std::isfinite(slope) && slope > 0.0)) {
        slope = 1.0;
    }
    in.slope = float(slope);
    if (filament::MaterialInstance* mi = node->getMaterialInstance()) {
        mi->setParameter("slope", in.slope);
    }

    in.queue = {};
    in.queue.push({octree.root, HIGHEST});
    // Pixels covered by one unit at distance one: a viewport 1000 high with slope 0.5 gives 1000.
    const float projFactor = float(camera.viewport[3] * 0.5 / slope);
    const uint64_t budget = visibility->pointBudget;
    const uint64_t loadLimit = visibility->nodeLoadsPerFrame;
    const uint64_t uploadLimit = 4 * loadLimit;
    const uint64_t maxLevel = visibility->maxOctreeLevel;
    const float2 clip = display->clipRangeY + display->rangeOffset.y;
    // The two ends of the clip range may come in either order.
    const float clipLow = std::min(clip.x, clip.y);
    const float clipHigh = std::max(clip.x, clip.y);
    const double3 eye = camera.matrices.cameraPosition;
    // The camera looks down its negative z axis, hence the sign.
    const double3 forward = -normalize(camera.matrices.model[2].xyz);
    const bool boxes = visibility->showCellBoxes;
    auto* drawList = boxes ? static_cast<DrawList*>(visitor.drawList()) : nullptr;
    Potree::NodeLoader& loader = *octree.loader;
    Potree::NodeLoadWorker* worker = octree.worker.get();
    // Finished reads are taken in before the walk, so their nodes can be uploaded and drawn in
    // this same visit.
    if (worker) {
        for (Potree::NodeLoadWorker::Finished& f : worker->collect()) {
            node->statistics.loadedBytes += Potree::NodeLoadJob::finish(*f.first.node, std::move(f.second));
        }
    }
    uint64_t pointSum = 0;
    uint64_t loads = 0;
    uint64_t uploads = 0;
    const int64_t start = in.clock();

    while (!in.queue.empty()) {
        OctreeNode* n = in.queue.top().node;
        in.queue.pop();
        double3 c, e;
        PointBuffers::worldBox(world, n->centre(), n->halfExtents(), c, e);
        // Skipping a node skips its whole subtree, because children are queued only after their
        // parent has been drawn.
        if (!frustum.intersectsBox(c, e)) {
            continue;
        }
        const float nodeLow = float(std::min(c.y - e.y, c.y + e.y));
        const float nodeHigh = float(std::max(c.y - e.y, c.y + e.y));
        // Two ranges overlap when the higher of the lows is not above the lower of the highs. A
        // node from 2 to 4 against a clip range of 5 to 9 compares 5 with 4 and is skipped.
        if (!(std::max(nodeLow, clipLow) <= std::min(nodeHigh, clipHigh) + 0.0001f)) {
            continue;
        }
        // Points count as soon as a node is reached, even if it is not loaded yet. With a budget
        // of 100000 and nodes of 60000, 30000 and 20000 points the walk ends at the third, without
        // trying smaller nodes further back.
        pointSum += n->numPoints;
        if (pointSum > budget) {
            break;
        }
        // A node is in the living list exactly while its count is above zero, so it is added once
        // even when several implementations reach it.
        if (n->timeToLive <= 0) {
            octree.living.push_back(n);
        }
        n->timeToLive = TIME_TO_LIVE;
        // The first load of a visit ignores the time limit, so slow reads still make progress. The
        // loading and broken flags keep a node from being requested again, and the pending check
        // stops the worker's queue from growing past the limit.
        if (loads < loadLimit && loader.handle.ok() && !n->loaded && !n->loading && !n->broken &&
            (loads == 0 || in.clock() - start < LOAD_MILLISECONDS) && (!worker || worker->pending() < loadLimit)) {
            n->loading = true;
            // A proxy's own record is in a hierarchy chunk not read so far, so that has to come
            // before its points.
            if (n->type == OctreeNode::PROXY) {
                loader.loadHierarchy(*n);
            }
            Potree::NodeRead read;
            if (!worker) {
                node->statistics.loadedBytes += Potree::NodeLoadJob::load(*n);
            } else if (Potree::NodeLoadJob::prepare(*n, read)) {
                // Its points come to a later visit; until then it is drawn as a node not yet loaded is.
                worker->request(std::move(read));
            }
            ++loads;
        }
        if (uploads < uploadLimit) {
            uploads += n->upload(in.engine());
        }
        // A node without its upload also holds back its children, so detail never appears without
        // the coarser levels above it.
        if (!n->uploaded) {
            continue;
        }
        in.renderList.push_back(n);
        if (boxes) {
            in.drawBox(drawList, *n, c, e);
        }
        // Every drawn node is described to the material.
        if (in.renderList.size() >= VISIBLE_NODES) {
            break;
        }
        // A child is half its parent's size, so half the parent's radius is the child's. Half
        // extents of (2, 4, 4) have length 6 and give r = 3.
        const float r = float(length(e) * 0.5);
        for (OctreeNode* h : n->children) {
            // Negative levels are sorted out before the cast, which would turn them into huge
            // values.
            if (!h || h->level < 0 || uint64_t(h->level) > maxLevel) {
                continue;
            }
            const float d = float(length((world * double4(h->centre(), 1.0)).xyz - eye));
            // With a factor of 1000 and r = 3, a child at distance 15 measures 200 and is queued,
            // while at distance 30 it measures 100 and is left out.
            const float s = projFactor * r / d;
            if (s > PUSH_PIXELS) {
                // With the camera inside the child's sphere the size says little, or is infinite
                // at distance zero, so the child goes to the front.
                in.queue.push({h, d < r ? HIGHEST : s});
            }
        }
    }

    // The order matters: both steps after the walk read renderList, and buffers are given back
    // only once this implementation's renderable matches the new choice.
    in.describe();
    in.rebuildRenderable(world, eye, forward);
    in.release();
}

void PointCloudImplPotree::Internal::describe() {
    // Sorted on a copy, since the loop below needs every parent placed before its children to find
    // it in positions.
    visibleList = renderList;
    // The root and the first node made from a hierarchy record share index 0: the root, a level up, comes first.
    std::sort(visibleList.begin(), visibleList.end(), [](const OctreeNode* a, const OctreeNode* b) {
        return a->index != b->index ? a->index < b->index : a->level < b->level;
    });
    positions.clear();
    for (uint32_t p = 0; p < visibleList.size(); ++p) {
        const OctreeNode* v = visibleList[p];
        positions[v] = p;
        auto parent = v->parent ? positions.find(v->parent) : positions.end();
        if (parent == positions.end()) {
            continue;
        }
        const uint32_t q = parent->second;
        uint8_t* entry = &visibleNodeData[size_t(q) * 4];
        // A child with index 3 sets the value 8.
        entry[0] |= uint8_t(1u << v->childIndex);
        // Children come after their parent, so a real distance is at least 1 and zero can mean
        // unset. The smallest distance is kept, low byte first: 300 is stored as 44 and 1.
        const uint32_t distance = entry[1] | uint32_t(entry[2]) << 8;
        if (distance == 0 || distance > p - q) {
            entry[1] = uint8_t(p - q);
            entry[2] = uint8_t((p - q) >> 8);
        }
    }
    // The engine may read the pixels after this call returns, while the next visit clears the
    // array, so it gets a copy of its own. Without memory the texture keeps its previous contents.
    auto* block = static_cast<uint8_t*>(std::malloc(visibleNodeData.size()));
    if (!block) {
        return;
    }
    std::memcpy(block, visibleNodeData.data(), visibleNodeData.size());
    texture->setImage(engine(), 0,
                      filament::Texture::PixelBufferDescriptor(block, visibleNodeData.size(),
                                                               filament::Texture::Format::RGBA,
                                                               filament::Texture::Type::UBYTE, freeBlock));
}

void PointCloudImplPotree::Internal::rebuildRenderable(const mat4& world, const double3& eye,
                                                       const double3& forward) {
    struct Drawn {
        OctreeNode* node;
        float depth;
    };
    std::vector<Drawn> order;
    order.reserve(renderList.size());
    for (OctreeNode* n : renderList) {
        // Nodes without points hold drawn children up in the texture but draw nothing themselves.
        if (n->vertexBuffer) {
            // Depth is measured along the view direction, not as the straight distance to the eye.
            order.push_back({n, float(dot(forward, (world * double4(n->centre(), 1.0)).xyz - eye))});
        }
    }
    // Farthest first, for blending.
    std::sort(order.begin(), order.end(), [](const Drawn& a, const Drawn& b) { return a.depth > b.depth; });
    filament::RenderableManager& rm = engine().getRenderableManager();
    // An unchanged list in an unchanged order keeps the renderable as it is. After release() has
    // destroyed it, this test fails and the next visit builds it anew.
    const bool same = rm.hasComponent(entity) && order.size() == drawn.size() &&
                      std::equal(order.begin(), order.end(), drawn.begin(),
                                 [](const Drawn& a, const OctreeNode* b) { return a.node == b; });
    if (same) {
        return;
    }
    // Comes before the early return, so that a view with nothing to draw does not keep showing the
    // old nodes.
    destroyRenderable();
    filament::MaterialInstance* mi = owner->getNode()->getMaterialInstance();
    if (order.empty() || !mi) {
        return;
    }
    const Octree& octree = *shared->octree;
    // The records start at the octree's origin, so the box in entity space runs from zero to this
    // size.
    const float3 size = float3(octree.boxMax - octree.boxMin);
    using Primitive = filament::RenderableManager::PrimitiveType;
    filament::RenderableManager::Builder builder(order.size());
    // Culling is off, but the engine still wants a box with some thickness.
    builder.boundingBox(filament::Box{size * 0.5f, max(abs(size) * 0.5f, float3(1e-4f))})
        .culling(false)
        .castShadows(false)
        .receiveShadows(false);
    for (size_t j = 0; j < order.size(); ++j) {
        OctreeNode* n = order[j].node;
        // The blend order follows the sorting, farthest first; it has 16 bits, so primitives past
        // 65535 share the last value.
        builder.geometry(j, Primitive::POINTS, n->vertexBuffer, shared->indexBuffer, 0, size_t(n->numPoints))
            .material(j, mi)
            .blendOrder(j, uint16_t(std::min<size_t>(j, UINT16_MAX)));
        drawn.push_back(n);
    }
    builder.build(engine(), entity);
}

// The living list belongs to the whole set, so a visit by any implementation lowers the counts,
// and a walk that reaches a node sets its count back to full.
void PointCloudImplPotree::Internal::release() {
    auto& living = shared->octree->living;
    for (size_t i = 0; i < living.size();) {
        OctreeNode* n = living[i];
        if (--n->timeToLive > 0) {
            ++i;
            continue;
        }
        n->timeToLive = 0;
        // Another implementation still drawing the node lets its renderable go first.
        for (Internal* user : shared->users) {
            // The engine must not be left with a renderable whose vertex buffer is gone. The other
            // implementation builds a new one on its next visit.
            if (std::find(user->drawn.begin(), user->drawn.end(), n) != user->drawn.end()) {
                user->destroyRenderable();
            }
        }
        shared->octree->releaseBuffer(*n);
        // The last entry fills the gap and i stays put, so the moved node is examined next instead
        // of being skipped.
        living[i] = living.back();
        living.pop_back();
    }
}

// Null before a successful load, in step with an entityCount of 0.
const utils::Entity* PointCloudImplPotree::entities() const {
    return internal->entity ? &internal->entity : nullptr;
}

size_t PointCloudImplPotree::entityCount() const {
    return internal->entity ? 1 : 0;
}

uint32_t PointCloudImplPotree::checksum(uint32_t seed) {
    const Internal& in = *internal;
    const uint64_t entries = VISIBLE_NODES;
    seed = crc32(seed, &entries, sizeof(entries));
    seed = crc32(seed, in.visibleNodeData.data(), in.visibleNodeData.size());
    // The texture alone does not tell a lone root from no node at all, nor one set of leaves from another.
    const uint32_t count = uint32_t(in.drawn.size());
    seed = crc32(seed, &count, sizeof(count));
    // Goes in drawing order, so a different sorting changes the sum too. The level is included
    // because the index alone does not tell the root from the other node with index 0.
    for (const OctreeNode* n : in.drawn) {
        seed = crc32(seed, &n->index, sizeof(n->index));
        seed = crc32(seed, &n->level, sizeof(n->level));
    }
    return parameterChecksum(seed);
}

bool PointCloudImplPotree::ready() const {
    return internal->ready;
}

// Null when no set is loaded; the shared set keeps ownership.
const Potree::Octree* PointCloudImplPotree::octree() const {
    return internal->shared->octree.get();
}

// The next visit or load replaces the contents behind this reference.
const std::vector<Potree::OctreeNode*>& PointCloudImplPotree::renderList() const {
    return internal->renderList;
}

const std::vector<Potree::OctreeNode*>& PointCloudImplPotree::visibleList() const {
    return internal->visibleList;
}

const uint8_t* PointCloudImplPotree::visibleNodeData() const {
    return internal->visibleNodeData.data();
}

float PointCloudImplPotree::slope() const {
    return internal->slope;
}

// An empty function brings back the default clock, so the walk always has one to call.
void PointCloudImplPotree::setClock(std::function<int64_t()> now) {
    internal->clock = now ? std::move(now) : std::function<int64_t()>(PointCloudFileFormat::nowMilliseconds);
}

} // namespace Tulm
