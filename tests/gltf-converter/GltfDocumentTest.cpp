// Whole documents built with the builders and the modifier, judged by the Khronos glTF validator and loaded with
// tinygltf. With checks off, what the builders refuse is what glTF itself forbids.
#include "gltf-converter/Accessor.h"
#include "gltf-converter/BufferView.h"
#include "gltf-converter/GltfData.h"
#include "gltf-converter/GltfModifier.h"
#include "gltf-converter/Material.h"
#include "gltf-converter/Mesh.h"
#include "gltf-converter/Node.h"

#include "GltfOracle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <limits>

using namespace GltfComponent;
using g2g::GltfData;
using g2g::GltfModifier;
using nlohmann::json;

namespace {

// glTF writes buffer targets and component types as OpenGL's enum numbers, so these go into the
// JSON as they are.
constexpr int ArrayBuffer = 34962;
constexpr int ElementArrayBuffer = 34963;
constexpr int Float = 5126;
constexpr int UnsignedByte = 5121;
constexpr int UnsignedShort = 5123;
constexpr int UnsignedInt = 5125;

// Four corners of a unit square at z = 0, three floats each: 4 * 12 = 48 bytes.
const float Positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
// Two triangles that share the edge between corners 1 and 2. Six 2-byte indices take 12 bytes.
const std::uint16_t Indices[] = {0, 1, 2, 2, 1, 3};
// One RGBA colour per corner in bytes, 16 in total. They are read as normalized, so 255 stands for
// 1.
const std::uint8_t Colours[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// Accessors: 0 positions, 1 indices, 2 colours. Buffer views alike. Nodes: 0 the mesh node, 1 its parent.
Accessor::AccessorBuilder positionAccessor() {
    Accessor::AccessorBuilder b;
    // Type 2 comes out as VEC3. The bounds match Positions and are not optional: glTF requires min
    // and max on a position accessor.
    b.setBufferView(0).setComponentType(Float).setCount(4).setType(2).setMin({0, 0, 0}).setMax({1, 1, 0});
    return b;
}

Accessor::AccessorBuilder indexAccessor() {
    Accessor::AccessorBuilder b;
    // Type 0 is a scalar, one index per element, and the count is that of Indices.
    b.setBufferView(1).setComponentType(UnsignedShort).setCount(6).setType(0);
    return b;
}

MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder pbr() {
    MaterialPbrMetallicRoughness::MaterialPbrMetallicRoughnessBuilder b;
    // Every factor lies within glTF's range of 0 to 1. The refusal cases start from this builder
    // and push one factor out.
    b.setBaseColorFactor({0.8f, 0.7f, 0.6f, 1}).setMetallicFactor(0).setRoughnessFactor(1);
    return b;
}

MeshAttributes::MeshAttributesBuilder attributes() {
    MeshAttributes::MeshAttributesBuilder b;
    // Colour set 0 uses accessor 2, which the loaded model shows as COLOR_0.
    b.setPosition(0).setColor(0, 2);
    return b;
}

MeshPrimitive::MeshPrimitiveBuilder primitive() {
    MeshPrimitive::MeshPrimitiveBuilder b;
    // Mode 4 draws triangles. The numbers for indices and material are places in the document's
    // arrays, so they hold only as long as buildScene appends in its present order.
    b.setAttributes(attributes().build(true)).setMode(4).setIndices(1).setMaterial(0);
    return b;
}

Node::NodeBuilder meshNode() {
    Node::NodeBuilder b;
    // A quarter turn about z as x, y, z, w: sine and cosine of 45 degrees are both about 0.7071,
    // which makes a unit quaternion, as glTF demands.
    b.setMesh(0).setRotation({0, 0, 0.70710677f, 0.70710677f}).setTranslation({0, 0, 1}).setScale({1, 1, 1});
    return b;
}

Node::NodeBuilder parentNode() {
    Node::NodeBuilder b;
    // The matrix is stored column by column: a scale of 2 on the diagonal and the translation (10,
    // 20, 30) in elements 12 to 14. Child 0 is the mesh node.
    b.setMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1}).setChildren({0});
    return b;
}

// One layer's worth of glTF, made the way the conversion makes it.
GltfData buildScene() {
    // Builds the valid document that both tests start from. Components refer to one another by
    // array index, so the order of the Append calls fixes what the numbers in the builders above
    // mean.
    GltfData data;
    // Starts with one buffer of length 0 and names scene 0, though no scene exists until
    // addNodeToScene at the end.
    data.document() = {{"asset", {{"version", "2.0"}, {"generator", "velmora tests"}}},
                       {"buffers", json::array({{{"byteLength", 0}}})},
                       {"scene", 0}};
    GltfModifier modifier(data);

    // Two methods differ by case alone: append takes raw bytes and gives back a view of them,
    // Append puts a finished component into the document and returns its index.
    BufferView positions = modifier.append(Positions, sizeof Positions);
    // Vertex data states its stride, 3 floats of 4 bytes = 12. Target and stride are set before
    // Append so that the document's entry has them.
    positions.json().setTarget(ArrayBuffer).setByteStride(12);
    modifier.Append(positions, true);
    BufferView indices = modifier.append(Indices, sizeof Indices);
    // No stride here: glTF allows one on vertex data but not on an index view.
    indices.json().setTarget(ElementArrayBuffer);
    modifier.Append(indices, true);
    BufferView colours = modifier.append(Colours, sizeof Colours);
    colours.json().setTarget(ArrayBuffer).setByteStride(4);
    modifier.Append(colours, true);

    // The list order gives accessors 0, 1 and 2. Each is taken by value because the elements of an
    // initializer list are const and the name is still to be added.
    for (Accessor accessor : {positionAccessor().build(true), indexAccessor().build(true),
                              Accessor::AccessorBuilder()
                                  .setBufferView(2)
                                  .setComponentType(UnsignedByte)
                                  .setNormalized(true)
                                  .setCount(4)
                                  .setType(3)
                                  .build(true)}) {
        accessor.json().setMember("name", "Floor_accessor");
        modifier.Append(accessor, true);
    }

    // Alpha mode 0 is read back as "OPAQUE".
    Material material = Material::MaterialBuilder()
                            .setPbrMetallicRoughness(pbr().build(true))
                            .setAlphaMode(0)
                            .setDoubleSided(true)
                            .build(true);
    material.json().setMember("extensions", json{{"KHR_materials_unlit", json::object()}});
    material.json().setMember("name", "Floor_material");
    modifier.Append(material, true);
    // Using an extension in a material is not enough; glTF wants it declared at the top of the
    // document as well.
    modifier.addExtension(GltfModifier::Extension::KHR_materials_unlit);

    std::vector<MeshPrimitive> primitives;
    primitives.push_back(primitive().build(true));
    Mesh mesh = Mesh::MeshBuilder().setPrimitives(std::move(primitives)).build(true);
    mesh.json().setMember("name", "Floor_mesh");
    modifier.Append(mesh, true);

    // The child goes in first to become node 0, which the parent's list of children already names.
    Node child = meshNode().build(true);
    child.json().setMember("name", "Floor_node");
    modifier.Append(child, true);
    Node parent = parentNode().build(true);
    const int parentIndex = modifier.Append(parent, true);
    // Just the parent becomes a root. The mesh node is reached through it, and glTF does not allow
    // a child node among a scene's roots.
    modifier.addNodeToScene(parentIndex, 0);
    return data;
}

// Swaps one array entry without the modifier, so other components' references by index still point
// to the same places. The index has to exist, as the JSON library would otherwise pad the array
// with nulls. The component's JSON is moved out, hence the rvalue parameter.
void replace(GltfData& data, const char* array, int index, Base&& component) {
    data.document()[array][index] = std::move(*component.json());
}

} // namespace

TEST(GltfDocument, BuiltSceneIsValidGltf) {
    const GltfData data = buildScene();
    const std::vector<std::uint8_t> glb = GltfTest::toGlb(data);

    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(GltfTest::loadWithTinygltf(glb, model, error)) << error;
    ASSERT_EQ(model.accessors.size(), 3u);
    EXPECT_EQ(model.accessors[0].type, TINYGLTF_TYPE_VEC3);
    EXPECT_EQ(model.accessors[0].maxValues, (std::vector<double>{1, 1, 0}));
    EXPECT_TRUE(model.accessors[2].normalized);
    ASSERT_EQ(model.bufferViews.size(), 3u);
    // The views lie back to back: 48 bytes of positions put the indices at 48, and 48 + 12 = 60
    // puts the colours at 60. The multiples of 4 need no padding.
    EXPECT_EQ(model.bufferViews[1].byteOffset, 48u);
    EXPECT_EQ(model.bufferViews[1].byteLength, 12u);
    EXPECT_EQ(model.bufferViews[2].byteOffset, 60u);
    EXPECT_EQ(model.bufferViews[0].byteStride, 12);
    EXPECT_EQ(model.bufferViews[1].target, ElementArrayBuffer);
    ASSERT_EQ(model.buffers.size(), 1u);
    // 48 + 12 + 16 = 76 bytes. Asserting the size first keeps the comparison below inside the
    // data.
    ASSERT_EQ(model.buffers[0].data.size(), 76u);
    EXPECT_EQ(std::memcmp(model.buffers[0].data.data() + 48, Indices, sizeof Indices), 0);
    ASSERT_EQ(model.materials.size(), 1u);
    EXPECT_EQ(model.materials[0].name, "Floor_material");
    EXPECT_EQ(model.materials[0].alphaMode, "OPAQUE");
    EXPECT_TRUE(model.materials[0].doubleSided);
    // The factor passes through JSON as a double, so it is narrowed again and compared with a
    // float tolerance.
    EXPECT_FLOAT_EQ(float(model.materials[0].pbrMetallicRoughness.baseColorFactor[1]), 0.7f);
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.metallicFactor, 0.0);
    EXPECT_EQ(model.materials[0].extensions.count("KHR_materials_unlit"), 1u);
    EXPECT_EQ(model.extensionsRequired, std::vector<std::string>{"KHR_materials_unlit"});
    ASSERT_EQ(model.meshes.size(), 1u);
    const tinygltf::Primitive& p = model.meshes[0].primitives[0];
    EXPECT_EQ(p.attributes.at("POSITION"), 0);
    EXPECT_EQ(p.attributes.at("COLOR_0"), 2);
    EXPECT_EQ(p.indices, 1);
    EXPECT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
    ASSERT_EQ(model.nodes.size(), 2u);
    EXPECT_EQ(model.nodes[0].mesh, 0);
    EXPECT_EQ(model.nodes[0].translation, (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(model.nodes[1].children, std::vector<int>{0});
    EXPECT_EQ(model.nodes[1].matrix[12], 10.0);
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_EQ(model.scenes[0].nodes, std::vector<int>{1});

    // The validator comes last, so that without it the tinygltf checks above have still run before
    // the test is marked as skipped.
    if (const std::string why = GltfTest::validatorUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::map<std::string, GltfTest::ValidatorReport> reports;
    ASSERT_TRUE(GltfTest::validateGlbs({{"scene.glb", glb}}, reports, error)) << error;
    const GltfTest::ValidatorReport& report = reports["scene.glb"];
    // Just errors count here; the message lists the report if there are any.
    EXPECT_EQ(report.numErrors, 0) << report.summary();
}

// Each case builds one component with checks off in place of a good one, after making sure the checked build
// refuses it, and names the validator error that glTF's own rule gives.
TEST(GltfDocument, RefusedComponentsAreInvalidGltf) {
    if (const std::string why = GltfTest::validatorUnavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* file;
        // Spoils a fresh scene and sets `refused` to whether the checked build turns the component
        // down.
        std::function<void(GltfData&, bool& refused)> apply;
        const char* code;
        const char* pointer;
        int severity = 0; // glTF only advises against a cutoff outside "MASK": a warning
    };
    // Builds with check off what the checked build refuses, and puts it in place.
    auto put = [](GltfData& data, bool& refused, const char* array, int index, auto builder) {
        // The builder is a by-value copy, so validating does not touch the caller's. The verdict
        // comes first, then the same component is built unchecked.
        refused = !builder.validate(true);
        replace(data, array, index, builder.build(false));
    };
    const Case cases[] = {
        {"count0.glb", [&](GltfData& d, bool& r) { put(d, r, "accessors", 1, indexAccessor().setCount(0)); },
         "VALUE_NOT_IN_RANGE", "/accessors/1/count"},
        {"max2.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "accessors", 0, positionAccessor().setMax({1, 1}));
         },
         "ARRAY_LENGTH_NOT_IN_LIST", "/accessors/0/max"},
        {"min5.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "accessors", 1, indexAccessor().setMin({0, 0, 0, 0, 0}));
         },
         "ARRAY_LENGTH_NOT_IN_LIST", "/accessors/1/min"},
        {"normfloat.glb",
         [&](GltfData& d, bool& r) { put(d, r, "accessors", 0, positionAccessor().setNormalized(true)); },
         "ACCESSOR_NORMALIZED_INVALID", "/accessors/0/normalized"},
        {"normuint.glb",
         [&](GltfData& d, bool& r) {
             // Four-byte indices would need 24 bytes for six elements, but the view has 12. Two
             // elements take 8, so the normalized flag remains the one thing wrong.
             put(d, r, "accessors", 1, indexAccessor().setComponentType(UnsignedInt).setCount(2).setNormalized(true));
         },
         "ACCESSOR_NORMALIZED_INVALID", "/accessors/1/normalized"},
        {"view-1.glb", [&](GltfData& d, bool& r) { put(d, r, "accessors", 1, indexAccessor().setBufferView(-1)); },
         "INVALID_INDEX", "/accessors/1/bufferView"},
        {"nolength.glb",
         [&](GltfData& d, bool& r) {
             // The byte length is the one required member left out; the offset 48 is that of the
             // real index view.
             put(d, r, "bufferViews", 1,
                 BufferView::BufferViewBuilder().setBuffer(0).setByteOffset(48).setTarget(ElementArrayBuffer));
         },
         "UNDEFINED_PROPERTY", "/bufferViews/1"},
        {"colour3.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "materials", 0,
                 Material::MaterialBuilder().setPbrMetallicRoughness(pbr().setBaseColorFactor({1, 1, 1}).build(false)));
             // put has just stored its verdict on the material around it. The rule under test
             // belongs to the inner builder, so its verdict has to be written afterwards. The
             // other cases with a pbr builder do the same.
             r = !pbr().setBaseColorFactor({1, 1, 1}).validate(true);
         },
         "ARRAY_LENGTH_NOT_IN_LIST", "/materials/0/pbrMetallicRoughness/baseColorFactor"},
        {"colourrange.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "materials", 0,
                 Material::MaterialBuilder().setPbrMetallicRoughness(
                     pbr().setBaseColorFactor({1.2f, 0, 0, 1}).build(false)));
             r = !pbr().setBaseColorFactor({1.2f, 0, 0, 1}).validate(true);
         },
         "VALUE_NOT_IN_RANGE", "/materials/0/pbrMetallicRoughness/baseColorFactor/0"},
        {"rough.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "materials", 0,
                 Material::MaterialBuilder().setPbrMetallicRoughness(pbr().setRoughnessFactor(1.01f).build(false)));
             r = !pbr().setRoughnessFactor(1.01f).validate(true);
         },
         "VALUE_NOT_IN_RANGE", "/materials/0/pbrMetallicRoughness/roughnessFactor"},
        {"metal.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "materials", 0,
                 Material::MaterialBuilder().setPbrMetallicRoughness(pbr().setMetallicFactor(-0.5f).build(false)));
             r = !pbr().setMetallicFactor(-0.5f).validate(true);
         },
         "VALUE_NOT_IN_RANGE", "/materials/0/pbrMetallicRoughness/metallicFactor"},
        {"cutoff.glb",
         [&](GltfData& d, bool& r) { put(d, r, "materials", 0, Material::MaterialBuilder().setAlphaCutoff(0.5f)); },
         "MATERIAL_ALPHA_CUTOFF_INVALID_MODE", "/materials/0/alphaCutoff", 1},
        {"colours12.glb",
         [&](GltfData& d, bool& r) {
             // Colour sets 1 and 2 without set 0: glTF wants numbered sets to start at 0 and have
             // no gap.
             MeshAttributes::MeshAttributesBuilder gap =
                 MeshAttributes::MeshAttributesBuilder().setPosition(0).setColor(1, 2).setColor(2, 2);
             r = !gap.validate(true);
             // Replaces the attributes inside the existing primitive, so its indices, mode and
             // material stay valid.
             d.document()["meshes"][0]["primitives"][0]["attributes"] = *gap.build(false).json();
         },
         "MESH_PRIMITIVE_INDEXED_SEMANTIC_CONTINUITY", "/meshes/0/primitives/0/attributes"},
        {"noattributes.glb",
         [&](GltfData& d, bool& r) {
             MeshPrimitive::MeshPrimitiveBuilder b;
             b.setIndices(1).setMaterial(0);
             r = !b.validate(true);
             d.document()["meshes"][0]["primitives"][0] = *b.build(false).json();
         },
         "UNDEFINED_PROPERTY", "/meshes/0/primitives/0"},
        {"noprimitives.glb", [&](GltfData& d, bool& r) { put(d, r, "meshes", 0, Mesh::MeshBuilder()); },
         "UNDEFINED_PROPERTY", "/meshes/0"},
        {"matrix12.glb",
         [&](GltfData& d, bool& r) {
             Node::NodeBuilder b;
             b.setMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).setChildren({0});
             r = !Node::NodeBuilder(b).validate(true); // validation would pad the list: judge a copy
             replace(d, "nodes", 1, b.build(false));
         },
         "ARRAY_LENGTH_NOT_IN_LIST", "/nodes/1/matrix"},
        {"shear.glb",
         [&](GltfData& d, bool& r) {
             // The first two columns, (1, 1, 0) and (1, 0, 0), are not at right angles, so no
             // translation, rotation and scale can produce this matrix.
             put(d, r, "nodes", 1, parentNode().setMatrix({1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
         },
         "NODE_MATRIX_NON_TRS", "/nodes/1/matrix"},
        {"lastrow.glb",
         [&](GltfData& d, bool& r) {
             // Element 3 ends the first column and so belongs to the bottom row, which has to be
             // 0, 0, 0, 1.
             put(d, r, "nodes", 1, parentNode().setMatrix({1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
         },
         "NODE_MATRIX_NON_TRS", "/nodes/1/matrix"},
        {"matrixtrs.glb",
         [&](GltfData& d, bool& r) {
             // The matrix alone is valid; glTF forbids giving a translation, rotation or scale
             // next to it.
             put(d, r, "nodes", 1, parentNode().setTranslation({1, 2, 3}));
         },
         "NODE_MATRIX_TRS", "/nodes/1/matrix"},
        {"rotation3.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "nodes", 0, meshNode().setRotation({0, 0, 0}));
         },
         "ARRAY_LENGTH_NOT_IN_LIST", "/nodes/0/rotation"},
        {"scale4.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "nodes", 0, meshNode().setScale({1, 1, 1, 1}));
         },
         "ARRAY_LENGTH_NOT_IN_LIST", "/nodes/0/scale"},
        {"skin.glb", [&](GltfData& d, bool& r) { put(d, r, "nodes", 1, parentNode().setSkin(0)); },
         "UNSATISFIED_DEPENDENCY", "/nodes/1/skin"},
        {"weights.glb", [&](GltfData& d, bool& r) { put(d, r, "nodes", 1, parentNode().setWeights({0.5f})); },
         "UNSATISFIED_DEPENDENCY", "/nodes/1/weights"},
        {"nanmax.glb",
         [&](GltfData& d, bool& r) {
             // JSON has no NaN and the library writes null in its place, so the validator reports
             // a wrong element type and not a wrong value.
             put(d, r, "accessors", 0, positionAccessor().setMax({NaN, 1, 0}));
         },
         "ARRAY_TYPE_MISMATCH", "/accessors/0/max"},
        {"nanmatrix.glb",
         [&](GltfData& d, bool& r) {
             put(d, r, "nodes", 1, parentNode().setMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, NaN, 20, 30, 1}));
         },
         "ARRAY_TYPE_MISMATCH", "/nodes/1/matrix"},
    };
    // Collects all files first so that the validator is called once for the whole table. The file
    // name is the key that leads back to the case.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const Case& c : cases) {
        // Every case gets its own scene, so one defect cannot show up in another case's report.
        GltfData data = buildScene();
        bool refused = false;
        c.apply(data, refused);
        EXPECT_TRUE(refused) << c.file << ": the checked build accepts it";
        files[c.file] = GltfTest::toGlb(data);
    }
    std::map<std::string, GltfTest::ValidatorReport> reports;
    std::string error;
    ASSERT_TRUE(GltfTest::validateGlbs(files, reports, error)) << error;
    for (const Case& c : cases) {
        const GltfTest::ValidatorReport& report = reports[c.file];
        // Asks for the named issue at the named place; other issues that follow from the same
        // defect do not fail the case.
        EXPECT_TRUE(report.has(c.code, c.pointer, c.severity))
            << c.file << " lacks " << c.code << " at " << c.pointer << ":\n"
            << report.summary();
    }
}
