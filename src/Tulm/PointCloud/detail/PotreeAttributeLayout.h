#pragma once

#include "Tulm/PointCloud/detail/PotreeMetadata.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>

namespace Tulm::Potree {

// The element types of attributes: an id and a size in bytes. A name not listed counts as "double".
namespace AttributeType {
enum Id : uint32_t { DOUBLE, FLOAT, INT8, UINT8, INT16, UINT16, INT32, UINT32, INT64, UINT64 };
Id of(const std::string& name);
uint64_t size(Id id);
} // namespace AttributeType

// What an attribute is, as a bit: only positions (1) and colours (2) are decoded; any name not listed is 0.
namespace AttributeKind {
constexpr uint32_t POSITION = 1;
constexpr uint32_t COLOR = 2;
uint32_t of(const std::string& name);
} // namespace AttributeKind

// One attribute's place in a point record.
struct PointAttribute {
    std::string name;
    AttributeType::Id type = AttributeType::DOUBLE;
    uint64_t numElements = 0;
    uint64_t byteSize = 0;
    uint64_t offset = 0;
    uint32_t kind = 0;
};

// The byte layout of one point record of the node data: the attributes follow one another in the metadata's order.
struct AttributeLayout {
    // By kind; of several attributes of one kind the first is kept, at the offset of the last.
    tsl::robin_map<uint32_t, PointAttribute> attributes;
    uint64_t bytesPerPoint = 0;
    uint32_t kinds = 0;
    // False when the sizes do not add up in 64 bits (element counts below 0 among them).
    bool valid = true;

    static AttributeLayout build(const std::vector<Metadata::Attribute>& list);
    const PointAttribute* find(uint32_t kind) const;
};

} // namespace Tulm::Potree
