/*
 * Turns parsed GeoJSON into a GLB. Convert picks the light direction, applies the options, builds
 * the glTF data and writes it out; ConvertToFile runs this into memory and turns exceptions into a
 * reason and a log line. Building reads the process-wide Config, so that has to be filled first.
 * Style mediators, one per layer, produce the meshes, and each mesh is hung under node 0.
 */
#include "gltf-converter/Convert.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/ConvertOptions.h"
#include "gltf-converter/Geojson.h"
#include "gltf-converter/GlbWriter.h"
#include "gltf-converter/GltfData.h"
#include "gltf-converter/GltfModifier.h"
#include "gltf-converter/Node.h"
#include "gltf-converter/PolygonStyleMediator.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <sstream>

namespace g2g {

namespace {

using nlohmann::json;

// Node 0 and its children list must exist by now; BuildSceneNodes creates them before it starts on
// the meshes.
void addLayerNode(GltfData& data, std::int32_t mesh, const std::string& name) {
    GltfModifier modifier(data);
    GltfComponent::Node node = GltfComponent::Node::NodeBuilder().setMesh(mesh).build(true);
    node.json().setMember("name", name + "_node");
    const int index = modifier.Append(node, true);
    (*modifier.getNode(0))["children"].push_back(index);
}

// One mediator per layer index, each with the layer's style (or none).
template <class Mediator> std::vector<std::unique_ptr<Mediator>> perLayer(GltfData& data, const Geojson& geojson) {
    std::vector<std::unique_ptr<Mediator>> mediators;
    mediators.reserve(static_cast<std::size_t>(geojson.layerCount()));
    for (std::int32_t i = 0; i < geojson.layerCount(); ++i) {
        std::unique_ptr<Style::PolygonStyle> style = Style::CreatePolygonStyle(geojson, i);
        mediators.push_back(std::make_unique<Mediator>(data, style));
    }
    return mediators;
}

void buildPerLayer(GltfData& data, const Geojson& geojson) {
    const std::int32_t n = geojson.layerCount();
    const auto aggregates = perLayer<Style::PolygonStyleMediatorAggregate>(data, geojson);
    // The polygons are all handed out before the first flush, so a layer ends up in one mesh even
    // when its items are scattered through the list.
    for (const Geojson::Geometry& item : geojson.geometries()) {
        // The layer number indexes the vector below, so items outside 0 to n - 1 are passed over.
        if (item.layer < 0 || item.layer >= n) {
            continue;
        }
        for (const Geojson::Polygon& polygon : item.polygons) {
            aggregates[static_cast<std::size_t>(item.layer)]->add(polygon);
        }
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t mesh = aggregates[static_cast<std::size_t>(i)]->flush();
        if (mesh >= 0) {
            addLayerNode(data, mesh, geojson.LayerName(i));
        }
    }
}

void buildPerPolygon(GltfData& data, const Geojson& geojson) {
    const std::int32_t n = geojson.layerCount();
    const auto mediators = perLayer<Style::PolygonStyleMediator>(data, geojson);
    for (const Geojson::Geometry& item : geojson.geometries()) {
        if (item.layer < 0 || item.layer >= n) {
            continue;
        }
        // Polygons of one item share this name, since it holds only the layer name and the item's
        // uuid.
        const std::string name = geojson.LayerName(item.layer) + "_" + item.uuid;
        for (const Geojson::Polygon& polygon : item.polygons) {
            const std::int32_t mesh = mediators[static_cast<std::size_t>(item.layer)]->build(polygon, name);
            if (mesh >= 0) {
                addLayerNode(data, mesh, name);
            }
        }
    }
}

} // namespace

json TranslationMatrix(float x, float y) {
    const auto& t = Config::Instance().transform;
    const float tx = std::fma(t[0], x, t[1] * y);
    const float ty = std::fma(t[2], x, t[3] * y);
    const float tz = std::fma(t[4], x, t[5] * y);
    // Elements 12 to 14 hold the translation. With the default transform, the point (3, 4) gives
    // (3, 0, -4).
    return json::array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, double(tx), double(ty), double(tz), 1});
}

void BuildBaseDocument(GltfData& data) {
    json& document = data.document();
    document["asset"] = {{"version", "2.0"}, {"generator", "zo2doza"}};
    document["scene"] = 0;
    // The innermost braces are a key and its value, the next pair makes them an object, and the
    // outer pair lists that object as scene 0.
    document["scenes"] = json::array({{{"nodes", json::array()}}});
    if (Config::Instance().unlit) {
        document["extensionsRequired"] = json::array({"KHR_materials_unlit"});
        document["extensionsUsed"] = json::array({"KHR_materials_unlit"});
    }
    document["nodes"] = json::array();
    document["meshes"] = json::array();
    document["buffers"] = json::array({{{"byteLength", 0}}});
    document["bufferViews"] = json::array();
    document["accessors"] = json::array();
}

void BuildSceneNodes(GltfData& data, const Geojson& geojson) {
    json& document = data.document();
    document["scenes"][0]["nodes"].push_back(0);
    // Indexing the empty list creates element 0. The reference is finished with before the
    // builders run, because appending nodes can move the list's elements.
    json& root = document["nodes"][0];
    root["name"] = "Geometry";
    root["matrix"] = TranslationMatrix(geojson.centre().x, geojson.centre().y);
    root["children"] = json::array();
    if (Config::Instance().aggregateLayers) {
        buildPerLayer(data, geojson);
    } else {
        buildPerPolygon(data, geojson);
    }
}

GltfData BuildGltf(const Geojson& geojson) {
    GltfData data;
    BuildBaseDocument(data);
    BuildSceneNodes(data, geojson);
    return data;
}

void Convert(json&& document, ConvertOptions& options, std::ostream& stream) {
    const Geojson geojson(std::move(document));
    // The light falls along the data's shorter horizontal axis.
    const auto& t = options.transform;
    // T1, T3, T5 are the image of the GeoJSON y axis and T0, T2, T4 that of x. Half extents of 10
    // and 4 select y, which the default transform maps to (0, 0, -1); equal extents select x.
    if (geojson.halfExtent().x > geojson.halfExtent().y) {
        options.lightDir = {t[1], t[3], t[5]};
    } else {
        options.lightDir = {t[0], t[2], t[4]};
    }
    // Has to follow the choice of light, which Apply copies into the wall and volume styles.
    Config::Apply(options);
    const GltfData data = BuildGltf(geojson);
    WriteGlb(stream, data);
}

bool ConvertToFile(json&& document, ConvertOptions& options, const std::string& path, std::string* error) {
    std::string reason;
    try {
        std::ostringstream glb(std::ios::binary);
        Convert(std::move(document), options, glb);
        // A string stream reports a failed write through its state rather than by throwing, so the
        // state is asked here.
        if (!glb) {
            reason = "the GLB could not be built in memory";
        } else if (WriteFileReplacing(path, glb.view(), reason)) {
            return true;
        }
    } catch (const std::exception& failure) {
        reason = failure.what();
    } catch (...) {
        reason = "unknown failure";
    }
    // Reached only after a failure, since success returns from inside the try block.
    Tulm::Logger::fatal("g2g::ConvertToFile() -> {} : {}", reason, path);
    if (error) {
        *error = reason;
    }
    return false;
}

} // namespace g2g
