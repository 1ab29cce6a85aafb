#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"

#include <cstdint>

namespace GltfComponent {

// A glTF buffer view: one block of a buffer's bytes.
class BufferView final : public Base {
public:
    class BufferViewBuilder;

    BufferView() = default;
    explicit BufferView(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::BufferView; }
};

// Buffer and byte length are required; only the members that were set are written.
class BufferView::BufferViewBuilder final : public BuilderBase {
public:
    BufferViewBuilder& setBuffer(std::int32_t index);
    BufferViewBuilder& setByteLength(std::int32_t byteLength);
    BufferViewBuilder& setByteOffset(std::int32_t byteOffset);
    BufferViewBuilder& setByteStride(std::int32_t byteStride);
    BufferViewBuilder& setTarget(std::int32_t target);

    bool validate(bool writeErrors) override;
    const std::string& name() const override;
    BufferView build(bool check = true);

private:
    std::int32_t m_buffer = 0;
    std::int32_t m_byteLength = 0;
    std::int32_t m_byteOffset = 0;
    std::int32_t m_byteStride = 0;
    std::int32_t m_target = 0;
};

} // namespace GltfComponent
