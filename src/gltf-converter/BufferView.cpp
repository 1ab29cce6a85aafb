/*
 * Gathers a buffer view's fields through chained setters and writes them as a JSON object. The bit
 * each setter marks decides both whether validate() finds the required fields and which members
 * build() writes, so a field never set does not appear in the result.
 */
#include "gltf-converter/BufferView.h"

#include "gltf-converter/JsonValues.h"

#include <string>

namespace GltfComponent {

namespace {

enum Bit { BufferBit, ByteLengthBit, ByteOffsetBit, ByteStrideBit, TargetBit };

const std::string BufferKey = "buffer";
const std::string ByteLengthKey = "byteLength";
const std::string ByteOffsetKey = "byteOffset";
const std::string ByteStrideKey = "byteStride";
const std::string TargetKey = "target";

} // namespace

using BufferViewBuilder = BufferView::BufferViewBuilder;

BufferViewBuilder& BufferViewBuilder::setBuffer(std::int32_t index) {
    m_buffer = index;
    markSet(BufferBit);
    return *this;
}

BufferViewBuilder& BufferViewBuilder::setByteLength(std::int32_t byteLength) {
    m_byteLength = byteLength;
    markSet(ByteLengthBit);
    return *this;
}

BufferViewBuilder& BufferViewBuilder::setByteOffset(std::int32_t byteOffset) {
    m_byteOffset = byteOffset;
    markSet(ByteOffsetBit);
    return *this;
}

BufferViewBuilder& BufferViewBuilder::setByteStride(std::int32_t byteStride) {
    m_byteStride = byteStride;
    markSet(ByteStrideBit);
    return *this;
}

BufferViewBuilder& BufferViewBuilder::setTarget(std::int32_t target) {
    m_target = target;
    markSet(TargetBit);
    return *this;
}

const std::string& BufferViewBuilder::name() const {
    static const std::string text = "BufferViewBuilder";
    return text;
}

bool BufferViewBuilder::validate(bool writeErrors) {
    startValidation(writeErrors);
    // Only presence is tested here, so buffer index 0 passes once it has been set.
    if (!isSet(BufferBit) || !isSet(ByteLengthBit)) {
        addError("Some Required Elements not filled");
    }
    return ok();
}

BufferView BufferViewBuilder::build(bool check) {
    if (check && !validate(true)) {
        fail();
    }
    BufferView view;
    nlohmann::json& json = *view.json();
    json = nlohmann::json::object();
    // The members below follow key order, which makes the end the right hint for each insertion; a
    // new member belongs at its sorted place.
    auto& object = json.get_ref<nlohmann::json::object_t&>();
    // Even the required members are tested, since build(false) skips validation: with only a
    // length of 64 set, the result is {"byteLength":64}.
    if (isSet(BufferBit)) {
        object.emplace_hint(object.end(), BufferKey, m_buffer);
    }
    if (isSet(ByteLengthBit)) {
        object.emplace_hint(object.end(), ByteLengthKey, m_byteLength);
    }
    if (isSet(ByteOffsetBit)) {
        object.emplace_hint(object.end(), ByteOffsetKey, m_byteOffset);
    }
    if (isSet(ByteStrideBit)) {
        object.emplace_hint(object.end(), ByteStrideKey, m_byteStride);
    }
    if (isSet(TargetBit)) {
        object.emplace_hint(object.end(), TargetKey, m_target);
    }
    return view;
}

} // namespace GltfComponent
