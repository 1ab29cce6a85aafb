#pragma once

#include "gltf-converter/Base.h"

namespace GltfComponent {

// Texture references have no builder: whoever makes one supplies the whole glTF texture-reference object, and
// nothing tests it.
class TextureInfo final : public Base {
public:
    TextureInfo() = default;
    explicit TextureInfo(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::TextureInfo; }
};

class MaterialNormalTextureInfo final : public Base {
public:
    MaterialNormalTextureInfo() = default;
    explicit MaterialNormalTextureInfo(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::MaterialNormalTextureInfo; }
};

class MaterialOcclusionTextureInfo final : public Base {
public:
    MaterialOcclusionTextureInfo() = default;
    explicit MaterialOcclusionTextureInfo(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::MaterialOcclusionTextureInfo; }
};

} // namespace GltfComponent
