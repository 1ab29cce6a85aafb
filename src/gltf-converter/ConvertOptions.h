#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace g2g {

// What the editor's export hands to the converter: material constants, shading factors of the styles, the 2D-to-3D
// transform and one entry per layer of the stage. The defaults are those the export dialog starts from.
// Config::Apply copies it into the process-wide configuration and writes each enabled layer's `ordinal`.
struct ConvertOptions {
    struct Layer {
        bool enabled = false;
        bool isShapeLayer = false; // not read by the converter
        bool excluded = false;     // not read by the converter
        // The number the GeoJSON writes in a feature's "layer" and in "layerName".
        std::int32_t layerIndex = 0;
        // Place in the stack of enabled layers: 0 for the highest index, one less for each lower one.
        std::int32_t ordinal = -1;
        std::int32_t styleKind = 1;   // 1 Fill, 2 Stroke, 3 Wall, 4 Volume
        std::array<float, 3> color{}; // linear RGB
    };

    float pbrMetallic = 0.0f;
    float pbrRoughness = 1.0f;
    float matAlpha = 1.0f;
    float saturation = 1.0f;
    std::array<float, 3> lightDir{0, 0, 0};
    float strokeShade = 0.7f;
    float wallStrokeShade = 0.3f;
    float wallOutlineShade = 0.5f;
    float wallAmbient = 0.6f;
    float wallShadeMax = 0.8f;
    float volumeAmbient = 0.6f;
    float volumeShadeMax = 0.8f;
    float depthDiff = 0.001f;
    std::array<float, 3> depthDirection{0, 1, 0};
    std::array<float, 6> transform{1, 0, 0, 0, 0, -1};
    float doorWidth = 0.8f;
    float strokeWidth = 0.15f;
    float wallStrokeWidth = 0.2f;
    float wallHeight = 1.25f;
    float wallOutlineWidth = 0.05f;
    float volumeHeight = 1.25f;
    std::vector<Layer> layers;
};

} // namespace g2g
