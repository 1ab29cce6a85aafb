#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// What an item is, as stored in every item's item-type field (values from 100 on are the expansion's).
struct ItemType {
    enum : int32_t {
        Stage = 0,
        Layer = 1,
        Model = 2,
        PointCloud = 3,
        Image = 4,
        Geometry = 5,
        POI = 6,
        GraphNode = 7,
        GraphEdge = 8,
        StreetView = 9,
        VectorMap = 10,
        Annotation = 11,
        StageGroup = 12,
        Invalid = 13,
        Video = 100,
        Audio = 101,
        Course = 102,
        InfoPanel = 103,
    };
};

// What a layer holds; also its node's visibility category (1 << type for the core types).
struct LayerType {
    enum : int32_t {
        General = 0,
        Object = 1,
        Reference = 2,
        Shape = 3,
        Symbol = 4,
        Route = 5,
        Arrow = 6,
        Labeling = 7,
        Tour = 100,
    };
};

// The semantic role of a layer's content, written to GeoJSON.
struct LayerHint {
    enum : int32_t {
        None = 0,
        Ground = 1,
        Block = 2,
        Sector = 3,
        Object = 4,
        Facility = 5,
        POI = 6,
        Route = 7,
        Misc = 8,
        Furniture = 9,
    };
};

} // namespace Tulm::Studio::IntegrationUI
