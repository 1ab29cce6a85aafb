/*
 * Collects an accessor's fields through chained setters, checks them together and turns them into
 * one JSON object. Each setter stores its value and marks a bit, so that validate() and build()
 * can tell a field set to 0 from one never touched. build() normally runs validate() first and
 * gives up through fail() when a rule is broken; with its check off it writes whatever the fields
 * hold. Setters may come in any order, and a repeated one replaces the earlier value.
 */
#include "gltf-converter/Accessor.h"

#include "gltf-converter/JsonValues.h"

#include <string>

namespace GltfComponent {

namespace {

// Positions for markSet() and isSet(), not masks. The enum sits in the unnamed namespace because
// BufferView.cpp has a different Bit in the same outer namespace.
enum Bit { BufferViewBit, ComponentTypeBit, CountBit, TypeBit, ByteOffsetBit, NormalizedBit, MaxBit, MinBit };

constexpr std::int32_t Float = 5126;
constexpr std::int32_t UnsignedInt = 5125;

const std::string BufferViewKey = "bufferView";
const std::string ByteOffsetKey = "byteOffset";
const std::string ComponentTypeKey = "componentType";
const std::string CountKey = "count";
const std::string MaxKey = "max";
const std::string MinKey = "min";
const std::string NormalizedKey = "normalized";
const std::string TypeKey = "type";

struct ElementType {
    const char* name;
    std::size_t components;
};

// Any value outside the table names no type: written as "" and taken as one component.
ElementType elementType(std::int32_t type) {
    // The index is the type code, so the order is part of the format: code 2 gives "VEC3" with 3
    // components.
    static constexpr ElementType types[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                            {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
    if (type >= 0 && type < std::int32_t(std::size(types))) {
        return types[type];
    }
    return {"", 1};
}

// For example, ("Max", 2, 3) gives "Max array.size() is 2, when it should be 3".
std::string sizeMessage(const char* list, std::size_t size, std::size_t expected) {
    return std::string(list) + " array.size() is " + std::to_string(size) + ", when it should be " +
           std::to_string(expected);
}

} // namespace

using AccessorBuilder = Accessor::AccessorBuilder;

AccessorBuilder& AccessorBuilder::setBufferView(std::int32_t index) {
    m_bufferView = index;
    markSet(BufferViewBit);
    return *this;
}

AccessorBuilder& AccessorBuilder::setComponentType(std::int32_t componentType) {
    m_componentType = componentType;
    markSet(ComponentTypeBit);
    return *this;
}

AccessorBuilder& AccessorBuilder::setCount(std::int32_t count) {
    m_count = count;
    markSet(CountBit);
    return *this;
}

AccessorBuilder& AccessorBuilder::setType(std::int32_t elementType) {
    m_type = elementType;
    markSet(TypeBit);
    return *this;
}

AccessorBuilder& AccessorBuilder::setByteOffset(std::int32_t byteOffset) {
    m_byteOffset = byteOffset;
    markSet(ByteOffsetBit);
    return *this;
}

AccessorBuilder& AccessorBuilder::setNormalized(bool normalized) {
    m_normalized = normalized;
    markSet(NormalizedBit);
    return *this;
}

AccessorBuilder& AccessorBuilder::setMax(const std::vector<float>& max) {
    m_max = max;
    markSet(MaxBit);
    return *this;
}

AccessorBuilder& AccessorBuilder::setMin(const std::vector<float>& min) {
    m_min = min;
    markSet(MinBit);
    return *this;
}

const std::string& AccessorBuilder::name() const {
    static const std::string text = "AccessorBuilder";
    return text;
}

bool AccessorBuilder::validate(bool writeErrors) {
    startValidation(writeErrors);
    if (!isSet(BufferViewBit) || !isSet(ComponentTypeBit) || !isSet(CountBit) || !isSet(TypeBit)) {
        addError("Some Required Elements not filled");
    }
    // An unset type is still 0, read as "SCALAR", so a three-value maximum without a type reports
    // a size error beside the missing element.
    const std::size_t components = elementType(m_type).components;
    if (isSet(MaxBit)) {
        if (m_max.size() != components) {
            addError(sizeMessage("Max", m_max.size(), components));
        }
        // A maximum requires a minimum: if none was set, m_min is empty and its size 0 never
        // matches, as every type has at least one component.
        if (m_min.size() != components) {
            addError(sizeMessage("Min", m_min.size(), components));
        }
    } else if (isSet(MinBit) && m_min.size() != components) {
        // A minimum of the wrong length is written all the same, so it is refused even without a maximum.
        addError(sizeMessage("Min", m_min.size(), components));
    }
    // Index 0 is a valid buffer view, while a count of 0 is refused below. The bit tests keep an
    // unset field from being reported twice.
    if (isSet(BufferViewBit) && m_bufferView < 0) {
        addError("Buffer view is " + std::to_string(m_bufferView));
    }
    if (isSet(CountBit) && m_count <= 0) {
        addError("Count is " + std::to_string(m_count));
    }
    if (m_normalized && m_componentType == Float) {
        addError("Component Type Float is not allowed when normalized");
    }
    if (m_normalized && m_componentType == UnsignedInt) {
        addError("Component Type UNSIGNED_INT is not allowed when normalized");
    }
    // JSON has no notation for NaN or infinity, so such a bound could not be written as a number.
    if (isSet(MaxBit) && !JsonValues::allFinite(m_max)) {
        addError("Value of max is not finite");
    }
    if (isSet(MinBit) && !JsonValues::allFinite(m_min)) {
        addError("Value of min is not finite");
    }
    return ok();
}

Accessor AccessorBuilder::build(bool check) {
    if (check && !validate(true)) {
        fail();
    }
    Accessor accessor;
    nlohmann::json& json = *accessor.json();
    // The new accessor's JSON is null, and get_ref to the object type throws unless the value is
    // already an object.
    json = nlohmann::json::object();
    // Members in key order, so each insertion lands at the end of the object's map.
    auto& object = json.get_ref<nlohmann::json::object_t&>();
    object.emplace_hint(object.end(), BufferViewKey, m_bufferView);
    object.emplace_hint(object.end(), ByteOffsetKey, m_byteOffset);
    object.emplace_hint(object.end(), ComponentTypeKey, m_componentType);
    object.emplace_hint(object.end(), CountKey, m_count);
    // The bounds are left out when unset, while the other members are always written, with their
    // defaults if need be: byteOffset 0 and normalized false.
    if (isSet(MaxBit)) {
        object.emplace_hint(object.end(), MaxKey, JsonValues::floatArray(m_max));
    }
    if (isSet(MinBit)) {
        object.emplace_hint(object.end(), MinKey, JsonValues::floatArray(m_min));
    }
    object.emplace_hint(object.end(), NormalizedKey, m_normalized);
    object.emplace_hint(object.end(), TypeKey, elementType(m_type).name);
    return accessor;
}

} // namespace GltfComponent
