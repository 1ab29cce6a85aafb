#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"
#include "gltf-converter/MeshPrimitive.h"

#include <vector>

namespace GltfComponent {

// A glTF mesh: its primitives and morph weights.
class Mesh final : public Base {
public:
    class MeshBuilder;

    Mesh() = default;
    explicit Mesh(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::Mesh; }
};

// The primitives are required (an empty list counts as given). A checked build validates without messages, so
// its failure text says only that messages are disabled.
class Mesh::MeshBuilder final : public BuilderBase {
public:
    MeshBuilder& setPrimitives(std::vector<MeshPrimitive>&& primitives);
    MeshBuilder& setWeights(const std::vector<float>& weights);

    bool validate(bool writeErrors) override;
    Mesh build(bool check = true);

private:
    std::vector<MeshPrimitive> m_primitives;
    std::vector<float> m_weights;
};

} // namespace GltfComponent
