#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace Tulm {
class Context;
}

namespace Tulm::Studio::IntegrationUI {

class GeometryLayerNode;
class Layer;
class Project;

// Shows the geometry items in the views until the plan view draws them: per layer one baked renderable of its
// present geometry items, polygons filled in the layer's colour at a sixth of full opacity and every ring, line and
// point set outlined in it, placed under the layer's node so that the layer's visibility and place hold for it in
// every view. A layer's renderable is made again when its geometry changes; while the project records no change,
// `update` costs a few comparisons. Main thread only.
class GeometryStandIn {
public:
    GeometryStandIn() = default;
    ~GeometryStandIn();
    GeometryStandIn(const GeometryStandIn&) = delete;
    GeometryStandIn& operator=(const GeometryStandIn&) = delete;

    // Follows the project (null: none): a new project drops what the last one showed.
    void update(Project* project);
    // Drops every layer's renderable.
    void clear();

    // The node showing the layer's geometry, or null while it has none to show.
    const GeometryLayerNode* nodeOf(const Layer* layer) const;
    size_t layerCount() const { return layers.size(); }
    // Renderables made since the start, for tests of when they are made again.
    uint64_t builds() const { return built; }

private:
    struct Shown {
        uint64_t signature = 0;
        bool made = false;
        GeometryLayerNode* node = nullptr;
    };
    struct Gate {
        int32_t values[5] = {0, 0, 0, 0, 0};
        bool operator==(const Gate& other) const;
    };

    void show(Layer& layer, Shown& shown);

    Project* project = nullptr;
    Gate gate;
    bool gateSet = false;
    std::unordered_map<const Layer*, Shown> layers;
    uint64_t built = 0;
};

} // namespace Tulm::Studio::IntegrationUI
