#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"
#include "gltf-converter/MaterialPbrMetallicRoughness.h"
#include "gltf-converter/TextureInfo.h"

#include <cstdint>
#include <vector>

namespace GltfComponent {

// A glTF material.
class Material final : public Base {
public:
    class MaterialBuilder;

    Material() = default;
    explicit Material(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::Material; }
};

// Nothing is required. The alpha mode is 0 "OPAQUE", 1 "MASK" or 2 "BLEND" (any other number writes no mode); an
// alpha cutoff needs an alpha mode. The sub-component setters take their component over.
class Material::MaterialBuilder final : public BuilderBase {
public:
    MaterialBuilder& setPbrMetallicRoughness(MaterialPbrMetallicRoughness&& block);
    MaterialBuilder& setNormalTexture(MaterialNormalTextureInfo&& texture);
    MaterialBuilder& setOcclusionTexture(MaterialOcclusionTextureInfo&& texture);
    MaterialBuilder& setEmissiveTexture(TextureInfo&& texture);
    MaterialBuilder& setEmissiveFactor(const std::vector<float>& rgb);
    MaterialBuilder& setAlphaMode(std::int32_t mode);
    MaterialBuilder& setAlphaCutoff(float cutoff);
    MaterialBuilder& setDoubleSided(bool doubleSided);

    bool validate(bool writeErrors) override;
    const std::string& name() const override;
    Material build(bool check = true);

private:
    MaterialPbrMetallicRoughness m_pbrMetallicRoughness;
    MaterialNormalTextureInfo m_normalTexture;
    MaterialOcclusionTextureInfo m_occlusionTexture;
    TextureInfo m_emissiveTexture;
    std::vector<float> m_emissiveFactor;
    std::int32_t m_alphaMode = 0;
    float m_alphaCutoff = 0.0f;
    bool m_doubleSided = false;
};

} // namespace GltfComponent
