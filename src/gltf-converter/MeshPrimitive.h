#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"
#include "gltf-converter/MeshAttributes.h"

#include <cstdint>
#include <vector>

namespace GltfComponent {

// One drawable part of a mesh; it lives inside a mesh, never on its own in the document.
class MeshPrimitive final : public Base {
public:
    class MeshPrimitiveBuilder;

    MeshPrimitive() = default;
    explicit MeshPrimitive(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::MeshPrimitive; }
};

// The attributes are required. The mode (a glTF primitive mode, 4 for triangles) is written only when set.
class MeshPrimitive::MeshPrimitiveBuilder final : public BuilderBase {
public:
    MeshPrimitiveBuilder();
    MeshPrimitiveBuilder(const MeshPrimitiveBuilder& other);
    MeshPrimitiveBuilder(MeshPrimitiveBuilder&& other) noexcept;
    MeshPrimitiveBuilder& operator=(const MeshPrimitiveBuilder& other);
    MeshPrimitiveBuilder& operator=(MeshPrimitiveBuilder&& other) noexcept;
    ~MeshPrimitiveBuilder() override;

    MeshPrimitiveBuilder& setAttributes(MeshAttributes&& attributes);
    MeshPrimitiveBuilder& setMode(std::int32_t mode);
    MeshPrimitiveBuilder& setIndices(std::int32_t accessor);
    MeshPrimitiveBuilder& setMaterial(std::int32_t material);
    MeshPrimitiveBuilder& setTargets(const std::vector<nlohmann::json>& targets);

    bool validate(bool writeErrors) override;
    const std::string& name() const override;
    MeshPrimitive build(bool check = true);

private:
    MeshAttributes m_attributes;
    std::int32_t m_mode = 4;
    std::int32_t m_indices = 0;
    std::int32_t m_material = 0;
    std::vector<nlohmann::json> m_targets;
};

} // namespace GltfComponent
