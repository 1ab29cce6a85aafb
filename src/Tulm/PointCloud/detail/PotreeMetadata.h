#pragma once

#include <math/vec3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tulm::Potree {

// A data set's "metadata.json": what the octree is (its box, spacing, depth, the scale and offset of the stored
// coordinates), where the root's hierarchy chunk ends, and the attributes each point record holds, in order.
struct Metadata {
    struct Attribute {
        std::string name;
        std::string description;
        int32_t size = 0;
        int32_t numElements = 0;
        int32_t elementSize = 0;
        std::string type;
        filament::math::double3 min{0.0};
        filament::math::double3 max{0.0};
    };

    std::string version;
    std::string name;
    std::string description;
    uint64_t points = 0;
    std::string projection;
    int32_t firstChunkSize = 0;
    int32_t stepSize = 0;
    int32_t depth = 0;
    filament::math::double3 offset{0.0};
    filament::math::double3 scale{0.0};
    double spacing = 0.0;
    filament::math::double3 boxMin{0.0};
    filament::math::double3 boxMax{0.0};
    std::string encoding;
    std::vector<Attribute> attributes;

    // The set's document, read through its "metadata.json" part; none (with a FATAL line) when the part does not
    // open or read, or the document does not parse or lacks a value of the right kind. Only the uncompressed
    // layout ("encoding" "DEFAULT") is read. Main thread only.
    static std::optional<Metadata> Load(const std::string& path);
    // The document itself; `path` names it in the messages.
    static std::optional<Metadata> parse(const std::string& text, const std::string& path);
};

} // namespace Tulm::Potree
