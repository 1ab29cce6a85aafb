/*
 * Turns the attribute list of a Potree metadata file into the byte layout of one point. Type names
 * give the element sizes and attribute names the kind codes; build() adds the sizes up in list
 * order, so each offset is the sum of those before it. find() then looks an attribute up by kind.
 */
#include "Tulm/PointCloud/detail/PotreeAttributeLayout.h"

#include <string_view>

namespace Tulm::Potree {

namespace AttributeType {

// The position in this table is the Id, so its order must match the enumeration and the sizes
// below. Unknown names count as double.
Id of(const std::string& name) {
    static constexpr std::string_view names[] = {"double", "float", "int8",   "uint8", "int16",
                                                 "uint16", "int32", "uint32", "int64", "uint64"};
    for (uint32_t i = 0; i < std::size(names); ++i) {
        if (name == names[i]) {
            return Id(i);
        }
    }
    return DOUBLE;
}

uint64_t size(Id id) {
    static constexpr uint64_t sizes[] = {8, 4, 1, 1, 2, 2, 4, 4, 8, 8};
    return id < std::size(sizes) ? sizes[id] : 8;
}

} // namespace AttributeType

namespace AttributeKind {

// The match is exact, case included; names not listed give 0.
uint32_t of(const std::string& name) {
    static constexpr struct {
        std::string_view name;
        uint32_t kind;
    } kinds[] = {
        {"position", POSITION},
        {"rgb", COLOR},
        {"rgba", COLOR},
        {"intensity", 8},
        {"classification", 16},
        {"return number", 8},
        {"number of returns", 64},
        {"point source id", 128},
        {"indices", 256},
        {"spacing", 512},
        {"gps-time", 1024},
    };
    for (const auto& k : kinds) {
        if (name == k.name) {
            return k.kind;
        }
    }
    return 0;
}

} // namespace AttributeKind

AttributeLayout AttributeLayout::build(const std::vector<Metadata::Attribute>& list) {
    AttributeLayout layout;
    uint64_t total = 0;
    for (const Metadata::Attribute& a : list) {
        PointAttribute attribute;
        attribute.name = a.name;
        attribute.type = AttributeType::of(a.type);
        attribute.kind = AttributeKind::of(a.name);
        attribute.numElements = uint64_t(a.numElements < 0 ? 0 : a.numElements);
        // A negative count or an overflow only clears `valid` and the loop goes on, so callers
        // must check it before using the offsets.
        if (a.numElements < 0 ||
            __builtin_mul_overflow(attribute.numElements, AttributeType::size(attribute.type), &attribute.byteSize)) {
            layout.valid = false;
        }
        // Taken before the size is added: a 12-byte position followed by a 6-byte rgb gives
        // offsets 0 and 12, and 18 bytes per point.
        attribute.offset = total;
        if (__builtin_add_overflow(total, attribute.byteSize, &total)) {
            layout.valid = false;
        }
        layout.kinds |= attribute.kind;
        auto [it, added] = layout.attributes.try_emplace(attribute.kind, attribute);
        if (!added) {
            it.value().offset = attribute.offset;
        }
    }
    layout.bytesPerPoint = total;
    return layout;
}

// The pointer refers into this layout's map and must not outlive it.
const PointAttribute* AttributeLayout::find(uint32_t kind) const {
    auto it = attributes.find(kind);
    return it == attributes.end() ? nullptr : &it->second;
}

} // namespace Tulm::Potree
