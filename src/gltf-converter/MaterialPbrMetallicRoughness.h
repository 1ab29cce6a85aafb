#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"
#include "gltf-converter/TextureInfo.h"

#include <vector>

namespace GltfComponent {

// A material's "pbrMetallicRoughness" block; it lives inside a material, never on its own in the document.
class MaterialPbrMetallicRoughness final : public Base {
public:
    class MaterialPbrMetallicRoughnessBuilder;

    MaterialPbrMetallicRoughness() = default;
    explicit MaterialPbrMetallicRoughness(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::MaterialPbrMetallicRoughness; }
};

// Nothing is required. The base colour is red, green, blue, alpha; every factor lies in [0, 1].
class MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder final : public BuilderBase {
public:
    MaterialPbrMetallicRoughnessBuilder& setBaseColorFactor(const std::vector<float>& rgba);
    MaterialPbrMetallicRoughnessBuilder& setBaseColorTexture(TextureInfo&& texture);
    MaterialPbrMetallicRoughnessBuilder& setMetallicFactor(float metallic);
    MaterialPbrMetallicRoughnessBuilder& setRoughnessFactor(float roughness);
    MaterialPbrMetallicRoughnessBuilder& setMetallicRoughnessTexture(TextureInfo&& texture);

    bool validate(bool writeErrors) override;
    const std::string& name() const override;
    MaterialPbrMetallicRoughness build(bool check = true);

private:
    std::vector<float> m_baseColorFactor;
    TextureInfo m_baseColorTexture;
    float m_metallicFactor = 0.0f;
    float m_roughnessFactor = 0.0f;
    TextureInfo m_metallicRoughnessTexture;
};

} // namespace GltfComponent
