/*
 * Collects the metallic-roughness values of a material and writes the given ones as a JSON object,
 * which the material builder later embeds under its own key. Setters store a value and mark its
 * bit; validate and build skip whatever is unmarked. Validation applies size and range rules first
 * and finiteness rules after them, and the two groups overlap on purpose-neutral terms: infinity
 * breaks both, NaN only the second.
 */
#include "gltf-converter/MaterialPbrMetallicRoughness.h"

#include "gltf-converter/JsonValues.h"

#include <cmath>
#include <string>

namespace GltfComponent {

namespace {

enum Bit {
    BaseColorFactorBit,
    BaseColorTextureBit,
    MetallicFactorBit,
    RoughnessFactorBit,
    MetallicRoughnessTextureBit
};

const std::string BaseColorFactorKey = "baseColorFactor";
const std::string BaseColorTextureKey = "baseColorTexture";
const std::string MetallicFactorKey = "metallicFactor";
const std::string MetallicRoughnessTextureKey = "metallicRoughnessTexture";
const std::string RoughnessFactorKey = "roughnessFactor";

// Inclusive bounds; NaN is neither below nor above, so only the finiteness rule catches it.
bool outOfUnitRange(float v) {
    return v < 0.0f || v > 1.0f;
}

} // namespace

using Builder = MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder;

// Copies the list without looking at it; its length and range are checked only in validate.
Builder& Builder::setBaseColorFactor(const std::vector<float>& rgba) {
    m_baseColorFactor = rgba;
    markSet(BaseColorFactorBit);
    return *this;
}

Builder& Builder::setBaseColorTexture(TextureInfo&& texture) {
    m_baseColorTexture = std::move(texture);
    markSet(BaseColorTextureBit);
    return *this;
}

Builder& Builder::setMetallicFactor(float metallic) {
    m_metallicFactor = metallic;
    markSet(MetallicFactorBit);
    return *this;
}

Builder& Builder::setRoughnessFactor(float roughness) {
    m_roughnessFactor = roughness;
    markSet(RoughnessFactorBit);
    return *this;
}

Builder& Builder::setMetallicRoughnessTexture(TextureInfo&& texture) {
    m_metallicRoughnessTexture = std::move(texture);
    markSet(MetallicRoughnessTextureBit);
    return *this;
}

const std::string& Builder::name() const {
    static const std::string text = "MaterialPbrMetallicRoughnessBuilder";
    return text;
}

bool Builder::validate(bool writeErrors) {
    startValidation(writeErrors);
    if (isSet(BaseColorFactorBit)) {
        // An empty list that was set also ends up here, because the bit is marked whatever the
        // length. The range test runs only on a list of the right size.
        if (m_baseColorFactor.size() != 4) {
            addError("Size of baseColorFactor should be 4");
        } else {
            for (float v : m_baseColorFactor) {
                if (outOfUnitRange(v)) {
                    addError("Value of baseColorFactor out of range");
                    // One message covers the whole list: {2, -1, 0, 1} is reported at the 2 and
                    // the -1 is not looked at.
                    break;
                }
            }
        }
    }
    // Exactly 0 and exactly 1 pass. An unset factor is not tested.
    if (isSet(RoughnessFactorBit) && outOfUnitRange(m_roughnessFactor)) {
        addError("Value of roughnessFactor should be inside [0.0f. 1.0f]");
    }
    if (isSet(MetallicFactorBit) && outOfUnitRange(m_metallicFactor)) {
        addError("Value of metallicFactor should be inside [0.0f. 1.0f]");
    }
    // Catches what the range rule lets through: {NaN, 0, 0, 1} has four entries and none below 0
    // or above 1, yet could not be written as JSON numbers.
    if (isSet(BaseColorFactorBit) && !JsonValues::allFinite(m_baseColorFactor)) {
        addError("Value of baseColorFactor is not finite");
    }
    if (isSet(RoughnessFactorBit) && !std::isfinite(m_roughnessFactor)) {
        addError("Value of roughnessFactor is not finite");
    }
    if (isSet(MetallicFactorBit) && !std::isfinite(m_metallicFactor)) {
        addError("Value of metallicFactor is not finite");
    }
    return ok();
}

MaterialPbrMetallicRoughness Builder::build(bool check) {
    if (check && !validate(true)) {
        fail();
    }
    MaterialPbrMetallicRoughness block;
    nlohmann::json& json = *block.json();
    // Starts from an empty object, so a block with nothing set is written as {}.
    json = nlohmann::json::object();
    if (isSet(BaseColorFactorBit)) {
        json[BaseColorFactorKey] = JsonValues::floatArray(m_baseColorFactor);
    }
    if (isSet(BaseColorTextureBit)) {
        json[BaseColorTextureKey] = std::as_const(m_baseColorTexture).json();
    }
    // The bit matters here because the field starts at 0 while glTF takes an absent metallicFactor
    // as 1; writing an unset field would change the material. The same goes for roughnessFactor.
    if (isSet(MetallicFactorBit)) {
        json[MetallicFactorKey] = static_cast<double>(m_metallicFactor);
    }
    if (isSet(RoughnessFactorBit)) {
        json[RoughnessFactorKey] = static_cast<double>(m_roughnessFactor);
    }
    if (isSet(MetallicRoughnessTextureBit)) {
        // Copied through the const json(), so the builder still holds the texture afterwards.
        json[MetallicRoughnessTextureKey] = std::as_const(m_metallicRoughnessTexture).json();
    }
    return block;
}

} // namespace GltfComponent
