/*
 * Maps vertex attribute names to accessor indices and writes them as the attributes object of a
 * mesh primitive. Unlike a builder with set bits, this one tells presence from the data: a
 * negative index leaves out position, normal or tangent, and the numbered and custom attributes
 * are written for whatever entries their maps hold. Validation covers only the numbering of the
 * sets, and build runs it first unless check is false.
 */
#include "gltf-converter/MeshAttributes.h"

#include "gltf-converter/JsonValues.h"

#include <string>

namespace GltfComponent {

namespace {

const std::string PositionKey = "POSITION";
const std::string NormalKey = "NORMAL";
const std::string TangentKey = "TANGENT";

// Map keys are distinct and sorted, so a first key of 0 and a last key of size - 1 leave no room
// for a gap. Sets 0, 1, 2 pass; 0, 1, 3 fail because the last key is 3 and size - 1 is 2. The
// empty test comes first because an empty map has no first entry to read.
bool consecutiveFromZero(const std::map<std::int32_t, std::int32_t>& sets) {
    return sets.empty() || (sets.begin()->first == 0 && sets.rbegin()->first == std::int32_t(sets.size() - 1));
}

void writeSets(nlohmann::json& json, const char* prefix, const std::map<std::int32_t, std::int32_t>& sets) {
    for (const auto& [set, accessor] : sets) {
        // Set 0 with the prefix "TEXCOORD_" becomes "TEXCOORD_0".
        json[prefix + std::to_string(set)] = accessor;
    }
}

} // namespace

using MeshAttributesBuilder = MeshAttributes::MeshAttributesBuilder;

MeshAttributesBuilder& MeshAttributesBuilder::setPosition(std::int32_t accessor) {
    m_position = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setNormal(std::int32_t accessor) {
    m_normal = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setTangent(std::int32_t accessor) {
    m_tangent = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setTexcoord(std::int32_t set, std::int32_t accessor) {
    // Giving the same set again replaces its accessor. Sets may arrive in any order, since the
    // numbering is checked only in validate.
    m_texcoords[set] = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setColor(std::int32_t set, std::int32_t accessor) {
    m_colors[set] = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setJoints(std::int32_t set, std::int32_t accessor) {
    m_joints[set] = accessor;
    return *this;
}

MeshAttributesBuilder& MeshAttributesBuilder::setWeights(std::int32_t set, std::int32_t accessor) {
    m_weights[set] = accessor;
    return *this;
}

// The name is given without the leading underscore, which build adds.
MeshAttributesBuilder& MeshAttributesBuilder::setCustom(const std::string& name, std::int32_t accessor) {
    m_custom[name] = accessor;
    return *this;
}

const std::string& MeshAttributesBuilder::name() const {
    static const std::string text = "MeshAttributeBuilder";
    return text;
}

bool MeshAttributesBuilder::validate(bool writeErrors) {
    startValidation(writeErrors);
    // Each family is numbered on its own, so two texture coordinate sets can go with a single
    // colour set.
    if (!consecutiveFromZero(m_texcoords)) {
        addError("Texcoord_n should have consecutive n. Starting from 0");
    }
    if (!consecutiveFromZero(m_colors)) {
        addError("Color_n should have consecutive n. Starting from 0");
    }
    if (!consecutiveFromZero(m_joints)) {
        addError("Joints_n should have consecutive n. Starting from 0");
    }
    if (!consecutiveFromZero(m_weights)) {
        addError("Weights_n should have consecutive n. Starting from 0");
    }
    return ok();
}

MeshAttributes MeshAttributesBuilder::build(bool check) {
    if (check && !validate(true)) {
        fail();
    }
    MeshAttributes attributes;
    nlohmann::json& json = *attributes.json();
    json = nlohmann::json::object();
    // Zero is a valid accessor index, so the test is >= 0.
    if (m_position >= 0) {
        json[PositionKey] = m_position;
    }
    if (m_normal >= 0) {
        json[NormalKey] = m_normal;
    }
    if (m_tangent >= 0) {
        json[TangentKey] = m_tangent;
    }
    writeSets(json, "TEXCOORD_", m_texcoords);
    writeSets(json, "COLOR_", m_colors);
    writeSets(json, "JOINTS_", m_joints);
    writeSets(json, "WEIGHTS_", m_weights);
    for (const auto& [name, accessor] : m_custom) {
        // "HEIGHT" becomes "_HEIGHT". The underscore also keeps a custom name from overwriting a
        // standard attribute written above.
        json["_" + name] = accessor;
    }
    return attributes;
}

} // namespace GltfComponent
