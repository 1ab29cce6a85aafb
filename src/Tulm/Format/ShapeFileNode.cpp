/*
 * Turns the parts of a shape source into Filament entities parented to the node, each with its own
 * transform and, when it has something to draw, a renderable. load() opens the source, matches the
 * number of part records to it, then has loadShapeObjects() convert each part's points and lines
 * and pass them to the current part renderer. Every finished part widens the node's bounds. The
 * entity list handed to the engine is a copy, rebuilt at the end of load().
 */
#include "Tulm/Format/ShapeFileNode.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Format/ShapeObjectIterator.h"
#include "Tulm/Format/ShapePartRenderer.h"
#include "Tulm/Format/SimplifyPolyline.h"
#include "Tulm/Core/Logger.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tulm::Format {

using filament::math::double3;
using filament::math::float3;
using filament::math::float4;

namespace {

constexpr double SimplifyTolerance = 0.05;

// One slot serves all nodes, and null stands for the built-in renderer. The pointer is only
// stored, not owned, so a renderer set here must outlive its use.
ShapePartRenderer*& rendererSlot() {
    static ShapePartRenderer* renderer = nullptr;
    return renderer;
}

// Equal minimum and maximum pass, so a single point or a flat layer is valid. NaN needs the
// explicit finite test, since `max < min` is false for it.
bool isFiniteBox(const double* min, const double* max) {
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(min[k]) || !std::isfinite(max[k]) || max[k] < min[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

// Dropping a Part frees only its renderable; the entity is a plain handle, so destroyPart() has to
// run before a record is removed from the vector.
struct ShapeFileNode::Part {
    utils::Entity entity;
    bool loaded = false;
    Bounds box{};
    double3 translation{0.0};
    std::unique_ptr<ShapePartRenderable> renderable;
};

struct ShapeFileNode::Impl {
    ShapeFileNode* node = nullptr;
    Context* context = nullptr;
    std::vector<Part> parts;
    std::vector<utils::Entity> entities;
    Bounds bounds{};
    bool hasBounds = false;

    void addPart() {
        Part part;
        part.entity = context->getEntityManager()->create();
        filament::TransformManager& transforms = *context->getTransformManager();
        // Parenting to the node's transform is what makes a part's translation count in the node's
        // frame.
        transforms.create(part.entity, transforms.getInstance(node->getEntity()));
        parts.push_back(std::move(part));
    }

    // The entity's components go first, then the objects the renderable owns, then the entity.
    void destroyPart(Part& part) {
        context->getEngine()->destroy(part.entity);
        part.renderable.reset();
        context->getEntityManager()->destroy(part.entity);
    }

    // The first box is taken whole; merging it with the default one would pull the origin into the
    // bounds. Later boxes merge through their edges: centre 0, half 1 with centre 4, half 1 spans
    // -1 to 5, giving centre 2, half 3.
    void includeInBounds(const Bounds& box) {
        if (!hasBounds) {
            bounds = box;
            hasBounds = true;
            return;
        }
        for (int k = 0; k < 3; ++k) {
            const double lo = std::min(bounds.center[k] - bounds.halfExtent[k], box.center[k] - box.halfExtent[k]);
            const double hi = std::max(bounds.center[k] + bounds.halfExtent[k], box.center[k] + box.halfExtent[k]);
            bounds.center[k] = (lo + hi) * 0.5;
            bounds.halfExtent[k] = (hi - lo) * 0.5;
        }
    }
};

// The answer of load() is dropped: a path that no source reads still yields a node, one with zero
// parts.
ShapeFileNode* ShapeFileNode::create(Context* context, const std::string& path) {
    auto* node = new ShapeFileNode(context);
    node->load(path);
    return node;
}

ShapeFileNode::ShapeFileNode(Context* context) : Node(context), impl(std::make_unique<Impl>()) {
    impl->node = this;
    impl->context = context;
}

ShapeFileNode::~ShapeFileNode() {
    for (Part& part : impl->parts) {
        impl->destroyPart(part);
    }
}

void ShapeFileNode::setPartRenderer(ShapePartRenderer* renderer) {
    rendererSlot() = renderer;
}

ShapePartRenderer* ShapeFileNode::partRenderer() {
    static ShapePartRenderer builtIn;
    ShapePartRenderer* renderer = rendererSlot();
    return renderer ? renderer : &builtIn;
}

// The colour is not remembered by the node: it reaches only parts that have a renderable now, so
// call it after loading.
void ShapeFileNode::setStyle(const float4& rgba) {
    for (Part& part : impl->parts) {
        if (part.renderable) {
            part.renderable->setStyle(rgba);
        }
    }
}

bool ShapeFileNode::load(const std::string& path) {
    std::unique_ptr<ShapeObjectIterator> source = openShapeSource(path);
    if (!source) {
        Tulm::Logger::warn("ShapeFileNode::load() -> no shape source for : {}", path);
        return false;
    }
    // A negative count must become 0 here, because cast to size_t it would be enormous and the
    // growing loop below would not end.
    const int count = std::max(0, source->partCount());
    // Existing records are reused with their entities; only the surplus is destroyed, from the
    // back, so the remaining indices still match the source's parts.
    while (impl->parts.size() > size_t(count)) {
        impl->destroyPart(impl->parts.back());
        impl->parts.pop_back();
    }
    while (impl->parts.size() < size_t(count)) {
        impl->addPart();
    }
    for (int i = 0; i < source->partCount() && size_t(i) < impl->parts.size(); ++i) {
        loadShapeObjects(*source, i);
    }
    impl->entities.clear();
    for (const Part& part : impl->parts) {
        impl->entities.push_back(part.entity);
    }
    return count > 0;
}

void ShapeFileNode::loadShapeObjects(ShapeObjectIterator& source, int index) {
    if (index < 0 || size_t(index) >= impl->parts.size()) {
        return;
    }
    Part& part = impl->parts[size_t(index)];
    // Selecting comes first because bounds, object count and type all describe the source's
    // current part.
    source.selectPart(index);
    ShapePartGeometry geometry;

    const double* min = source.boundsMin();
    const double* max = source.boundsMax();
    if (!isFiniteBox(min, max)) {
        Tulm::Logger::warn("ShapeFileNode::loadShapeObjects() -> invalid bounds in part : {}", index);
        return;
    }
    const double3 c((min[0] + max[0]) * 0.5, (min[1] + max[1]) * 0.5, (min[2] + max[2]) * 0.5);
    // The centre is subtracted in double, before anything narrows to float. With centre (100, 200,
    // 10), the source point (103, 205, 12) becomes (3, 2, -5).
    auto toScene = [&c](const SHPObject& o, int k) {
        return double3(o.padfX[k] - c.x, o.padfZ[k] - c.z, -(o.padfY[k] - c.y));
    };

    const int objects = source.objectCount();
    std::vector<double3> line;
    for (int i = 0; i < objects; ++i) {
        SHPObject* o = source.readObject(i);
        if (!o) {
            continue;
        }
        const int type = source.shapeType();
        switch (type) {
        case SHPT_POINT:
        case SHPT_POINTZ:
            for (int k = 0; k < o->nVertices; ++k) {
                geometry.points.emplace_back(toScene(*o, k));
            }
            break;
        case SHPT_ARC:
        case SHPT_ARCZ:
        case SHPT_POLYGON:
        case SHPT_POLYGONZ: {
            const bool closed = type == SHPT_POLYGON || type == SHPT_POLYGONZ;
            // Each path or ring of the object is its own polyline: joined, they would draw bogus connections.
            const int parts = std::max(1, o->nParts);
            for (int p = 0; p < parts; ++p) {
                // A part ends where the next starts, and the last ends at the vertex count: starts
                // {0, 4} with 10 vertices give 0 to 3 and 4 to 9. Without part starts, all
                // vertices form one run.
                const int first = o->nParts > 0 ? o->panPartStart[p] : 0;
                const int last = o->nParts > 0 && p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
                if (last - first < 2) {
                    continue;
                }
                line.clear();
                for (int k = first; k < last; ++k) {
                    line.push_back(toScene(*o, k));
                }
                const std::vector<float3> reduced = simplifyPolyline(line, SimplifyTolerance);
                ShapePartGeometry::Polyline polyline;
                // Taken before the vertices are appended: runs of 5 and 3 reduced vertices get
                // first 0 and 5 in the shared array.
                polyline.first = uint32_t(geometry.lineVertices.size());
                polyline.count = uint32_t(reduced.size());
                polyline.closed = closed;
                geometry.lineVertices.insert(geometry.lineVertices.end(), reduced.begin(), reduced.end());
                geometry.polylines.push_back(polyline);
            }
            break;
        }
        default:
            source.releaseObject(o);
            Tulm::Logger::debug("Format::ShapeFileNode::loadShapeObjects() -> error occured at asset.index");
            return;
        }
        source.releaseObject(o);
    }
    source.finishPart();

    // Half sizes swap y and z but take no sign. Bounds (0, 0, 0) to (10, 20, 4) give half extents
    // (5, 2, 10) and translation (5, 2, -10).
    const double3 h((max[0] - min[0]) * 0.5, (max[1] - min[1]) * 0.5, (max[2] - min[2]) * 0.5);
    geometry.box = Bounds{{0.0, 0.0, 0.0}, {h.x, h.z, h.y}};
    geometry.translation = double3(c.x, c.z, -c.y);
    // A part with empty geometry gets no renderable, yet it still counts as loaded and its box
    // still enters the node's bounds.
    if (!geometry.empty()) {
        part.renderable = partRenderer()->build(*impl->context, part.entity, geometry);
    }

    part.loaded = true;
    part.box = geometry.box;
    part.translation = geometry.translation;
    impl->includeInBounds(Bounds{{part.translation.x, part.translation.y, part.translation.z}, {h.x, h.z, h.y}});
    // Filament keeps the transform in single precision; the part's double translation stays in the part record.
    filament::TransformManager& transforms = *impl->context->getTransformManager();
    transforms.setTransform(transforms.getInstance(part.entity),
                            filament::math::mat4f::translation(float3(part.translation)));
}

// The pointer leads into the node's own vector, so a further load() can invalidate it; fetch it
// again afterwards.
const utils::Entity* ShapeFileNode::renderables() const {
    return impl->entities.empty() ? nullptr : impl->entities.data();
}

size_t ShapeFileNode::renderableCount() const {
    return impl->entities.size();
}

Node::Bounds ShapeFileNode::localBounds() const {
    return impl->hasBounds ? impl->bounds : Bounds{};
}

size_t ShapeFileNode::partCount() const {
    return impl->parts.size();
}

// An index past the end is allowed here and in the part getters below, which answer with an empty
// box, null or a zero translation.
bool ShapeFileNode::isPartLoaded(size_t part) const {
    return part < impl->parts.size() && impl->parts[part].loaded;
}

Node::Bounds ShapeFileNode::partBox(size_t part) const {
    return part < impl->parts.size() ? impl->parts[part].box : Bounds{};
}

const ShapePartRenderable* ShapeFileNode::partRenderable(size_t part) const {
    return part < impl->parts.size() ? impl->parts[part].renderable.get() : nullptr;
}

double3 ShapeFileNode::partTranslation(size_t part) const {
    return part < impl->parts.size() ? impl->parts[part].translation : double3(0.0);
}

} // namespace Tulm::Format
