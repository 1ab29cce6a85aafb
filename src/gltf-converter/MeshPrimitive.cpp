/*
 * Builds the JSON object of one mesh primitive from values handed to a builder. Each setter stores
 * its value and marks a bit; build() validates when asked, then writes only the marked members
 * into a fresh object. The bits, not the values, decide what is written, since 0 is a valid
 * accessor or material index and could not stand for absence.
 */
#include "gltf-converter/MeshPrimitive.h"

#include "gltf-converter/JsonValues.h"

#include <string>

namespace GltfComponent {

namespace {

// Plain numbers 0 to 4 passed to markSet and isSet, not masks; every member needs one of its own.
enum Bit { AttributesBit, ModeBit, IndicesBit, MaterialBit, TargetsBit };

const std::string AttributesKey = "attributes";
const std::string IndicesKey = "indices";
const std::string MaterialKey = "material";
const std::string ModeKey = "mode";
const std::string TargetsKey = "targets";

} // namespace

using MeshPrimitiveBuilder = MeshPrimitive::MeshPrimitiveBuilder;

MeshPrimitiveBuilder::MeshPrimitiveBuilder() = default;
MeshPrimitiveBuilder::MeshPrimitiveBuilder(const MeshPrimitiveBuilder& other) = default;
MeshPrimitiveBuilder::MeshPrimitiveBuilder(MeshPrimitiveBuilder&& other) noexcept = default;
MeshPrimitiveBuilder& MeshPrimitiveBuilder::operator=(const MeshPrimitiveBuilder& other) = default;
MeshPrimitiveBuilder& MeshPrimitiveBuilder::operator=(MeshPrimitiveBuilder&& other) noexcept = default;
MeshPrimitiveBuilder::~MeshPrimitiveBuilder() = default;

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setAttributes(MeshAttributes&& attributes) {
    m_attributes = std::move(attributes);
    markSet(AttributesBit);
    return *this;
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setMode(std::int32_t mode) {
    m_mode = mode;
    markSet(ModeBit);
    return *this;
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setIndices(std::int32_t accessor) {
    m_indices = accessor;
    markSet(IndicesBit);
    return *this;
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setMaterial(std::int32_t material) {
    m_material = material;
    markSet(MaterialBit);
    return *this;
}

MeshPrimitiveBuilder& MeshPrimitiveBuilder::setTargets(const std::vector<nlohmann::json>& targets) {
    m_targets = targets;
    markSet(TargetsBit);
    return *this;
}

const std::string& MeshPrimitiveBuilder::name() const {
    static const std::string text = "MeshPrimitiveBuilder";
    return text;
}

bool MeshPrimitiveBuilder::validate(bool writeErrors) {
    startValidation(writeErrors);
    if (!isSet(AttributesBit)) {
        addError("Some Required Elements not filled");
    }
    return ok();
}

MeshPrimitive MeshPrimitiveBuilder::build(bool check) {
    if (check && !validate(true)) {
        fail();
    }
    MeshPrimitive primitive;
    nlohmann::json& json = *primitive.json();
    json = nlohmann::json::object();
    if (isSet(AttributesBit)) {
        // as_const picks the const overload, whose result is assigned as it stands, and keeps
        // m_attributes in place so that build() can run again.
        json[AttributesKey] = std::as_const(m_attributes).json();
    }
    if (isSet(IndicesBit)) {
        json[IndicesKey] = m_indices;
    }
    if (isSet(MaterialBit)) {
        json[MaterialKey] = m_material;
    }
    // The default m_mode of 4 is not written unless set; glTF readers assume triangles when the
    // mode is absent.
    if (isSet(ModeBit)) {
        json[ModeKey] = m_mode;
    }
    if (isSet(TargetsBit)) {
        // Parentheses turn the vector into one array; braces could wrap that array in a second
        // one.
        json[TargetsKey] = nlohmann::json(m_targets);
    }
    return primitive;
}

} // namespace GltfComponent
