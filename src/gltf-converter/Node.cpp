/*
 * Collects the members of a scene node, checks that they fit together and writes those that were
 * set as a JSON object. Setters only store a value and mark its bit, so rules that involve several
 * members wait for validate(), whatever the order of the calls. Validation carries on after a
 * broken rule, so one run can report several problems. build() runs it unless told not to, then
 * writes the marked members.
 */
#include "gltf-converter/Node.h"

#include "gltf-converter/JsonValues.h"

#include <cmath>
#include <string>

namespace GltfComponent {

namespace {

// Numbers 0 to 8 for markSet and isSet. A bit is needed even for the plain indices, because their
// default of 0 is also a valid camera, skin or mesh.
enum Bit { MatrixBit, RotationBit, ScaleBit, TranslationBit, CameraBit, ChildrenBit, SkinBit, MeshBit, WeightsBit };

const std::string CameraKey = "camera";
const std::string ChildrenKey = "children";
const std::string MatrixKey = "matrix";
const std::string MeshKey = "mesh";
const std::string RotationKey = "rotation";
const std::string ScaleKey = "scale";
const std::string SkinKey = "skin";
const std::string TranslationKey = "translation";
const std::string WeightsKey = "weights";

constexpr float Epsilon = 1e-8f;

// An absolute bound, and strict: NaN compares false and so does not count as zero.
bool nearZero(float v) {
    return std::fabs(v) < Epsilon;
}

// Single precision with fused multiply-adds, the y product rounded first.
float dot(const float* a, const float* b) {
    float d = a[1] * b[1];
    d = std::fma(a[0], b[0], d);
    return std::fma(a[2], b[2], d);
}

} // namespace

using NodeBuilder = Node::NodeBuilder;

// Any length is accepted and copied here; validate() is where the count is checked.
NodeBuilder& NodeBuilder::setMatrix(const std::vector<float>& matrix) {
    m_matrix = matrix;
    markSet(MatrixBit);
    return *this;
}

NodeBuilder& NodeBuilder::setRotation(const std::vector<float>& rotation) {
    m_rotation = rotation;
    markSet(RotationBit);
    return *this;
}

NodeBuilder& NodeBuilder::setScale(const std::vector<float>& scale) {
    m_scale = scale;
    markSet(ScaleBit);
    return *this;
}

NodeBuilder& NodeBuilder::setTranslation(const std::vector<float>& translation) {
    m_translation = translation;
    markSet(TranslationBit);
    return *this;
}

NodeBuilder& NodeBuilder::setCamera(std::int32_t camera) {
    m_camera = camera;
    markSet(CameraBit);
    return *this;
}

NodeBuilder& NodeBuilder::setChildren(const std::vector<std::int32_t>& children) {
    m_children = children;
    markSet(ChildrenBit);
    return *this;
}

NodeBuilder& NodeBuilder::setSkin(std::int32_t skin) {
    m_skin = skin;
    markSet(SkinBit);
    return *this;
}

NodeBuilder& NodeBuilder::setMesh(std::int32_t mesh) {
    m_mesh = mesh;
    markSet(MeshBit);
    return *this;
}

NodeBuilder& NodeBuilder::setWeights(const std::vector<float>& weights) {
    m_weights = weights;
    markSet(WeightsBit);
    return *this;
}

const std::string& NodeBuilder::name() const {
    static const std::string text = "NodeBuilder";
    return text;
}

bool NodeBuilder::validate(bool writeErrors) {
    startValidation(writeErrors);
    const bool matrix = isSet(MatrixBit);
    // An empty matrix is padded with 16 zeros, so besides the length it is also reported for its
    // three zero columns.
    if (matrix && m_matrix.size() != 16) {
        addError("Matrix should be 16 floats");
        // The matrix rules below always read 16 values.
        m_matrix.resize(16, 0.0f);
    }
    if (isSet(TranslationBit) && m_translation.size() != 3) {
        addError("Translation should be 3 floats");
    }
    if (isSet(RotationBit) && m_rotation.size() != 4) {
        addError("Rotation should be 4 floats");
    }
    if (isSet(ScaleBit) && m_scale.size() != 3) {
        addError("Scale should be 3 floats");
    }
    if (matrix && isSet(ScaleBit)) {
        addError("Matrix and scale cannot be both set");
    }
    if (matrix && isSet(RotationBit)) {
        addError("Matrix and rotation cannot be both set");
    }
    if (matrix && isSet(TranslationBit)) {
        addError("Matrix and translation cannot be both set");
    }
    if (matrix) {
        const float* m = m_matrix.data();
        // Storage is column by column, so every fourth value belongs to the bottom row. The
        // translation in values 12 to 14 is not restricted.
        if (!(nearZero(m[3]) && nearZero(m[7]) && nearZero(m[11]))) {
            addError("Matrix's last row should be 0 0 0 1");
        }
        // A zero column would flatten the node along one axis. It needs a test of its own, because
        // its dot products are 0 and pass the orthogonality test below.
        if (nearZero(m[0]) && nearZero(m[1]) && nearZero(m[2])) {
            addError("First column is zero");
        }
        if (nearZero(m[4]) && nearZero(m[5]) && nearZero(m[6])) {
            addError("Second column is zero");
        }
        if (nearZero(m[8]) && nearZero(m[9]) && nearZero(m[10])) {
            addError("Third column is zero");
        }
        const float* c0 = m;
        const float* c1 = m + 4;
        const float* c2 = m + 8;
        // Each pair of the first three columns must be perpendicular, while their lengths are
        // free, which is what admits scaling. Columns (1, 0, 0) and (0.5, 1, 0) have the dot
        // product 0.5 and are refused as shear.
        if (!(nearZero(dot(c0, c1)) && nearZero(dot(c1, c2)) && nearZero(dot(c2, c0)))) {
            addError("Matrix is not orthogonal. Shearing is not allowed in gltf");
        }
    }
    // Only the presence of a mesh is tested; whether the index exists in the document cannot be
    // known here.
    if (isSet(SkinBit) && !isSet(MeshBit)) {
        addError("Mesh should be set when skin is set");
    }
    if (isSet(WeightsBit) && !isSet(MeshBit)) {
        addError("Mesh should be set when weights is set");
    }
    // Refers to the member vectors without copying them, so the table is good only inside this
    // call.
    struct FloatList {
        int bit;
        const std::vector<float>& values;
        const char* message;
    };
    const FloatList lists[] = {
        {MatrixBit, m_matrix, "Value of matrix is not finite"},
        {RotationBit, m_rotation, "Value of rotation is not finite"},
        {ScaleBit, m_scale, "Value of scale is not finite"},
        {TranslationBit, m_translation, "Value of translation is not finite"},
        {WeightsBit, m_weights, "Value of weights is not finite"},
    };
    // JSON has no notation for NaN or infinity, so such values would be lost when the document is
    // written. Lists that were not set are skipped.
    for (const FloatList& list : lists) {
        if (isSet(list.bit) && !JsonValues::allFinite(list.values)) {
            addError(list.message);
        }
    }
    return ok();
}

Node NodeBuilder::build(bool check) {
    if (check && !validate(true)) {
        fail();
    }
    Node node;
    nlohmann::json& json = *node.json();
    // Makes a node with nothing set an empty object, which is valid as no member is required.
    json = nlohmann::json::object();
    // Every write depends on its bit alone. With check false, a matrix and a rotation that were
    // both set are therefore both written.
    if (isSet(MatrixBit)) {
        json[MatrixKey] = JsonValues::floatArray(m_matrix);
    }
    if (isSet(RotationBit)) {
        json[RotationKey] = JsonValues::floatArray(m_rotation);
    }
    if (isSet(ScaleBit)) {
        json[ScaleKey] = JsonValues::floatArray(m_scale);
    }
    if (isSet(TranslationBit)) {
        json[TranslationKey] = JsonValues::floatArray(m_translation);
    }
    if (isSet(CameraBit)) {
        json[CameraKey] = m_camera;
    }
    if (isSet(ChildrenBit)) {
        json[ChildrenKey] = JsonValues::intArray(m_children);
    }
    if (isSet(SkinBit)) {
        json[SkinKey] = m_skin;
    }
    if (isSet(MeshBit)) {
        json[MeshKey] = m_mesh;
    }
    if (isSet(WeightsBit)) {
        json[WeightsKey] = JsonValues::floatArray(m_weights);
    }
    return node;
}

} // namespace GltfComponent
