#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"

#include <cstdint>
#include <vector>

namespace GltfComponent {

// A glTF accessor: how a buffer view's bytes read as typed elements.
class Accessor final : public Base {
public:
    class AccessorBuilder;

    Accessor() = default;
    explicit Accessor(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::Accessor; }
};

// Buffer view, component type, count and element type are required. The element type is 0 to 6 for "SCALAR",
// "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"; the maximum and minimum lists hold one value per component.
class Accessor::AccessorBuilder final : public BuilderBase {
public:
    AccessorBuilder& setBufferView(std::int32_t index);
    AccessorBuilder& setComponentType(std::int32_t componentType);
    AccessorBuilder& setCount(std::int32_t count);
    AccessorBuilder& setType(std::int32_t elementType);
    AccessorBuilder& setByteOffset(std::int32_t byteOffset);
    AccessorBuilder& setNormalized(bool normalized);
    AccessorBuilder& setMax(const std::vector<float>& max);
    AccessorBuilder& setMin(const std::vector<float>& min);

    bool validate(bool writeErrors) override;
    const std::string& name() const override;
    // Throws GltfComponentBuildFailure when check is on and a rule is broken.
    Accessor build(bool check = true);

private:
    std::int32_t m_bufferView = 0;
    std::int32_t m_componentType = 0;
    std::int32_t m_count = 0;
    std::int32_t m_type = 0;
    std::int32_t m_byteOffset = 0;
    bool m_normalized = false;
    std::vector<float> m_max;
    std::vector<float> m_min;
};

} // namespace GltfComponent
