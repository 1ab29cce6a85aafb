/*
 * Collects the parts of a glTF material and writes the ones that were given as a JSON object. Each
 * setter stores its value and marks a bit; validation and build consult the bits, not the values,
 * so a member left at its default is never mistaken for one that was set. Set everything first,
 * then call build, which validates unless told not to and then copies the marked members into a
 * new Material.
 */
#include "gltf-converter/Material.h"

#include "gltf-converter/JsonValues.h"

#include <cmath>
#include <string>

namespace GltfComponent {

namespace {

// Consecutive numbers from 0 to 7, not masks; each setter below marks its own, and build tests the
// same one before writing the member.
enum Bit {
    PbrMetallicRoughnessBit,
    NormalTextureBit,
    OcclusionTextureBit,
    EmissiveTextureBit,
    EmissiveFactorBit,
    AlphaModeBit,
    AlphaCutoffBit,
    DoubleSidedBit,
};

const std::string AlphaCutoffKey = "alphaCutoff";
const std::string AlphaModeKey = "alphaMode";
const std::string DoubleSidedKey = "doubleSided";
const std::string EmissiveFactorKey = "emissiveFactor";
const std::string EmissiveTextureKey = "emissiveTexture";
const std::string NormalTextureKey = "normalTexture";
const std::string OcclusionTextureKey = "occlusionTexture";
const std::string PbrMetallicRoughnessKey = "pbrMetallicRoughness";

// Null for a number outside 0 to 2, which build takes as the sign to leave alphaMode out.
const char* alphaModeName(std::int32_t mode) {
    switch (mode) {
    case 0:
        return "OPAQUE";
    case 1:
        return "MASK";
    case 2:
        return "BLEND";
    default:
        return nullptr;
    }
}

} // namespace

using MaterialBuilder = Material::MaterialBuilder;

// Takes the block over by move, leaving the caller's object moved from. A second call replaces the
// first block, and the same holds for the texture setters.
MaterialBuilder& MaterialBuilder::setPbrMetallicRoughness(MaterialPbrMetallicRoughness&& block) {
    m_pbrMetallicRoughness = std::move(block);
    markSet(PbrMetallicRoughnessBit);
    return *this;
}

MaterialBuilder& MaterialBuilder::setNormalTexture(MaterialNormalTextureInfo&& texture) {
    m_normalTexture = std::move(texture);
    markSet(NormalTextureBit);
    return *this;
}

MaterialBuilder& MaterialBuilder::setOcclusionTexture(MaterialOcclusionTextureInfo&& texture) {
    m_occlusionTexture = std::move(texture);
    markSet(OcclusionTextureBit);
    return *this;
}

MaterialBuilder& MaterialBuilder::setEmissiveTexture(TextureInfo&& texture) {
    m_emissiveTexture = std::move(texture);
    markSet(EmissiveTextureBit);
    return *this;
}

MaterialBuilder& MaterialBuilder::setEmissiveFactor(const std::vector<float>& rgb) {
    m_emissiveFactor = rgb;
    markSet(EmissiveFactorBit);
    return *this;
}

MaterialBuilder& MaterialBuilder::setAlphaMode(std::int32_t mode) {
    m_alphaMode = mode;
    markSet(AlphaModeBit);
    return *this;
}

MaterialBuilder& MaterialBuilder::setAlphaCutoff(float cutoff) {
    m_alphaCutoff = cutoff;
    markSet(AlphaCutoffBit);
    return *this;
}

MaterialBuilder& MaterialBuilder::setDoubleSided(bool doubleSided) {
    m_doubleSided = doubleSided;
    markSet(DoubleSidedBit);
    return *this;
}

const std::string& MaterialBuilder::name() const {
    static const std::string text = "MaterialBuilder";
    return text;
}

bool MaterialBuilder::validate(bool writeErrors) {
    startValidation(writeErrors);
    // Looks only at whether a mode was given, not at which one.
    if (isSet(AlphaCutoffBit) && !isSet(AlphaModeBit)) {
        addError("alphaCutoff must not be defined when alphaMode is not defined");
    }
    // Needed because JSON cannot hold NaN or infinity: the library would write null in place of
    // the number.
    if (isSet(EmissiveFactorBit) && !JsonValues::allFinite(m_emissiveFactor)) {
        addError("Value of emissiveFactor is not finite");
    }
    if (isSet(AlphaCutoffBit) && !std::isfinite(m_alphaCutoff)) {
        addError("Value of alphaCutoff is not finite");
    }
    return ok();
}

Material MaterialBuilder::build(bool check) {
    // With check false, validate is not run at all and whatever is marked gets written as it
    // stands.
    if (check && !validate(true)) {
        fail();
    }
    Material material;
    nlohmann::json& json = *material.json();
    // Makes a material with nothing set come out as {}.
    json = nlohmann::json::object();
    if (isSet(PbrMetallicRoughnessBit)) {
        // as_const selects the const json(), which gives the value, whereas the non-const one used
        // above gives a pointer to it. The value is copied, so the builder keeps its block.
        json[PbrMetallicRoughnessKey] = std::as_const(m_pbrMetallicRoughness).json();
    }
    if (isSet(NormalTextureBit)) {
        json[NormalTextureKey] = std::as_const(m_normalTexture).json();
    }
    if (isSet(OcclusionTextureBit)) {
        json[OcclusionTextureKey] = std::as_const(m_occlusionTexture).json();
    }
    if (isSet(EmissiveTextureBit)) {
        json[EmissiveTextureKey] = std::as_const(m_emissiveTexture).json();
    }
    if (isSet(EmissiveFactorBit)) {
        json[EmissiveFactorKey] = JsonValues::floatArray(m_emissiveFactor);
    }
    if (isSet(AlphaModeBit)) {
        if (const char* mode = alphaModeName(m_alphaMode)) {
            json[AlphaModeKey] = mode;
        }
    }
    if (isSet(AlphaCutoffBit)) {
        // Widening keeps the float's exact value, so 0.1f is written as 0.10000000149011612 and
        // not as 0.1.
        json[AlphaCutoffKey] = static_cast<double>(m_alphaCutoff);
    }
    if (isSet(DoubleSidedBit)) {
        json[DoubleSidedKey] = m_doubleSided;
    }
    return material;
}

} // namespace GltfComponent
