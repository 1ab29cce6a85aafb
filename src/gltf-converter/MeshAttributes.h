#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"

#include <cstdint>
#include <map>
#include <string>

namespace GltfComponent {

// The "attributes" object of a mesh primitive: attribute names to accessor indices.
class MeshAttributes final : public Base {
public:
    class MeshAttributesBuilder;

    MeshAttributes() = default;
    explicit MeshAttributes(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::MeshAttributes; }
};

// Nothing is required. A single accessor of -1 is absent. Numbered sets (TEXCOORD_n, COLOR_n, JOINTS_n,
// WEIGHTS_n) must run 0, 1, 2, ... without gaps; setting a number again replaces its accessor. Custom attributes
// are written with a leading "_".
class MeshAttributes::MeshAttributesBuilder final : public BuilderBase {
public:
    MeshAttributesBuilder& setPosition(std::int32_t accessor);
    MeshAttributesBuilder& setNormal(std::int32_t accessor);
    MeshAttributesBuilder& setTangent(std::int32_t accessor);
    MeshAttributesBuilder& setTexcoord(std::int32_t set, std::int32_t accessor);
    MeshAttributesBuilder& setColor(std::int32_t set, std::int32_t accessor);
    MeshAttributesBuilder& setJoints(std::int32_t set, std::int32_t accessor);
    MeshAttributesBuilder& setWeights(std::int32_t set, std::int32_t accessor);
    MeshAttributesBuilder& setCustom(const std::string& name, std::int32_t accessor);

    bool validate(bool writeErrors) override;
    const std::string& name() const override;
    MeshAttributes build(bool check = true);

private:
    std::int32_t m_position = -1;
    std::int32_t m_normal = -1;
    std::int32_t m_tangent = -1;
    std::map<std::int32_t, std::int32_t> m_texcoords;
    std::map<std::int32_t, std::int32_t> m_colors;
    std::map<std::int32_t, std::int32_t> m_joints;
    std::map<std::int32_t, std::int32_t> m_weights;
    std::map<std::string, std::int32_t> m_custom;
};

} // namespace GltfComponent
