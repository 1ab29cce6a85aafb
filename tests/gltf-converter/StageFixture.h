/*
 * Builds the JSON input and the layer options that conversion tests hand to the converter. Each
 * Stage call appends a feature or a layer name and returns the same object, so a test chains the
 * calls and ends with json(), which assembles a fresh document and leaves the stage open for more
 * additions. The layer numbers given to polygons, to the name table and to optionLayer have to
 * agree, and nothing here checks that they do. DefaultConfig guards the shared configuration
 * around such a run.
 */
#pragma once

// Stage GeoJSON as the editor exports it, built feature by feature for the conversion tests: polygons of layers,
// graph nodes that stand on a geometry's outline (doors), and the layer-name table.
#include "gltf-converter/Config.h"
#include "gltf-converter/ConvertOptions.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace GltfTest {

using Rings = std::vector<std::vector<std::array<double, 2>>>;

// An axis-aligned square ring, counter-clockwise, closed.
inline std::vector<std::array<double, 2>> squareRing(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
}

class Stage {
public:
    Stage& polygon(int layer, const std::string& uuid, const Rings& rings) {
        m_features.push_back({{"type", "Feature"},
                              {"geometry", {{"type", "Polygon"}, {"coordinates", coordinates(rings)}}},
                              {"properties", {{"type", 0}, {"layer", layer}, {"uuid", uuid}}}});
        return *this;
    }
    Stage& multiPolygon(int layer, const std::string& uuid, const std::vector<Rings>& parts) {
        nlohmann::json list = nlohmann::json::array();
        for (const Rings& rings : parts) {
            list.push_back(coordinates(rings));
        }
        m_features.push_back({{"type", "Feature"},
                              {"geometry", {{"type", "MultiPolygon"}, {"coordinates", list}}},
                              {"properties", {{"type", 0}, {"layer", layer}, {"uuid", uuid}}}});
        return *this;
    }
    // Nothing checks that a feature with the uuid `geometry` was added or that x, y lies on its
    // outline. Several doors share the uuid "door" unless the test passes its own.
    Stage& door(double x, double y, const std::string& geometry, const std::string& uuid = "door") {
        m_features.push_back({{"type", "Feature"},
                              {"geometry", {{"type", "Point"}, {"coordinates", {x, y}}}},
                              {"properties", {{"type", 2}, {"geometry", geometry}, {"uuid", uuid}}}});
        return *this;
    }
    Stage& layer(const std::string& name, int index) {
        m_layerNames[name] = index;
        return *this;
    }
    nlohmann::json json() const {
        nlohmann::json document = {{"type", "FeatureCollection"}, {"features", m_features}};
        // m_layerNames stays null until the first layer() call, when operator[] turns it into an
        // object. A stage without names therefore has no "layerName" key instead of a null one.
        if (!m_layerNames.is_null()) {
            document["layerName"] = m_layerNames;
        }
        return document;
    }

private:
    static nlohmann::json coordinates(const Rings& rings) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& ring : rings) {
            nlohmann::json points = nlohmann::json::array();
            for (const auto& p : ring) {
                points.push_back({p[0], p[1]});
            }
            list.push_back(points);
        }
        return list;
    }

    // Set to an array explicitly because a default json is null: a stage without features still
    // exports an empty list.
    nlohmann::json m_features = nlohmann::json::array();
    nlohmann::json m_layerNames;
};

inline g2g::ConvertOptions::Layer optionLayer(int index, int kind, std::array<float, 3> colour = {0.5f, 0.5f, 0.5f}) {
    g2g::ConvertOptions::Layer l;
    l.enabled = true;
    l.isShapeLayer = true;
    l.layerIndex = index;
    l.styleKind = kind;
    l.color = colour;
    return l;
}

// The conversion writes the process-wide configuration: a test that converts starts from the defaults and
// leaves them behind.
struct DefaultConfig {
    DefaultConfig() { g2g::Config::Instance() = g2g::Config(); }
    // Also runs when a fatal assertion returns early from the test, so the next test does not
    // inherit changed settings.
    ~DefaultConfig() { g2g::Config::Instance() = g2g::Config(); }
};

} // namespace GltfTest
