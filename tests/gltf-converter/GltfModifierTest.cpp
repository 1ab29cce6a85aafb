/*
 * Checks that GltfModifier edits a glTF document and its binary buffer in place, by calling it and
 * then reading the GltfData it was built on. A modifier shares that data rather than keeping its
 * own, so a change made through one instance shows in the data and in a copy of the modifier. The
 * tests start from a small document with an empty buffer 0, or from a bare GltfData where missing
 * members must be created. Refusals are judged twice: by the exact failure text or exception type,
 * and by comparing serialized snapshots taken before and after the call.
 */
#include "gltf-converter/GltfModifier.h"

#include "gltf-converter/Accessor.h"
#include "gltf-converter/GltfModifierFailure.h"
#include "gltf-converter/Material.h"
#include "gltf-converter/Mesh.h"
#include "gltf-converter/Node.h"
#include "gltf-converter/TextureInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

using g2g::GltfData;
using g2g::GltfModifier;
using g2g::GltfModifierFailure;
using nlohmann::json;

namespace {

// The conversion's starting point as far as the modifier cares: an object with buffer 0.
GltfData startData() {
    GltfData data;
    // The byteLength of 0 matches the empty buffer, so the first appended block starts at offset
    // 0.
    data.document() = {{"asset", {{"version", "2.0"}}}, {"buffers", json::array({{{"byteLength", 0}}})}};
    return data;
}

// Builds a mesh with one primitive whose position refers to accessor 0. The starting document has
// no accessors, so tests that append this mesh also rely on references not being resolved.
GltfComponent::Mesh mesh() {
    std::vector<GltfComponent::MeshPrimitive> primitives;
    primitives.push_back(
        GltfComponent::MeshPrimitive::MeshPrimitiveBuilder()
            .setAttributes(GltfComponent::MeshAttributes::MeshAttributesBuilder().setPosition(0).build())
            .build());
    return GltfComponent::Mesh::MeshBuilder().setPrimitives(std::move(primitives)).build();
}

// A component of any kind number, including the numbers that name no kind.
class AnyKind final : public GltfComponent::Base {
public:
    // The base gets an empty object rather than null, so a test can tell a component whose JSON
    // was moved out (null) from one left untouched.
    explicit AnyKind(int kind) : Base(json::object()), m_kind(kind) {}
    GltfComponent::ComponentType typeCode() const override { return GltfComponent::ComponentType(m_kind); }

private:
    int m_kind;
};

// Turns a refusal into its text so that one comparison covers both the throw and the message. Only
// GltfModifierFailure is caught; another exception type escapes and fails the test. The fallback
// text equals none of the expected messages, so a call that wrongly succeeds is reported as a
// mismatch.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const GltfModifierFailure& failure) {
        return failure.what();
    }
    return "no failure";
}

} // namespace

TEST(GltfModifier, AppendsBytesAlignedToFour) {
    GltfData data = startData();
    GltfModifier modifier(data);
    const char five[] = {1, 2, 3, 4, 5};
    // Five bytes are rounded up to the next multiple of four, 8, and the three extra bytes are
    // filled with 0x20. The view's byteLength is the padded size, not the size passed in.
    const GltfComponent::BufferView first = modifier.append(five, 5);
    EXPECT_EQ(first.json().dump(), R"({"buffer":0,"byteLength":8,"byteOffset":0})");
    EXPECT_EQ(data.buffer(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0x20, 0x20, 0x20}));
    EXPECT_EQ(data.document()["buffers"][0]["byteLength"], 8);

    const float twelve[] = {1.0f, 2.0f, 3.0f};
    // Twelve is already a multiple of four, so nothing is padded; the view starts at 8, where the
    // first padded block ended, and the total becomes 20.
    const GltfComponent::BufferView second = modifier.append(twelve, 12);
    EXPECT_EQ(second.json().dump(), R"({"buffer":0,"byteLength":12,"byteOffset":8})");
    ASSERT_EQ(data.buffer().size(), 20u);
    EXPECT_EQ(std::memcmp(data.buffer().data() + 8, twelve, 12), 0);
    EXPECT_EQ(data.document()["buffers"][0]["byteLength"], 20);
    EXPECT_EQ(modifier.getBufferViewCount(), 0); // the views are the caller's to append

    // A block copied from the buffer itself survives the buffer's growth.
    for (int i = 0; i < 12; ++i) {
        // Source and destination are the same vector, and each pass doubles it, from 20 bytes to
        // 81920 after twelve passes. Growth can reallocate the storage and leave the passed
        // pointer dangling, so append has to cope with a source inside its own buffer.
        modifier.append(data.buffer().data(), std::int32_t(data.buffer().size()));
    }
    EXPECT_EQ(std::memcmp(data.buffer().data() + data.buffer().size() - 20, data.buffer().data(), 20), 0);
    EXPECT_EQ(data.document()["buffers"][0]["byteLength"], data.buffer().size());

    // Without "buffers" the member, the array and buffer 0 are made.
    GltfData bare;
    // The modifier is a temporary, yet its work remains in bare because it writes to the
    // referenced data. One byte is padded to four.
    GltfModifier(bare).append(five, 1);
    EXPECT_EQ(bare.document().dump(), R"({"buffers":[{"byteLength":4}]})");
}

TEST(GltfModifier, AppendsComponentsToTheirArrays) {
    GltfData data = startData();
    GltfModifier modifier(data);
    GltfComponent::Mesh first = mesh();
    EXPECT_EQ(modifier.getMeshCount(), 0);
    // Append returns the index of the new element. With true the component's JSON is moved into
    // the document, which leaves null behind; with false it is copied and the component stays
    // usable.
    EXPECT_EQ(modifier.Append(first, true), 0);
    EXPECT_TRUE(first.json()->is_null());
    GltfComponent::Mesh second = mesh();
    EXPECT_EQ(modifier.getMeshCount(), 1);
    EXPECT_EQ(modifier.Append(second, false), 1);
    EXPECT_FALSE(second.json()->is_null()); // copied
    EXPECT_EQ(modifier.getMeshCount(), 2);
    EXPECT_EQ(modifier.getMesh(1)->dump(), second.json()->dump());

    struct Kind {
        int number;
        const char* array;
    };
    const Kind kinds[] = {{1, "accessors"}, {2, "animations"}, {6, "bufferViews"}, {7, "materials"},
                          {11, "meshes"},   {14, "nodes"},     {16, "cameras"}};
    for (const Kind& kind : kinds) {
        AnyKind component(kind.number);
        // Two meshes are already present, so the mesh kind lands at index 2 while every other
        // array is created by this call and starts at 0.
        EXPECT_EQ(modifier.Append(component, true), kind.number == 11 ? 2 : 0) << kind.array;
        EXPECT_EQ(data.document()[kind.array].size(), kind.number == 11 ? 3u : 1u) << kind.array;
    }
    EXPECT_EQ(modifier.getAccessorCount(), 1);
    EXPECT_EQ(modifier.getAnimationCount(), 1);
    EXPECT_EQ(modifier.getBufferViewCount(), 1);
    EXPECT_EQ(modifier.getMaterialCount(), 1);
    EXPECT_EQ(modifier.getNodeCount(), 1);

    // Another modifier over the same data sees the same arrays.
    const GltfModifier other = modifier;
    EXPECT_EQ(other.getMeshCount(), 3);
    // The getter hands back a view onto the stored element, not a copy, so setting a member
    // through it changes the document even though the modifier is const.
    other.getNode(0).setMember("name", "Floor_node");
    EXPECT_EQ(data.document()["nodes"][0]["name"], "Floor_node");
}

TEST(GltfModifier, RefusesNestedAndUnknownKinds) {
    GltfData data = startData();
    GltfModifier modifier(data);
    const std::string before = data.document().dump();
    // These are the numbers from 0 to 17 that the previous test does not append, plus -1 as a
    // value below the range.
    for (int kind : {0, 3, 4, 5, 8, 9, 10, 12, 13, 15, 17, -1}) {
        AnyKind component(kind);
        EXPECT_EQ(failureOf([&] { modifier.Append(component, true); }),
                  "GltfModifier::Append was called with unsupported GltfComponent Type")
            << kind;
        // A move was requested, but a refused component must keep its JSON, so the kind has to be
        // checked before anything is moved out.
        EXPECT_FALSE(component.json()->is_null());
    }
    GltfComponent::MeshPrimitive primitive = GltfComponent::MeshPrimitive::MeshPrimitiveBuilder().build(false);
    GltfComponent::TextureInfo texture(json{{"index", 0}});
    EXPECT_THROW(modifier.Append(primitive, true), GltfModifierFailure);
    EXPECT_THROW(modifier.Append(texture, false), GltfModifierFailure);
    EXPECT_EQ(data.document().dump(), before);
}

TEST(GltfModifier, GettersRefuseIndicesPastTheArrays) {
    GltfData data = startData();
    GltfModifier modifier(data);
    // Mesh 3 does not exist in this document; the node is still accepted and stored with the index
    // as given.
    GltfComponent::Node node = GltfComponent::Node::NodeBuilder().setMesh(3).build();
    modifier.Append(node, true);
    EXPECT_EQ(modifier.getNode(0)->dump(), R"({"mesh":3})");

    struct Getter {
        std::function<void()> call;
        const char* text;
    };
    // With one node stored, index 1 is the first one past the end. The largest 32-bit value would
    // become -1 if it were turned into a signed index, so it guards the comparison against that.
    // The other arrays are absent, which makes even index 0 out of range.
    const Getter getters[] = {
        {[&] { modifier.getNode(1); }, "Index Out of Bound at getNode()"},
        {[&] { modifier.getNode(std::numeric_limits<std::uint32_t>::max()); }, "Index Out of Bound at getNode()"},
        {[&] { modifier.getMaterial(0); }, "Index Out of Bound at getMaterial()"},
        {[&] { modifier.getAccessor(0); }, "Index Out of Bound at getAccessor()"},
        {[&] { modifier.getAnimation(0); }, "Index Out of Bound at getAnimation()"},
        {[&] { modifier.getBufferView(0); }, "Index Out of Bound at getBufferView()"},
        {[&] { modifier.getMesh(0); }, "Index Out of Bound at getMesh()"},
    };
    // Compared at the end of the test, once the materials member is erased again. It shows that
    // looking up a missing array does not insert an empty or null member, as the JSON library's
    // non-const operator[] would.
    const std::string before = data.document().dump();
    for (const Getter& g : getters) {
        EXPECT_EQ(failureOf(g.call), g.text);
    }
    data.document()["materials"] = nullptr; // null counts as empty
    EXPECT_EQ(modifier.getMaterialCount(), 0);
    EXPECT_EQ(failureOf([&] { modifier.getMaterial(0); }), "Index Out of Bound at getMaterial()");
    data.document().erase("materials");
    EXPECT_EQ(data.document().dump(), before);
}

TEST(GltfModifier, AddsNodesToScenes) {
    GltfData data = startData();
    data.document()["scenes"] = json::array({{{"nodes", json::array({0})}}});
    GltfModifier modifier(data);
    // Scene 2 is past the end of a one-scene list, so scene 1 is created as an empty filler and
    // scene 2 receives the node. The return value is the node's position within that scene's list,
    // not the scene index.
    EXPECT_EQ(modifier.addNodeToScene(3, 2), 0);
    EXPECT_EQ(data.document()["scenes"].dump(), R"([{"nodes":[0]},{"nodes":[]},{"nodes":[3]}])");
    // Scene 0 already lists node 0, so node 4 is placed after it at position 1.
    EXPECT_EQ(modifier.addNodeToScene(4, 0), 1);
    EXPECT_EQ(data.document()["scenes"][0].dump(), R"({"nodes":[0,4]})");

    data.document()["scenes"][1] = json::object();
    EXPECT_EQ(modifier.addNodeToScene(5, 1), 0); // a scene without "nodes" gets the list
    EXPECT_EQ(data.document()["scenes"][1].dump(), R"({"nodes":[5]})");

    GltfData bare;
    EXPECT_EQ(GltfModifier(bare).addNodeToScene(7, 0), 0);
    EXPECT_EQ(bare.document().dump(), R"({"scenes":[{"nodes":[7]}]})");
}

TEST(GltfModifier, Extensions) {
    GltfData data = startData();
    GltfModifier modifier(data);
    modifier.addExtension(GltfModifier::Extension::KHR_materials_unlit);
    // Adding the same extension again must not produce a second entry in either list.
    modifier.addExtension(GltfModifier::Extension::KHR_materials_unlit);
    EXPECT_EQ(data.document()["extensionsUsed"].dump(), R"(["KHR_materials_unlit"])");
    EXPECT_EQ(data.document()["extensionsRequired"].dump(), R"(["KHR_materials_unlit"])");

    // Removal has to keep unrelated entries, and the later add goes to the end of what remains.
    data.document()["extensionsUsed"] = json::array({"KHR_texture_transform", "KHR_materials_unlit"});
    data.document()["extensionsRequired"].push_back("KHR_materials_unlit"); // listed twice
    modifier.removeExtension(GltfModifier::Extension::KHR_materials_unlit);
    EXPECT_EQ(data.document()["extensionsUsed"].dump(), R"(["KHR_texture_transform"])");
    EXPECT_EQ(data.document()["extensionsRequired"].dump(), "[]");
    modifier.addExtension(GltfModifier::Extension::KHR_materials_unlit);
    EXPECT_EQ(data.document()["extensionsUsed"].dump(), R"(["KHR_texture_transform","KHR_materials_unlit"])");

    // No other selector does anything; removing from lists that are not arrays leaves them alone.
    const std::string before = data.document().dump();
    modifier.addExtension(GltfModifier::Extension(1));
    modifier.removeExtension(GltfModifier::Extension(1));
    EXPECT_EQ(data.document().dump(), before);
    data.document()["extensionsUsed"] = "KHR_materials_unlit";
    // The two lists are handled independently: the string is left as it is, while the entry in
    // extensionsRequired is still removed.
    modifier.removeExtension(GltfModifier::Extension::KHR_materials_unlit);
    EXPECT_EQ(data.document()["extensionsUsed"], "KHR_materials_unlit");
    EXPECT_EQ(data.document()["extensionsRequired"].dump(), "[]");
}

// Every refused call, on documents whose members have the wrong types, leaves document and buffer byte-identical.
TEST(GltfModifier, FailedCallsChangeNothing) {
    // One refused call together with the document it runs on. The call receives the modifier as an
    // argument because each case gets a fresh one in the loop below.
    struct Case {
        const char* what;
        json document;
        std::function<void(GltfModifier&)> call;
        const char* failure; // null: the JSON library's type error
    };
    // Only eight bytes exist, while two cases claim sizes near 2^31, so the size limit must be
    // enforced before any source byte is read.
    const char bytes[8] = {};
    const Case cases[] = {
        {"size 0", startData().document(), [&](GltfModifier& m) { m.append(bytes, 0); },
         "GltfModifier::append(char* data, int size): bytes appended to buffer must have size > 0"},
        {"size -4", startData().document(), [&](GltfModifier& m) { m.append(bytes, -4); },
         "GltfModifier::append(char* data, int size): bytes appended to buffer must have size > 0"},
        {"no data", startData().document(), [&](GltfModifier& m) { m.append(nullptr, 4); },
         "GltfModifier::append(char* data, int size): data is null"},
        {"past 2^31 - 1 bytes", startData().document(),
         [&](GltfModifier& m) { m.append(bytes, std::numeric_limits<std::int32_t>::max()); },
         "GltfModifier::append(char* data, int size): buffer would grow past 2147483647 bytes"},
        {"past 2^31 - 1 once padded", startData().document(),
         [&](GltfModifier& m) { m.append(bytes, std::numeric_limits<std::int32_t>::max() - 2); },
         "GltfModifier::append(char* data, int size): buffer would grow past 2147483647 bytes"},
        {"buffers an object", json{{"buffers", json::object()}}, [&](GltfModifier& m) { m.append(bytes, 4); }, nullptr},
        {"buffer 0 a number", json{{"buffers", {5}}}, [&](GltfModifier& m) { m.append(bytes, 4); }, nullptr},
        {"document an array", json::array(), [&](GltfModifier& m) { m.append(bytes, 4); }, nullptr},
        {"meshes an object", json{{"meshes", json::object()}},
         [](GltfModifier& m) {
             GltfComponent::Mesh component = mesh();
             m.Append(component, true);
         },
         nullptr},
        {"nodes a string", json{{"nodes", "none"}}, [](GltfModifier& m) { m.getNodeCount(); }, nullptr},
        {"nodes an object", json{{"nodes", {{"0", 1}}}}, [](GltfModifier& m) { m.getNode(0); }, nullptr},
        {"negative scene", startData().document(), [](GltfModifier& m) { m.addNodeToScene(0, -1); },
         "GltfModifier::addNodeToScene(int node, int scene): scene must not be negative"},
        {"negative node", startData().document(), [](GltfModifier& m) { m.addNodeToScene(-2, 0); },
         "GltfModifier::addNodeToScene(int node, int scene): node must not be negative"},
        {"scenes an object", json{{"scenes", json::object()}}, [](GltfModifier& m) { m.addNodeToScene(0, 0); },
         nullptr},
        {"scene a number", json{{"scenes", {1}}}, [](GltfModifier& m) { m.addNodeToScene(0, 0); }, nullptr},
        {"scene nodes a string", json{{"scenes", {{{"nodes", "x"}}}}}, [](GltfModifier& m) { m.addNodeToScene(0, 0); },
         nullptr},
        {"extensionsUsed a string", json{{"extensionsUsed", "KHR_materials_unlit"}},
         [](GltfModifier& m) { m.addExtension(GltfModifier::Extension::KHR_materials_unlit); },
         "Extension was added to non-array, non-null object"},
        {"only extensionsRequired bad", json{{"extensionsUsed", json::array()}, {"extensionsRequired", 1}},
         [](GltfModifier& m) { m.addExtension(GltfModifier::Extension::KHR_materials_unlit); },
         "Extension was added to non-array, non-null object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GltfData data;
        data.document() = c.document;
        // Known contents reveal a partial append even if the document was left alone. They also
        // count towards the size limit: 4 + 2147483647 is already past it.
        data.buffer() = {1, 2, 3, 4};
        // Taken before the modifier is constructed, so a change made by the constructor would be
        // noticed too.
        const std::string document = data.document().dump();
        GltfModifier modifier(data);
        if (c.failure) {
            EXPECT_EQ(failureOf([&] { c.call(modifier); }), c.failure);
        } else {
            // An object can pass a check of size alone: nodes given as {"0": 1} has size 1, so
            // index 0 seems in range. The type has to be checked as well.
            EXPECT_THROW(c.call(modifier), json::type_error);
        }
        // This requires checking everything before the first write. When only extensionsRequired
        // is bad, for example, the valid extensionsUsed list must still be empty afterwards, so
        // the name may not be added there before the second list has been examined.
        EXPECT_EQ(data.document().dump(), document);
        EXPECT_EQ(data.buffer(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
    }
}
