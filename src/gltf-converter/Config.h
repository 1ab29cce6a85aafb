#pragma once

#include "gltf-converter/LayerStyle.h"

#include <array>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace g2g {

struct ConvertOptions;

// Everything that steers a conversion besides the GeoJSON: output switches, material constants, the transform
// from GeoJSON (x, y) to glTF space (X = T0 x + T1 y, Y = T2 x + T3 y, Z = T4 x + T5 y), the direction and step in
// which layers are stacked, and the per-layer style table. The editor fills the process-wide record with Apply at
// every export; a stand-alone host may Load a configuration file instead and Dump it.
//
// Process-wide and unguarded: written by Apply or Load and read by the whole conversion, one at a time.
class Config {
public:
    struct Extrusion {
        bool use = true;
        float offsetOut = 0.2f;
        float offsetIn = 0.2f;
        float height = 2.0f;
        float doorWidth = 0.5f;
        std::vector<float> color{1, 1, 1, 1};
        bool unlit = false;
    };

    bool aggregateLayers = true; // one mesh per layer rather than one per polygon
    bool outputGeom = true;
    bool outputPOI = true;
    bool outputGraph = true;
    bool colorize = true;
    bool unlit = true;
    float pbrMetallic = 0.1f;
    float pbrRoughness = 0.9f;
    float matAlpha = 0.75f;
    float depthDiff = 0.001f;
    // Unit direction in which layers are stacked: glTF up by default.
    std::array<float, 3> depthDirection{0, 1, 0};
    // T0..T5; the default sends GeoJSON x to glTF +X and y to -Z.
    std::array<float, 6> transform{1, 0, 0, 0, 0, -1};
    std::map<std::string, bool> format{{"glb", true},  {"3ds", false}, {"3mf", false}, {"dae", false},
                                       {"fbx", false}, {"obj", false}, {"ply", false}, {"stl", false},
                                       {"stp", false}, {"x", false},   {"x3d", false}};
    // Stored and loaded, read by no conversion.
    Extrusion extrusion;
    float doorWidth = 0.5f;
    std::vector<LayerStyle> layerStyles;

    // Created with the defaults on first use.
    static Config& Instance();

    // Copies the options into Instance() and rebuilds its style table; writes the options' layer ordinals.
    static void Apply(ConvertOptions& options);

    // Reads a configuration file into this record. Answers false when its "transform" was not six numbers and the
    // current one was kept (with a warning on the standard error stream). Any other problem throws the JSON
    // library's exception, leaving the members read before it changed.
    bool Load(const std::string& path);

    std::ostream& Dump(std::ostream& stream) const;
};

} // namespace g2g
