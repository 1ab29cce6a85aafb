#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// What a polygon style hands to a style mediator for one mesh: materials, binary data items, accessors over those
// items and primitives that tie accessors and materials together. Plain values, owned by the lists that hold them.
namespace g2g::Style {

struct MaterialSpec {
    std::array<float, 4> baseColor{};
    float metallic = 0;
    float roughness = 0;
    bool doubleSided = true;
    // The material's "extensions" object; null means none.
    std::shared_ptr<const nlohmann::json> extensions;
};

struct MeshData {
    static constexpr std::int32_t VertexTarget = 34962;
    static constexpr std::int32_t IndexTarget = 34963;

    std::vector<std::uint8_t> bytes; // little-endian elements
    std::int32_t count = 0;          // elements
    std::int32_t elementSize = 0;    // bytes per element
    std::int32_t target = 0;
    // (min, max) per component; empty when the item has none.
    std::vector<std::pair<float, float>> bounds;
};

struct AccessorSpec {
    std::int32_t data = 0; // index into the MeshData list
    std::int32_t reserved = 0;
    std::int32_t componentType = 0; // 5126 float, 5125 unsigned int, 5121 unsigned byte
    std::int32_t type = 0;          // 0 SCALAR, 2 VEC3, 3 VEC4
    // The bounds pairs written as min and max, end exclusive; equal means none.
    std::int32_t boundsBegin = 0;
    std::int32_t boundsEnd = 0;
    bool normalized = false;
};

struct PrimitiveSpec {
    std::int32_t position = 0; // accessor index
    std::int32_t color = -1;   // accessor index, -1 for none
    std::int32_t indices = 0;  // accessor index
    std::int32_t material = 0; // index into the material list
    std::int32_t mode = 4;     // triangles
};

} // namespace g2g::Style
