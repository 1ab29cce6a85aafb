/*
 * Gives typed access to members of a JSON object that is held elsewhere. The setters assign
 * through the stored pointer and return the reference, so calls can be chained. The getters go
 * through a required or an optional lookup, neither of which adds a member, and both convert with
 * readInt32, so a present member of the wrong type throws either way.
 */
#include "gltf-converter/JsonRef.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace GltfComponent {

namespace {

const std::string BufferKey = "buffer";
const std::string ByteLengthKey = "byteLength";
const std::string ByteOffsetKey = "byteOffset";
const std::string ByteStrideKey = "byteStride";
const std::string TargetKey = "target";

// A member read as int32. Anything else (a fraction, a number past int32, a string) is the JSON library's type
// error: converting such a value to int would be undefined or silently wrong.
std::int32_t readInt32(const nlohmann::json& value) {
    // True for signed and unsigned storage alike, but not for floats, so 4.0 is refused even
    // though it has no fraction.
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        // Unsigned values are compared as uint64 because v may have wrapped: 18446744073709551615
        // reads as -1 in v and would pass the signed test. 2147483647 is the largest value that
        // fits.
        const bool fits =
            value.is_number_unsigned()
                ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                : (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max());
        if (fits) {
            return static_cast<std::int32_t>(v);
        }
    }
    throw nlohmann::json::type_error::create(302,
                                             std::string("type must be a 32-bit integer, but is ") +
                                                 (value.is_number() ? "a number out of range" : value.type_name()),
                                             &value);
}

// The required members: absent reads as null, which fails as a type error without adding the member.
std::int32_t readRequired(const nlohmann::json& object, const std::string& key) {
    static const nlohmann::json absent;
    // A const lookup with find is needed because operator[] on a const object requires the key to
    // exist.
    const auto it = object.find(key);
    return readInt32(it == object.end() ? absent : *it);
}

// Returns false and leaves out untouched when the member is absent, so a default the caller put
// there survives. A member that is present but null is not absent: it throws.
bool readOptional(const nlohmann::json& object, const std::string& key, std::int32_t& out) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return false;
    }
    out = readInt32(*it);
    return true;
}

} // namespace

JsonRef& JsonRef::setMember(const std::string& key, const std::string& text) {
    (*m_json)[key] = text;
    return *this;
}

// Without this overload a string literal would be ambiguous, since it converts equally well to
// std::string and to json.
JsonRef& JsonRef::setMember(const std::string& key, const char* text) {
    (*m_json)[key] = text;
    return *this;
}

JsonRef& JsonRef::setMember(const std::string& key, const nlohmann::json& value) {
    (*m_json)[key] = value;
    return *this;
}

std::int32_t JsonRef::getBuffer() const {
    return readRequired(*m_json, BufferKey);
}

std::int32_t JsonRef::getByteLength() const {
    return readRequired(*m_json, ByteLengthKey);
}

bool JsonRef::getByteOffset(std::int32_t& out) const {
    return readOptional(*m_json, ByteOffsetKey, out);
}

bool JsonRef::getByteStride(std::int32_t& out) const {
    return readOptional(*m_json, ByteStrideKey, out);
}

bool JsonRef::getTarget(std::int32_t& out) const {
    return readOptional(*m_json, TargetKey, out);
}

// Like the other integer setters, this stores the number without a range check and replaces an
// earlier value.
JsonRef& JsonRef::setBuffer(std::int32_t v) {
    (*m_json)[BufferKey] = v;
    return *this;
}

JsonRef& JsonRef::setByteLength(std::int32_t v) {
    (*m_json)[ByteLengthKey] = v;
    return *this;
}

JsonRef& JsonRef::setByteOffset(std::int32_t v) {
    (*m_json)[ByteOffsetKey] = v;
    return *this;
}

JsonRef& JsonRef::setByteStride(std::int32_t v) {
    (*m_json)[ByteStrideKey] = v;
    return *this;
}

JsonRef& JsonRef::setTarget(std::int32_t v) {
    (*m_json)[TargetKey] = v;
    return *this;
}

} // namespace GltfComponent
