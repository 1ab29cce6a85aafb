/*
 * Appends geometry to a binary buffer and describes it in the glTF JSON. The Encode functions
 * write the bytes and leave a view and an accessor in a scratch object; append() then registers
 * both in the document and answers the accessor's index. AddMeshNode takes such indices, so the
 * accessors have to be appended before the mesh that uses them. Indices are array sizes read just
 * before the matching push_back, which holds only while nothing else appends in between.
 */
#include "gltf-converter/MeshWriter.h"

#include "gltf-converter/Config.h"
#include "gltf-converter/GltfData.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace g2g {

static_assert(std::endian::native == std::endian::little, "glTF data is little-endian and copied as it lies");

namespace {

using nlohmann::json;

constexpr std::int32_t VertexTarget = 34962;
constexpr std::int32_t IndexTarget = 34963;
constexpr std::int32_t FloatComponent = 5126;
constexpr std::int32_t UnsignedIntComponent = 5125;

// The offset counts from the start of the buffer, and the buffer index is fixed at 0, so the bytes
// must end up in the document's first buffer.
json view(std::size_t offset, std::size_t length, std::int32_t target) {
    return {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}, {"target", target}};
}

// Moves the two scratch objects into the document. With 3 views and 2 accessors present, the
// accessor gets "bufferView" 3 and the answer is 2. A list that is missing starts as null, counts
// as size 0 and becomes an array at the first push_back.
std::int32_t append(WriteTarget target, json& scratch) {
    json& views = target.document["bufferViews"];
    json& accessors = target.document["accessors"];
    scratch["accessor"]["bufferView"] = views.size();
    const auto index = static_cast<std::int32_t>(accessors.size());
    views.push_back(std::move(scratch["bufferView"]));
    accessors.push_back(std::move(scratch["accessor"]));
    return index;
}

} // namespace

// Only references are kept, so the GltfData must outlive the target.
WriteTarget::WriteTarget(GltfData& data) : document(data.document()), buffer(data.buffer()) {}

// The transform is used as three rows of two factors, one row per output axis, plus the height
// along the depth direction. With the default configuration the point (2, 3) at height 5 becomes
// (2, 5, -3).
void EncodePositions(std::vector<std::uint8_t>& buffer, std::span<const Geojson::Point2> points, json& scratch,
                     float height) {
    const Config& config = Config::Instance();
    const auto& t = config.transform;
    const auto& d = config.depthDirection;
    const float hx = height * d[0];
    const float hy = height * d[1];
    const float hz = height * d[2];
    const std::size_t start = buffer.size();
    // Resizing may move the storage, so the write pointer is taken only afterwards. Each point
    // takes three 4-byte floats.
    buffer.resize(start + points.size() * 12);
    std::uint8_t* out = buffer.data() + start;
    // Inverted extremes, so that the first point sets both bounds.
    float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Geojson::Point2& p : points) {
        const float v[3] = {std::fma(t[1], p.y, std::fma(t[0], p.x, hx)), std::fma(t[3], p.y, std::fma(t[2], p.x, hy)),
                            std::fma(t[5], p.y, std::fma(t[4], p.x, hz))};
        std::memcpy(out, v, 12);
        out += 12;
        for (int c = 0; c < 3; ++c) {
            // Bounds are taken from the rounded floats that were stored, not from the input, so
            // they match the buffer exactly; glTF requires them on position accessors.
            low[c] = std::min(low[c], v[c]);
            high[c] = std::max(high[c], v[c]);
        }
    }
    scratch["bufferView"] = view(start, points.size() * 12, VertexTarget);
    scratch["accessor"] = {{"bufferView", -1},
                           {"byteOffset", 0},
                           {"componentType", FloatComponent},
                           {"count", points.size()},
                           {"type", "VEC3"},
                           {"max", {double(high[0]), double(high[1]), double(high[2])}},
                           {"min", {double(low[0]), double(low[1]), double(low[2])}}};
}

void EncodeIndices(std::vector<std::uint8_t>& buffer, std::span<const std::uint32_t> indices, json& scratch) {
    const std::size_t start = buffer.size();
    buffer.resize(start + indices.size() * 4);
    // An empty span may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty()) {
        std::memcpy(buffer.data() + start, indices.data(), indices.size() * 4);
    }
    scratch["bufferView"] = view(start, indices.size() * 4, IndexTarget);
    scratch["accessor"] = {{"bufferView", -1},
                           {"byteOffset", 0},
                           {"componentType", UnsignedIntComponent},
                           {"count", indices.size()},
                           {"type", "SCALAR"}};
}

std::int32_t AppendPositionAccessor(WriteTarget target, std::span<const Geojson::Point2> points, float height) {
    json scratch;
    EncodePositions(target.buffer, points, scratch, height);
    return append(target, scratch);
}

std::int32_t AppendIndexAccessor(WriteTarget target, std::span<const std::uint32_t> indices) {
    json scratch;
    EncodeIndices(target.buffer, indices, scratch);
    return append(target, scratch);
}

std::int32_t AddMeshNode(json& document, std::int32_t positionAccessor, std::int32_t indexAccessor, std::int32_t mode,
                         std::int32_t parent) {
    // With 2 meshes and 4 nodes present and parent 1, the new mesh is 2, the new node is 4, and
    // node 1 gets 4 among its children.
    json& meshes = document["meshes"];
    const auto mesh = static_cast<std::int32_t>(meshes.size());
    json primitive = {{"attributes", {{"POSITION", positionAccessor}}}, {"indices", indexAccessor}, {"mode", mode}};
    // The array is spelled out because a braced list of one JSON value can be read as that value
    // itself.
    meshes.push_back({{"primitives", json::array({std::move(primitive)})}});
    json& nodes = document["nodes"];
    const auto node = static_cast<std::int32_t>(nodes.size());
    nodes.push_back({{"mesh", mesh}});
    // Past the end this extends "nodes" with nulls, as element access does; the parent becomes an object.
    nodes[static_cast<std::size_t>(parent)]["children"].push_back(node);
    return node;
}

// glTF does not allow an empty "children" list. Entries that are not objects, such as the nulls
// AddMeshNode can leave as filler, are passed over.
void PruneEmptyChildren(json& document, std::int32_t node) {
    const auto nodes = document.find("nodes");
    if (nodes == document.end() || !nodes->is_array() || node < 0 || std::size_t(node) >= nodes->size()) {
        return;
    }
    json& entry = (*nodes)[static_cast<std::size_t>(node)];
    if (!entry.is_object()) {
        return;
    }
    const auto children = entry.find("children");
    if (children != entry.end() &&
        (children->is_null() || ((children->is_array() || children->is_object()) && children->empty()))) {
        entry.erase(children);
    }
}

} // namespace g2g
