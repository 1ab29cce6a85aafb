/*
 * Opens a point cloud file as a scene node, leaving the reading and drawing to an implementation
 * chosen from what the path holds. create resolves the path, probes HDF5 files, picks the
 * implementation, gives the node a material instance and then loads. The node itself keeps the
 * display settings, the bounds and the outcome of the load; applyMaterial carries the settings to
 * the material, while drawing, checksums and entity lists are passed on to the implementation.
 */
#include "Tulm/PointCloud/PointCloud.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Format/HDF5Probe.h"
#include "Tulm/PointCloud/PointCloudFailure.h"
#include "Tulm/PointCloud/PointCloudFileDetection.h"
#include "Tulm/PointCloud/PointCloudFileFormat.h"
#include "Tulm/PointCloud/PointCloudImplAsciiGrid.h"
#include "Tulm/PointCloud/PointCloudImplGrid.h"
#include "Tulm/PointCloud/PointCloudImplPotree.h"
#include "Tulm/PointCloud/PointCloudImplStreamingGrid.h"
#include "Tulm/PointCloud/detail/PotreeFileHandle.h"
#include "Tulm/Resource/ResourceManager.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <string>

namespace Tulm {

using namespace filament::math;

namespace {

// Materials may declare just some of the parameters, and setting an undeclared one is an error in
// Filament.
template <typename T> void setIfDeclared(filament::MaterialInstance* mi, const char* name, const T& value) {
    if (mi->getMaterial()->hasParameter(name)) {
        mi->setParameter(name, value);
    }
}

} // namespace

PointCloud::PointCloud(Context* context) : Node(context) {}

PointCloud::~PointCloud() {
    // The implementation takes the renderable down before the material instance it draws with goes.
    impl.reset();
    if (materialInstance) {
        getContext()->getEngine()->destroy(materialInstance);
    }
}

// The first match wins, in the order file format, Potree set, HDF5 grid; passesProbe relies on the
// last two keeping this order.
PointCloud::Kind PointCloud::kindOf(const char* path) {
    switch (PointCloudFileFormat::detect(path)) {
    case PointCloudFileFormat::ASCII:
    case PointCloudFileFormat::BINARY_COMPRESSED:
    case PointCloudFileFormat::BINARY_BIG_ENDIAN:
        // Compressed and big-endian binary files go the same way as text, despite the name of the
        // kind.
        return Kind::ASCII_GRID;
    case PointCloudFileFormat::BINARY:
        return Kind::STREAMING_GRID;
    default:
        break;
    }
    if (PointCloudImplPotree::isDataSet(path)) {
        return Kind::POTREE;
    }
    if (PointCloudImplGrid::isGridFile(path)) {
        return Kind::HDF5_GRID;
    }
    return Kind::NONE;
}

std::unique_ptr<PointCloudImpl> PointCloud::makeImplementation(PointCloud* node, const char* path) {
    switch (kindOf(path)) {
    case Kind::ASCII_GRID:
        return std::make_unique<PointCloudImplAsciiGrid>(node);
    case Kind::STREAMING_GRID:
        return std::make_unique<PointCloudImplStreamingGrid>(node);
    case Kind::POTREE:
        return std::make_unique<PointCloudImplPotree>(node);
    case Kind::HDF5_GRID:
        return std::make_unique<PointCloudImplGrid>(node);
    default:
        return nullptr;
    }
}

bool PointCloud::passesProbe(const std::string& path) {
    if (!Format::HDF5Probe::hasSignature(path)) {
        return true;
    }
    return Format::HDF5Probe::passes("point cloud", path, [&path] {
        // As `kindOf` and the load take it: a Potree set first, then a grid.
        if (PointCloudImplPotree::isDataSet(path.c_str())) {
            return Potree::ProbeSet(path);
        }
        // An HDF5 file that is no grid passes here; create turns it down afterwards, when kindOf
        // finds no kind for it.
        return !PointCloudImplGrid::isGridFile(path.c_str()) || PointCloudImplGrid::probe(path.c_str());
    });
}

// Null means an unresolved path, a failed probe (the one case that sets `refused`) or an unknown
// kind of file. A load that fails still gives a node, whose failure() tells why.
PointCloud* PointCloud::create(Context* context, const char* path, bool* refused) {
    if (refused) {
        *refused = false;
    }
    auto* node = new PointCloud(context);
    std::string resolved;
    ResourceManager* resources = context->getResourceManager();
    if (!path || !resources || !resources->resolvePath(path, resolved)) {
        node->destroy();
        return nullptr;
    }
    if (!passesProbe(resolved)) {
        if (refused) {
            *refused = true;
        }
        node->destroy();
        return nullptr;
    }
    node->impl = makeImplementation(node, resolved.c_str());
    if (!node->impl) {
        node->destroy();
        return nullptr;
    }
    // The material comes before the load, since PointBuffers::updateRenderable builds no
    // renderable for a node without a material instance.
    node->createMaterialInstance();
    node->applyMaterial();
    node->loaded = node->impl->load(resolved.c_str());
    // A Potree load is always taken; a set that did not read stays not ready.
    if (auto* potree = dynamic_cast<PointCloudImplPotree*>(node->impl.get())) {
        node->loaded = node->loaded && potree->ready();
    }
    // A load may be taken and still have failed (a Potree set without its root): clones are told so too.
    node->loadFailure = node->impl->failure();
    node->loaded = node->loaded && !node->loadFailure;
    return node;
}

// What the implementation reports now comes first, even after a good load; then the outcome kept
// from the load. With no reason kept, an implementation means the kind was known but the file
// unreadable, and none means it was no point cloud.
const char* PointCloud::failure() const {
    if (const char* why = impl ? impl->failure() : nullptr) {
        return why;
    }
    if (loaded) {
        return nullptr;
    }
    return loadFailure ? loadFailure : impl ? PointCloudFailure::UNREADABLE : PointCloudFailure::NOT_A_CLOUD;
}

// The clone gets its own material instance, so its display settings can differ from the source's.
// Settings, bounds and material are in place before the implementation is cloned, as it is handed
// this node.
PointCloud::PointCloud(PointCloud& source) : Node(source.getContext()) {
    display = source.display;
    visibility = source.visibility;
    bounds = source.bounds;
    if (source.impl) {
        filament::Material* material = source.impl->material();
        materialInstance = material ? material->createInstance() : nullptr;
        applyMaterial();
        impl = source.impl->clone(this);
        loaded = source.loaded;
        loadFailure = source.loadFailure;
    }
}

PointCloud* PointCloud::clone() {
    return new PointCloud(*this);
}

void PointCloud::createMaterialInstance() {
    if (filament::Material* material = impl->material()) {
        materialInstance = material->createInstance();
    }
}

// The y offset also moves the highlight and colormap ranges: an offset of (1, 2, 3) adds 1 to the
// X clip range, 2 to the Y clip, highlight and colormap ranges, and 3 to the Z clip range.
PointCloud::MaterialValues PointCloud::materialValues() const {
    const PointCloudDisplayParameters& d = display;
    const float3 offset = d.rangeOffset;
    MaterialValues v;
    v.clipRangeX = d.clipRangeX + offset.x;
    v.clipRangeY = d.clipRangeY + offset.y;
    v.clipRangeZ = d.clipRangeZ + offset.z;
    v.highlightRange = d.highlightRange + offset.y;
    v.colormapRange = d.colormapRange + offset.y;
    v.baseColorFactor = d.useOverrideColor ? 1.0f : 0.0f;
    v.colormapFactor = d.useColormap ? 1.0f : 0.0f;
    v.opacityClampFactor = d.useDepthTest ? 0.0f : 1.0f;
    return v;
}

// The instance keeps its own copies of the values, so a change to `display` shows only after
// another call.
void PointCloud::applyMaterial() {
    filament::MaterialInstance* mi = materialInstance;
    if (!mi) {
        return;
    }
    const PointCloudDisplayParameters& d = display;
    const MaterialValues v = materialValues();
    setIfDeclared(mi, "baseColor", d.baseColor);
    setIfDeclared(mi, "highlightColor", d.highlightColor);
    setIfDeclared(mi, "clipDistance", d.clipDistance);
    setIfDeclared(mi, "clipRangeX", v.clipRangeX);
    setIfDeclared(mi, "clipRangeY", v.clipRangeY);
    setIfDeclared(mi, "clipRangeZ", v.clipRangeZ);
    setIfDeclared(mi, "highlightRange", v.highlightRange);
    setIfDeclared(mi, "colormapRange", v.colormapRange);
    setIfDeclared(mi, "pointSize", d.pointSize);
    setIfDeclared(mi, "opacity", d.opacity);
    setIfDeclared(mi, "baseColorFactor", v.baseColorFactor);
    setIfDeclared(mi, "colormapFactor", v.colormapFactor);
    setIfDeclared(mi, "opacityClampFactor", v.opacityClampFactor);
    setIfDeclared(mi, "useRoundedPoint", d.useRoundedPoint);
    setIfDeclared(mi, "useTwinkling", d.useTwinkling);
    setIfDeclared(mi, "useAdaptivePoint", d.useAdaptivePoint);
    // Whatever the material declares: without the depth test, depth is neither written nor compared.
    mi->setDepthWrite(d.useDepthTest);
    mi->setDepthCulling(d.useDepthTest);
}

const utils::Entity* PointCloud::renderables() const {
    return impl ? impl->entities() : nullptr;
}

size_t PointCloud::renderableCount() const {
    return impl ? impl->entityCount() : 0;
}

void PointCloud::accept(SceneVisitor& visitor, float) {
    if (impl) {
        impl->update(visitor);
    }
}

// Without an implementation the seed comes back unchanged, so a running checksum is not disturbed.
uint32_t PointCloud::contentChecksum(uint32_t seed) {
    return impl ? impl->checksum(seed) : seed;
}

Node::Bounds PointCloud::localBounds() const {
    Bounds b{};
    if (!impl) {
        return b;
    }
    // Widening to double before the sum keeps large float bounds from overflowing; a minimum of -1
    // and a maximum of 3 give centre 1 and half size 2.
    for (int i = 0; i < 3; ++i) {
        b.center[i] = (double(bounds.bMin[i]) + double(bounds.bMax[i])) / 2.0;
        b.halfExtent[i] = (double(bounds.bMax[i]) - double(bounds.bMin[i])) / 2.0;
    }
    return b;
}

} // namespace Tulm
