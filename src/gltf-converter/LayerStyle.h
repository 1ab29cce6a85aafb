#pragma once

#include <array>
#include <cstdint>

namespace g2g {

// How one layer's polygons are drawn: entry i of Config::layerStyles styles layer index i. Each kind reads only
// its own members (see the comments); colours are RGBA in 0..1.
struct LayerStyle {
    enum Type : std::int32_t {
        None = 0,
        Fill = 1,
        Stroke = 2,
        Wall = 3,
        Volume = 4,
    };

    std::int32_t type = None;
    std::array<float, 4> innerColor{};   // every kind
    float baseHeight = 0;                // every kind: offset along Config::depthDirection
    std::array<float, 4> strokeColor{};  // Stroke, Wall: the outline band
    float strokeWidth = 0;               // Stroke, Wall
    std::array<float, 4> outlineColor{}; // Wall
    float outlineWidth = 0;              // Wall
    std::array<float, 3> lightDir{};     // Wall, Volume: shades the sides
    std::array<float, 4> ambientColor{}; // Wall, Volume: added to every side face
    std::array<float, 4> diffuseColor{}; // Wall, Volume: scaled by how squarely a side faces lightDir
    float extrusionTop = 0;              // Wall, Volume
};

} // namespace g2g
