/*
 * Finds a route between two picked endpoints, either in a graph built from the project or through
 * a remote service, and groups its points by stage. update() runs before the searches: it adopts
 * the project and compares hashes of its contents and configurations with those last seen, setting
 * localGraphDirty on a difference. findPath() spends that flag by calling buildLocalGraph() only
 * when a local search needs it. Both clients answer the same request call, so only the naming of
 * areas differs between them.
 */
#include "studio/ar/PathFinderContext.h"

#include "studio/ar/AppendixARStage.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "Tulm/Plan/Shape.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/TypeIndex.h"
#include "studio/document/Uuid.h"

#include "Tulm/Shape/Feature.h"

#include <math/vec3.h>

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;
using filament::math::float3;

namespace {

// Order matters: the same values folded in another sequence generally give another hash. The shift
// by two is done on the signed value and therefore copies the sign bit: 0x80000000 contributes
// 0xE0000000, where an unsigned shift would give 0x20000000.
uint32_t combine(uint32_t h, uint32_t value) {
    const int32_t s = static_cast<int32_t>(h);
    return h ^ (value + 0x9e3779b9u + (h << 6) + static_cast<uint32_t>(s >> 2));
}

bool isLiveIn(const Statable* object) {
    return Statable::checkAlive(object);
}

// The graph's name of a document object: its uuid's Base64 text.
std::string nameOf(const Identifiable& object) {
    return uuidToBase64(object.uuid);
}

// The outer ring of a geometry that is one polygon: only it bounds the region or obstacle, a hole is no wall.
std::vector<double3> outerRing(const GeometryItem& geometry) {
    const Tulm::Plan::Shape* shape = geometry.shape();
    // A shape that is missing or is not a single polygon yields an empty ring, which
    // buildLocalGraph() skips.
    if (!shape || !Tulm::Impl::isSinglePolygon(shape->feature)) {
        return {};
    }
    const Tulm::Impl::Feature& feature = shape->feature;
    for (const Tulm::Impl::Feature::Segment& segment : feature.segments) {
        // Takes the first segment without a parent whose range fits the vertex array. With 10
        // vertices, offset 4 and count 6 pass, while offset 5 and count 6 reach 11 and are
        // skipped. The signs are checked first because a negative value cast to size_t would
        // become huge.
        if (segment.parent != -1 || segment.count <= 0 || segment.offset < 0 ||
            size_t(segment.offset) + size_t(segment.count) > feature.vertices.size()) {
            continue;
        }
        const double3* first = feature.vertices.data() + segment.offset;
        return std::vector<double3>(first, first + segment.count);
    }
    return {};
}

} // namespace

PathFinderContext::PathFinderContext()
    : localClient(std::make_unique<Route::RouteLocalClient>()),
      remoteClient(std::make_unique<Route::RouteRemoteClient>()) {}

PathFinderContext::~PathFinderContext() = default;

std::string PathFinderContext::areaName(const Stage& stage) {
    return uuidToBase64(stage.uuid);
}

// Hashes which configuration object each stage uses, not what it contains; edits inside one are
// reported by its ConfigChanged bit. A stage without a configuration still adds a step with value
// 0, so gaining or losing one shows.
uint32_t PathFinderContext::effectiveConfigHash() const {
    uint32_t h = 0;
    for (const Stage* stage : project->stages) {
        const PathFinderConfigAR* config = AppendixARStage::effectivePathFinderConfig(stage);
        uintptr_t bits = 0;
        std::memcpy(&bits, &config, sizeof bits);
        // Folds the upper half of the address into the lower, so that two addresses differing only
        // above bit 31 still give different values.
        h = combine(h, static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(uint64_t(bits) >> 32));
    }
    return h;
}

void PathFinderContext::update(Project* current) {
    // The endpoints hold raw pointers to stages of the previous project, so they are reset
    // together with the graph.
    if (current != project) {
        project = current;
        localGraphDirty = true;
        localClient->clear();
        start = PathEndpoint{};
        end = PathEndpoint{};
    }
    if (!project) {
        return;
    }
    // A removal moves a class's structure hash, not its change hash: both count.
    const TypeIndex& index = project->typeIndex();
    const std::type_info* types[] = {&typeid(Stage), &typeid(Layer), &typeid(GeometryItem), &typeid(GraphNodeItem),
                                     &typeid(GraphEdgeItem)};
    // The first counter seeds the hash and the loop starts at 1, so that no class is folded in
    // twice by its change hash.
    uint32_t h = static_cast<uint32_t>(index.changeHash(*types[0]));
    for (size_t i = 1; i < std::size(types); ++i) {
        h = combine(h, static_cast<uint32_t>(index.changeHash(*types[i])));
    }
    for (const std::type_info* type : types) {
        h = combine(h, static_cast<uint32_t>(index.structureHash(*type)));
    }
    if (h != changeHash) {
        changeHash = h;
        localGraphDirty = true;
    }
    for (Stage* stage : project->stages) {
        PathFinderConfigAR* config = AppendixARStage::effectivePathFinderConfig(stage);
        // Several stages can share one configuration. The first one to reach it clears the bit, so
        // it is touched once per change and the later stages pass over it.
        if (config && (config->pendingFlags & PathFinderConfigAR::ConfigChanged)) {
            config->pendingFlags &= ~PathFinderConfigAR::ConfigChanged;
            config->touch();
            localGraphDirty = true;
        }
    }
    // Pointing a stage, or the project, at another configuration changes no counter of the graph's classes.
    const uint32_t configs = effectiveConfigHash();
    if (configs != configHash) {
        configHash = configs;
        localGraphDirty = true;
    }
}

void PathFinderContext::setStart(const PathEndpoint& endpoint) {
    // The panel calls this every frame with its current values, so an equal endpoint must leave
    // the found route alone. Equality covers the stage as well as the three coordinates.
    if (!(endpoint == start)) {
        start = endpoint;
        results.clear();
    }
}

void PathFinderContext::setEnd(const PathEndpoint& endpoint) {
    if (!(endpoint == end)) {
        end = endpoint;
        results.clear();
    }
}

void PathFinderContext::setConnectionType(int32_t type) {
    if (localClient->setConnectionType(type)) {
        remoteClient->setConnectionType(type);
    }
}

void PathFinderContext::setRemoteUrl(const std::string& url) {
    remoteClient->url = url;
}

void PathFinderContext::setRemoteTolerance(double tolerance) {
    if (remoteClient->tolerance != tolerance) {
        remoteClient->tolerance = tolerance;
    }
}

// Only the stages decide: coordinates of 0, 0, 0 on a live stage are a valid end.
bool PathFinderContext::hasValidEndpoints() const {
    return isLiveIn(start.stage) && isLiveIn(end.stage);
}

// Refills the client from nothing in separate passes: areas, then polygons, then nodes, then
// connections and edges. The client works on the area and layer last set, so each pass selects its
// area again before adding to it.
void PathFinderContext::buildLocalGraph() {
    if (!project) {
        return;
    }
    Route::RouteLocalClient& client = *localClient;
    client.clear();
    std::vector<Stage*> stages;
    for (Stage* stage : project->stages) {
        if (isLiveIn(stage)) {
            stages.push_back(stage);
        }
    }
    // Every area exists before a connection names one.
    for (Stage* stage : stages) {
        client.setArea(areaName(*stage), true);
    }
    auto liveLayers = [](Stage* stage, int32_t layerType) {
        std::vector<Layer*> layers;
        for (Layer* layer : stage->layers) {
            if (isLiveIn(layer) && layer->layerType == layerType) {
                layers.push_back(layer);
            }
        }
        return layers;
    };
    for (Stage* stage : stages) {
        // A refused area skips this stage for the pass and leaves the others unaffected.
        if (!client.setArea(areaName(*stage), false)) {
            continue;
        }
        const PathFinderConfigAR* config = AppendixARStage::effectivePathFinderConfig(stage);
        // Without a live configuration the stage gets no polygons here, but its nodes and edges
        // are still added by the later passes.
        if (!config || !isLiveIn(config)) {
            continue;
        }
        // The settings go in before the layers, because they decide which layer names setLayer()
        // accepts.
        client.setPathConfig(config->config);
        for (Layer* layer : liveLayers(stage, LayerType::Shape)) {
            if (!client.setLayer(layer->name)) {
                continue;
            }
            for (Item* item : layer->items) {
                const GeometryItem* geometry = isLiveIn(item) ? item->asGeometryItem() : nullptr;
                if (!geometry) {
                    continue;
                }
                const std::vector<double3> ring = outerRing(*geometry);
                if (!ring.empty()) {
                    client.addPolygon(nameOf(*geometry), ring.data(), ring.size());
                }
            }
        }
    }
    // Nodes of all stages go in before the first connection, since a joint may lead to a node of a
    // stage later in the list.
    for (Stage* stage : stages) {
        if (!client.setArea(areaName(*stage), false)) {
            continue;
        }
        for (Layer* layer : liveLayers(stage, LayerType::Route)) {
            for (Item* item : layer->items) {
                // The liveness test comes before the cast, so an item that fails it is never
                // inspected further.
                const auto* node = isLiveIn(item) ? dynamic_cast<const GraphNodeItem*>(item) : nullptr;
                if (node) {
                    client.addNode(nameOf(*node), double3(node->getPosition()), node->transitType, node->weight);
                }
            }
        }
    }
    for (Stage* stage : stages) {
        if (!client.setArea(areaName(*stage), false)) {
            continue;
        }
        for (Layer* layer : liveLayers(stage, LayerType::Route)) {
            for (Item* item : layer->items) {
                if (!isLiveIn(item)) {
                    continue;
                }
                if (const auto* node = dynamic_cast<const GraphNodeItem*>(item)) {
                    const Stage* own = node->getStage();
                    for (const auto& [target, value] : node->joints) {
                        const Stage* other = isLiveIn(target) ? target->getStage() : nullptr;
                        // Only joints the project file keeps (both ends of one transit type): a route the studio
                        // finds must be one the routing service finds in the saved project.
                        if (!own || !other || !isLiveIn(other) || !node->canJoin(target)) {
                            continue;
                        }
                        // Between stages a joint is measured at the stages' physical heights, not the nodes'.
                        const float3 a = node->getPosition();
                        const float3 b = target->getPosition();
                        // The nodes' own y is replaced by the stage height. From x 0 on a stage at
                        // height 0 to x 3 on one at height 4, with equal z, the length is 5;
                        // between nodes of one stage it is the horizontal distance.
                        const float length = distance(float3(a.x, own->height, a.z), float3(b.x, other->height, b.z));
                        client.addConnection(nameOf(*node), nameOf(*target), areaName(*other), node->transitType,
                                             double(length), value);
                    }
                } else if (const auto* edge = dynamic_cast<const GraphEdgeItem*>(item)) {
                    if (!isLiveIn(edge->from) || !isLiveIn(edge->to)) {
                        continue;
                    }
                    // An edge, unlike a joint, is measured directly between the node positions,
                    // their y included. Its transit type is that of the node it starts from.
                    const float length = distance(edge->from->getPosition(), edge->to->getPosition());
                    client.addEdge(nameOf(*edge->from), nameOf(*edge->to), edge->from->transitType, double(length),
                                   edge->weights.x, edge->weights.y);
                }
            }
        }
        client.commitArea();
    }
    // Comes last, once every accepted area has been committed.
    client.rebuild();
}

bool PathFinderContext::findPath() {
    // Cleared before the first early return, so a failed search never leaves the previous route on
    // show.
    results.clear();
    if (!hasValidEndpoints()) {
        return false;
    }
    const bool remote = clientType == Remote;
    Route::RouteClient* client = remote ? static_cast<Route::RouteClient*>(remoteClient.get()) : localClient.get();
    // A remote search does not use the local graph, so it leaves the flag set and the rebuild
    // waits for the next local one.
    if (!remote && localGraphDirty) {
        buildLocalGraph();
        localGraphDirty = false;
    }
    // The service knows stages by name; the local graph by the areas it was given.
    auto point = [remote](const PathEndpoint& endpoint) {
        Route::RoutePoint p;
        p.area = remote ? endpoint.stage->name : areaName(*endpoint.stage);
        p.position = double3(endpoint.x, endpoint.y, endpoint.z);
        return p;
    };
    const Route::RouteResult result = client->request(point(start), point(end));
    if (!result.ok || result.points.empty()) {
        return false;
    }
    // Reads the project, so update() must have supplied one. With the remote client, the first
    // live stage with a matching name wins when two share it.
    auto stageOf = [this, remote](const std::string& area) -> Stage* {
        for (Stage* stage : project->stages) {
            if (isLiveIn(stage) && (remote ? stage->name == area : areaName(*stage) == area)) {
                return stage;
            }
        }
        return nullptr;
    };
    std::string area;
    bool first = true;
    for (const Route::RoutePoint& point : result.points) {
        // Starts a segment at each change of area: points in A, A, B, A give three segments of 2,
        // 1 and 1 points. The `first` flag covers an empty area name, which would equal the
        // initial empty string and leave results.back() without an element.
        if (first || point.area != area) {
            first = false;
            area = point.area;
            results.push_back(PathSegment{{}, stageOf(area)});
        }
        PathSegment& segment = results.back();
        double3 position = point.position;
        if (segment.stage) {
            // Puts the point on the stage's floor, whatever height the client returned.
            position.y = segment.stage->elevation;
        }
        segment.points.push_back(position);
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
