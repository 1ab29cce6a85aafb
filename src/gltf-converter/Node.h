#pragma once

#include "gltf-converter/Base.h"
#include "gltf-converter/BuilderBase.h"

#include <cstdint>
#include <vector>

namespace GltfComponent {

// A glTF scene node.
class Node final : public Base {
public:
    class NodeBuilder;

    Node() = default;
    explicit Node(nlohmann::json&& value) : Base(std::move(value)) {}

    ComponentType typeCode() const override { return ComponentType::Node; }
};

// Nothing is required. A node places itself either by a column-major 4 x 4 matrix or by rotation (x, y, z, w),
// scale and translation, never both; the matrix may scale and translate but not shear. Skin and weights need a
// mesh. Validation cuts or pads a matrix that is not 16 values long to 16, and keeps it so.
class Node::NodeBuilder final : public BuilderBase {
public:
    NodeBuilder& setMatrix(const std::vector<float>& matrix);
    NodeBuilder& setRotation(const std::vector<float>& rotation);
    NodeBuilder& setScale(const std::vector<float>& scale);
    NodeBuilder& setTranslation(const std::vector<float>& translation);
    NodeBuilder& setCamera(std::int32_t camera);
    NodeBuilder& setChildren(const std::vector<std::int32_t>& children);
    NodeBuilder& setSkin(std::int32_t skin);
    NodeBuilder& setMesh(std::int32_t mesh);
    NodeBuilder& setWeights(const std::vector<float>& weights);

    bool validate(bool writeErrors) override;
    const std::string& name() const override;
    Node build(bool check = true);

private:
    std::vector<float> m_matrix;
    std::vector<float> m_rotation;
    std::vector<float> m_scale;
    std::vector<float> m_translation;
    std::int32_t m_camera = 0;
    std::vector<std::int32_t> m_children;
    std::int32_t m_skin = 0;
    std::int32_t m_mesh = 0;
    std::vector<float> m_weights;
};

} // namespace GltfComponent
