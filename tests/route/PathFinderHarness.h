#pragma once

// A stand-in for the AR expansion's path finder, the local client's one user: a small project of stages, layers
// and items, filled into the client in the path finder's order and asked for a route whose points it groups by
// stage, as the path finder does.
#include "route/RouteLocalClient.h"

#include "Tulm/Core/Base64.h"

#include <math/vec3.h>

#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace routetest {

using Uuid = std::array<uint8_t, 16>;
using filament::math::double3;
using filament::math::float3;

inline std::string uuidName(const Uuid& uuid) {
    return Tulm::Base64::encode(uuid.data(), uuid.size());
}

struct GraphNodeItem {
    Uuid uuid{};
    float3 position{0.0f};
    int32_t transitType = 0;
    float weight = 0.0f;
    struct Joint {
        const GraphNodeItem* other;
        float weight;
    };
    std::vector<Joint> joints;
    bool alive = true;
};

struct GraphEdgeItem {
    Uuid uuid{};
    const GraphNodeItem* from = nullptr;
    const GraphNodeItem* to = nullptr;
    float forwardWeight = 1.0f;
    float backwardWeight = 1.0f;
};

struct GeometryItem {
    Uuid uuid{};
    std::vector<std::vector<double3>> rings; // the outer ring first, then its holes
};

struct Layer {
    static constexpr int kShape = 3;
    static constexpr int kRoute = 5;
    std::string name;
    int type = kRoute;
    std::vector<GeometryItem> geometries;
    // A route layer's items in their order: graph nodes and graph edges.
    std::vector<const GraphNodeItem*> nodes;
    std::vector<GraphEdgeItem> edges;
    std::vector<bool> itemIsNode; // the order of nodes and edges among the items
};

struct Stage {
    std::string name;
    double height = 0.0;
    double elevation = 0.0;
    std::optional<Tulm::Route::RoutePathConfig> pathFinderConfig;
    std::vector<Layer> layers;
};

struct Project {
    std::vector<Stage> stages;
    std::optional<Tulm::Route::RoutePathConfig> pathFinderConfig;
    std::deque<GraphNodeItem> nodes; // owns the graph nodes the layers list
};

// One run of points on one stage, with the stage's elevation as their height.
struct Segment {
    const Stage* stage = nullptr; // null when the area names no stage: the points keep their height
    std::string area;
    std::vector<double3> points;
};

class PathFinderHarness {
public:
    explicit PathFinderHarness(const Project& project) : project_(project) {
        for (const Stage& stage : project_.stages) {
            for (const Layer& layer : stage.layers) {
                for (const GraphNodeItem* node : layer.nodes) {
                    stageOf_[node] = &stage;
                }
            }
        }
    }

    // The path finder's rebuild of the local client's data, step by step.
    void buildLocalGraph(Tulm::Route::RouteLocalClient& client) const {
        client.clear();
        for (const Stage& stage : project_.stages) {
            client.setArea(stage.name, true);
        }
        for (const Stage& stage : project_.stages) {
            if (!client.setArea(stage.name, true)) {
                continue;
            }
            const auto& config = stage.pathFinderConfig ? stage.pathFinderConfig : project_.pathFinderConfig;
            if (!config) {
                continue;
            }
            client.setPathConfig(*config);
            for (const Layer& layer : stage.layers) {
                if (!client.setLayer(layer.name) || layer.type != Layer::kShape) {
                    continue;
                }
                for (const GeometryItem& item : layer.geometries) {
                    if (item.rings.empty()) {
                        continue;
                    }
                    // The outer ring under the item's name, each hole as a ring of its own: hole vertices sent
                    // as part of the outer ring would cut across it.
                    const std::string name = uuidName(item.uuid);
                    client.addPolygon(name, item.rings[0].data(), item.rings[0].size());
                    for (size_t k = 1; k < item.rings.size(); ++k) {
                        client.addPolygon(name + "/" + std::to_string(k), item.rings[k].data(), item.rings[k].size());
                    }
                }
            }
        }
        for (const Stage& stage : project_.stages) {
            if (!client.setArea(stage.name, false)) {
                continue;
            }
            for (const Layer& layer : routeLayers(stage)) {
                for (const GraphNodeItem* node : layer.nodes) {
                    client.addNode(uuidName(node->uuid), double3(node->position), node->transitType, node->weight);
                }
            }
        }
        for (const Stage& stage : project_.stages) {
            if (!client.setArea(stage.name, false)) {
                continue;
            }
            for (const Layer& layer : routeLayers(stage)) {
                size_t nextNode = 0, nextEdge = 0;
                for (const bool isNode : layer.itemIsNode) {
                    if (isNode) {
                        joints(client, stage, *layer.nodes[nextNode++]);
                    } else {
                        const GraphEdgeItem& edge = layer.edges[nextEdge++];
                        client.addEdge(uuidName(edge.from->uuid), uuidName(edge.to->uuid), edge.from->transitType,
                                       length(double3(edge.to->position) - double3(edge.from->position)),
                                       edge.forwardWeight, edge.backwardWeight);
                    }
                }
            }
            client.commitArea();
        }
        client.rebuild();
    }

    // Asks for the route and groups its points by stage; none when no route with points was found.
    std::vector<Segment> findPath(Tulm::Route::RouteClient& client, const Stage& from, double3 start, const Stage& to,
                                  double3 end) const {
        const Tulm::Route::RouteResult result =
            client.request({"", from.name, start, 0}, Tulm::Route::RoutePoint{"", to.name, end, 0});
        std::vector<Segment> segments;
        if (!result.ok) {
            return segments;
        }
        for (const Tulm::Route::RoutePoint& p : result.points) {
            if (segments.empty() || segments.back().area != p.area) {
                segments.push_back({stageNamed(p.area), p.area, {}});
            }
            const Segment& s = segments.back();
            segments.back().points.push_back({p.position.x, s.stage ? s.stage->elevation : p.position.y, p.position.z});
        }
        return segments;
    }

private:
    static std::vector<Layer> routeLayers(const Stage& stage) {
        std::vector<Layer> out;
        for (const Layer& layer : stage.layers) {
            if (layer.type == Layer::kRoute) {
                out.push_back(layer);
            }
        }
        return out;
    }

    const Stage* stageNamed(const std::string& name) const {
        for (const Stage& stage : project_.stages) {
            if (stage.name == name) {
                return &stage;
            }
        }
        return nullptr;
    }

    void joints(Tulm::Route::RouteLocalClient& client, const Stage& stage, const GraphNodeItem& node) const {
        for (const GraphNodeItem::Joint& joint : node.joints) {
            const auto other = stageOf_.find(joint.other);
            if (!joint.other->alive || other == stageOf_.end()) {
                continue;
            }
            const Stage& otherStage = *other->second;
            const double3 a{node.position.x, stage.height, node.position.z};
            const double3 b{joint.other->position.x, otherStage.height, joint.other->position.z};
            client.addConnection(uuidName(node.uuid), uuidName(joint.other->uuid), otherStage.name, node.transitType,
                                 length(b - a), joint.weight);
        }
    }

    const Project& project_;
    std::map<const GraphNodeItem*, const Stage*> stageOf_;
};

} // namespace routetest
