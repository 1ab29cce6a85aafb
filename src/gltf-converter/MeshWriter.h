#pragma once

#include "gltf-converter/Geojson.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <vector>

// Small writers that put geometry into a glTF document by writing its JSON directly, for the whole-collection
// conversion: 2D points as 3D float positions, vertex indices, a mesh of one primitive with the node that shows
// it, and the tidying of a node whose "children" stayed empty. Data go into buffer 0 as little-endian 4-byte
// values without padding, so every view starts on a 4-byte boundary when the buffer did.
//
// They check nothing of their own: "bufferViews", "accessors", "meshes" and "nodes" must be arrays, and a list of
// another kind is the JSON library's type error. Same thread rules as the rest of the converter.
namespace g2g {

class GltfData;

// The document and the buffer that become one glTF: usually those of one GltfData.
struct WriteTarget {
    explicit WriteTarget(GltfData& data);
    WriteTarget(nlohmann::json& document, std::vector<std::uint8_t>& buffer) : document(document), buffer(buffer) {}

    nlohmann::json& document;
    std::vector<std::uint8_t>& buffer;
};

enum PrimitiveMode : std::int32_t {
    MODE_POINTS = 0,
    MODE_LINES = 1,
    MODE_TRIANGLES = 4,
};

// Each point (x, y) at the height h goes through the configuration's transform and depth direction (the default
// one gives (x, h, -y)); answers the new accessor's index, with its view appended before it.
std::int32_t AppendPositionAccessor(WriteTarget target, std::span<const Geojson::Point2> points, float height);
std::int32_t AppendIndexAccessor(WriteTarget target, std::span<const std::uint32_t> indices);

// The encoding steps of the two above: append the data and set scratch "bufferView" and "accessor" to the view
// and accessor objects, the accessor's "bufferView" -1 until it is registered.
void EncodePositions(std::vector<std::uint8_t>& buffer, std::span<const Geojson::Point2> points,
                     nlohmann::json& scratch, float height);
void EncodeIndices(std::vector<std::uint8_t>& buffer, std::span<const std::uint32_t> indices, nlohmann::json& scratch);

// A mesh of one primitive and a node that shows it, appended to the parent's "children" (made when it has none).
// Answers the node's index.
std::int32_t AddMeshNode(nlohmann::json& document, std::int32_t positionAccessor, std::int32_t indexAccessor,
                         std::int32_t mode, std::int32_t parent);

// Removes the node's "children" when it is null, an empty array or an empty object; a node that is not there is
// left alone.
void PruneEmptyChildren(nlohmann::json& document, std::int32_t node);

} // namespace g2g
