/*
 * Gathers a mesh's primitives and optional morph weights and writes them as a JSON object. The
 * setters mark what was given, validate demands the primitives and finite weights, and build
 * copies the marked members into a new Mesh.
 */
#include "gltf-converter/Mesh.h"

#include "gltf-converter/JsonValues.h"

#include <string>

namespace GltfComponent {

namespace {

enum Bit { PrimitivesBit, WeightsBit };

const std::string PrimitivesKey = "primitives";
const std::string WeightsKey = "weights";

} // namespace

using MeshBuilder = Mesh::MeshBuilder;

// Takes the whole list over by move; a later call replaces it and does not append.
MeshBuilder& MeshBuilder::setPrimitives(std::vector<MeshPrimitive>&& primitives) {
    m_primitives = std::move(primitives);
    markSet(PrimitivesBit);
    return *this;
}

MeshBuilder& MeshBuilder::setWeights(const std::vector<float>& weights) {
    m_weights = weights;
    markSet(WeightsBit);
    return *this;
}

bool MeshBuilder::validate(bool writeErrors) {
    startValidation(writeErrors);
    if (!isSet(PrimitivesBit)) {
        addError("Some Required Elements not filled");
    }
    if (isSet(WeightsBit) && !JsonValues::allFinite(m_weights)) {
        addError("Value of weights is not finite");
    }
    return ok();
}

Mesh MeshBuilder::build(bool check) {
    if (check && !validate(false)) {
        fail();
    }
    Mesh mesh;
    nlohmann::json& json = *mesh.json();
    json = nlohmann::json::object();
    if (isSet(PrimitivesBit)) {
        // Assembled apart and then moved into the mesh, so an empty list is still written, as [].
        nlohmann::json primitives = nlohmann::json::array();
        auto& list = primitives.get_ref<nlohmann::json::array_t&>();
        list.reserve(m_primitives.size());
        for (const MeshPrimitive& primitive : m_primitives) {
            // Copies each primitive's JSON, leaving m_primitives intact in the builder.
            list.push_back(primitive.json());
        }
        json[PrimitivesKey] = std::move(primitives);
    }
    if (isSet(WeightsBit)) {
        json[WeightsKey] = JsonValues::floatArray(m_weights);
    }
    return mesh;
}

} // namespace GltfComponent
