// What the glTF importer checks before it reads what a file claims: the glTF version, the ranges of buffer views,
// accessors and images inside their buffers, and the type and range of index and joint values.
#include "CapturedLog.h"
#include "GltfSamples.h"
#include "ScratchFolder.h"
#include "SharedContext.h"

#include "Tulm/Resource/GltfImporter.h"
#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/detail/GltfAccess.h"

#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tulm::Resource;

// Writes the least significant byte first whatever the host's byte order, as the fields of a
// binary glTF require: 2 becomes 02 00 00 00.
void putU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// A binary glTF of the JSON and the BIN chunk, each padded to four bytes.
std::vector<unsigned char> glbOf(std::string json, std::vector<unsigned char> bin) {
    // Blanks after the last brace are still valid JSON, which zero bytes would not be. Both
    // paddings come before any size is written, so the lengths below include them.
    while (json.size() % 4) {
        json += ' ';
    }
    while (bin.size() % 4) {
        bin.push_back(0);
    }
    std::vector<unsigned char> out;
    out.insert(out.end(), {'g', 'l', 'T', 'F'});
    putU32(out, 2);
    // The total counts the 12-byte file header, 8 bytes of length and type per chunk, and the
    // chunks themselves. A JSON of 100 bytes and a BIN of 16 give 12 + 8 + 100 + 8 + 16 = 144.
    putU32(out, uint32_t(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
    putU32(out, uint32_t(json.size()));
    putU32(out, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    // An empty BIN leaves out the chunk and its header, matching the 0 added to the total above.
    if (!bin.empty()) {
        putU32(out, uint32_t(bin.size()));
        putU32(out, 0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
}

// Copies the values in the host's byte order, so T must be trivially copyable. Callers name T
// themselves, because it can't be deduced from a braced list. On a little-endian host the shorts 3
// and -2 give 03 00 fe ff.
template <typename T> std::vector<unsigned char> bytesOf(const std::vector<T>& values) {
    std::vector<unsigned char> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Each case goes through the parser as a whole file in memory. A refused image must not fail the
// parse: its entry stays in the model, with no bytes in it.
TEST(GltfImporter, ImagesAreReadOnlyFromInsideTheirBuffer) {
    // One 16-byte buffer; the image's view names a range of it.
    struct Case {
        const char* name;
        // A range is good when offset + length stays within 16: 4 + 8 = 12 is kept, while 8 + 16 =
        // 24 and 16 + 1 = 17 are refused.
        size_t offset;
        size_t length;
        size_t kept; // bytes of the image kept, 0 when it must be refused
    } cases[] = {
        {"whole buffer", 0, 16, 16},
        {"inner range", 4, 8, 8},
        {"view far longer than its buffer", 0, 4096, 0},
        {"view past the end", 8, 16, 0},
        {"view starting at the end", 16, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":16}],)"
                                 R"("bufferViews":[{"buffer":0,"byteOffset":)" +
                                 std::to_string(c.offset) + R"(,"byteLength":)" + std::to_string(c.length) +
                                 R"(}],"images":[{"bufferView":0,"mimeType":"image/png"}]})";
        // The filler is no PNG, so a kept size equal to the view's length shows that the bytes are
        // stored as they are and not decoded.
        const std::vector<unsigned char> glb = glbOf(json, std::vector<unsigned char>(16, 0xab));
        CapturedLog log;
        Tulm::GltfImporter importer(nullptr, nullptr);
        ASSERT_TRUE(importer.parse(glb.data(), glb.size(), true, std::string()));
        ASSERT_EQ(importer.model()->images.size(), 1u);
        EXPECT_EQ(importer.model()->images[0].image.size(), c.kept);
        // Compares two truth values, so the message must appear for a refused image and must be
        // absent for a kept one.
        EXPECT_EQ(log.saw("GltfImporter::parse() -> image 0 not read"), c.kept == 0);
    }
}

// A model of one buffer holding `bytes`, one view over all of it and one scalar accessor of `count` elements.
tinygltf::Model scalarModel(const std::vector<unsigned char>& bytes, int componentType, size_t count) {
    tinygltf::Model m;
    m.buffers.emplace_back().data = bytes;
    tinygltf::BufferView& view = m.bufferViews.emplace_back();
    view.buffer = 0;
    // The view spans exactly the bytes given, while `count` is taken unchecked. That lets a caller
    // describe an accessor that claims more than its view holds.
    view.byteLength = bytes.size();
    tinygltf::Accessor& a = m.accessors.emplace_back();
    a.bufferView = 0;
    a.componentType = componentType;
    a.type = TINYGLTF_TYPE_SCALAR;
    a.count = count;
    return m;
}

// Calls readUints() directly on models built in memory, so neither a parser nor an engine stands
// between the bad values and the check under test.
TEST(GltfAccess, IndexValuesAreCheckedForTypeAndRange) {
    struct Case {
        const char* name;
        tinygltf::Model model;
        std::vector<uint32_t> expected; // empty: refused
    };
    std::vector<Case> cases;
    cases.push_back({"unsigned bytes", scalarModel({1, 2, 3}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 3), {1, 2, 3}});
    cases.push_back(
        {"non-negative ints", scalarModel(bytesOf<int32_t>({7, 0}), TINYGLTF_COMPONENT_TYPE_INT, 2), {7, 0}});
    // As a signed byte 0xff is -1. Read as unsigned it would pass for index 255, so the component
    // type has to decide.
    cases.push_back({"negative byte", scalarModel({0xff}, TINYGLTF_COMPONENT_TYPE_BYTE, 1), {}});
    // The first value is fine; one negative value is enough to refuse the whole accessor.
    cases.push_back({"negative short", scalarModel(bytesOf<int16_t>({3, -2}), TINYGLTF_COMPONENT_TYPE_SHORT, 2), {}});
    cases.push_back({"negative int", scalarModel(bytesOf<int32_t>({-7}), TINYGLTF_COMPONENT_TYPE_INT, 1), {}});
    // 1.0 would convert to an index without loss, so the refusal has to come from the type and not
    // from the value.
    cases.push_back({"float values", scalarModel(bytesOf<float>({1.0f}), TINYGLTF_COMPONENT_TYPE_FLOAT, 1), {}});
    cases.push_back({"view beyond its buffer", scalarModel({1, 2}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 2), {}});
    // The accessor still needs just the two bytes that exist. What is wrong is the view, which
    // claims three bytes of a two-byte buffer.
    cases.back().model.bufferViews[0].byteLength = 3;
    cases.push_back({"accessor beyond its view", scalarModel({1, 2}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 3), {}});
    cases.push_back({"offset beyond its view", scalarModel({1, 2}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 1), {}});
    // One element at offset 2 ends at byte 3 of a two-byte view, although a count of 1 would fit
    // from offset 0.
    cases.back().model.accessors[0].byteOffset = 2;

    // Sparse values over four zeros: indices in the second view, values in the third.
    auto sparse = [](const std::vector<unsigned char>& indices, int indexType) {
        // All three views share one buffer: the four base values, then the index bytes, then the
        // single value 9. For the byte index 2 the buffer is 0 0 0 0 2 9, with the index view at 4
        // and the value view at 5.
        std::vector<unsigned char> all = {0, 0, 0, 0};
        const size_t indexOffset = all.size();
        all.insert(all.end(), indices.begin(), indices.end());
        const size_t valueOffset = all.size();
        all.push_back(9);
        tinygltf::Model m = scalarModel(all, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, 4);
        // scalarModel() spread the first view over the whole buffer; it is cut back to the four
        // base values.
        m.bufferViews[0].byteLength = 4;
        // `iv` has to be filled in before the next emplace_back(), which may move the vector's
        // elements and leave the reference dangling.
        tinygltf::BufferView& iv = m.bufferViews.emplace_back();
        iv.buffer = 0;
        iv.byteOffset = indexOffset;
        iv.byteLength = indices.size();
        tinygltf::BufferView& vv = m.bufferViews.emplace_back();
        vv.buffer = 0;
        vv.byteOffset = valueOffset;
        vv.byteLength = 1;
        tinygltf::Accessor& a = m.accessors[0];
        a.sparse.isSparse = true;
        a.sparse.count = 1;
        a.sparse.indices.bufferView = 1;
        a.sparse.indices.componentType = indexType;
        a.sparse.values.bufferView = 2;
        return m;
    };
    // The one replacement puts 9 at element 2 of the four zeros.
    cases.push_back({"sparse byte index", sparse({2}, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE), {0, 0, 9, 0}});
    // Cut to a whole number, 1.5 would name element 1, which exists, so a range check alone would
    // let it through.
    cases.push_back({"sparse fractional index", sparse(bytesOf<float>({1.5f}), TINYGLTF_COMPONENT_TYPE_FLOAT), {}});
    cases.push_back({"sparse negative index", sparse({0xff}, TINYGLTF_COMPONENT_TYPE_BYTE), {}});
    // Index 1 lies in range; the component type 0 is the sole reason for refusal.
    cases.push_back({"sparse index of no known type", sparse({1}, 0), {}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out;
        std::string error;
        const bool ok = Tulm::gltf::readUints(c.model, 0, out, 1, error);
        // An empty `expected` stands for refusal, so a successful read of no values can't be
        // written as a case here.
        EXPECT_EQ(ok, !c.expected.empty()) << error;
        if (ok) {
            EXPECT_EQ(out, c.expected);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// A skinned triangle: node 0 holds the mesh and the skin of nodes 1 and 2; every vertex names joints `joints`
// (four per vertex) of the given component type, weighted 1, 0, 0, 0.
void writeSkinnedTriangle(const fs::path& folder, int jointType, const std::vector<unsigned char>& joints) {
    // Three corners of three floats make 36 bytes, the length written out for the first view in
    // the JSON below. A change here must change that number too.
    std::vector<unsigned char> bin = bytesOf<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const size_t jointOffset = bin.size();
    bin.insert(bin.end(), joints.begin(), joints.end());
    // Keeps the weights, which are floats, on a multiple of four bytes. Joints of 12, 24 or 48
    // bytes, as the test below passes, need no padding.
    while (bin.size() % 4) {
        bin.push_back(0);
    }
    const size_t weightOffset = bin.size();
    const std::vector<unsigned char> weights = bytesOf<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    bin.insert(bin.end(), weights.begin(), weights.end());
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before a loader opens it.
    std::ofstream(folder / "tri.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), std::streamsize(bin.size()));
    // The skin lists two nodes, so 0 and 1 are the valid joint values. The joint view takes its
    // length from `joints` alone, without the padding.
    const std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1,2]}],)"
        R"("nodes":[{"mesh":0,"skin":0},{"name":"a"},{"name":"b"}],"skins":[{"joints":[1,2]}],)"
        R"("buffers":[{"uri":"tri.bin","byteLength":)" +
        std::to_string(bin.size()) + R"(}],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":)" +
        std::to_string(jointOffset) + R"(,"byteLength":)" + std::to_string(joints.size()) +
        R"(},{"buffer":0,"byteOffset":)" + std::to_string(weightOffset) +
        R"(,"byteLength":48}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
        R"("min":[0,0,0],"max":[1,1,0]},{"bufferView":1,"componentType":)" +
        std::to_string(jointType) +
        R"(,"count":3,"type":"VEC4"},{"bufferView":2,"componentType":5126,"count":3,"type":"VEC4"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2}}]}]})";
    std::ofstream(folder / "tri.gltf") << json;
}

// A bad joint costs the primitive and not the model: load() still returns a resource, but one
// without renderables.
TEST(GltfImporter, JointsAreCheckedForTypeAndAgainstTheSkin) {
    struct Case {
        const char* name;
        int type;
        // Twelve values, four per vertex, stored in the component type above. Cut to 16 bits 65537
        // would become 1, a valid joint, so the last case needs the range checked before the value
        // is narrowed.
        std::vector<unsigned char> joints;
        const char* refusal; // null: the triangle is drawn
    } cases[] = {
        {"joints of the skin", TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, nullptr},
        {"joint beyond the skin",
         TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
         {0, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0},
         "joint beyond the skin"},
        {"negative joint", TINYGLTF_COMPONENT_TYPE_SHORT, bytesOf<int16_t>({0, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0}),
         "joints not read"},
        {"joint too large for the bone attribute", TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
         bytesOf<uint32_t>({0, 0, 0, 0, 65537, 0, 0, 0, 1, 0, 0, 0}), "joint index out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        writeSkinnedTriangle(scratch.path(), c.type, c.joints);
        CapturedLog log;
        // load() hands over a raw pointer that the test owns. The resource goes at the end of the
        // pass, while the shared loader stays for the next one.
        std::unique_ptr<Resource> r(sharedGltfLoader().load((scratch / "tri.gltf").string(), nullptr));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->renderableCount(), c.refusal ? 0u : 1u);
        if (c.refusal) {
            EXPECT_TRUE(log.saw(c.refusal));
        }
    }
}

// The first two samples state their version in the JSON; the third states it in the header of the
// binary container, which is why its message differs.
TEST(GltfImporter, GltfOneIsRefusedNamingItsVersion) {
    struct Case {
        const char* sample;
        const char* message;
    } cases[] = {
        {"glTF/BoxTextured-glTF/BoxTextured.gltf", "glTF version not supported : 1.0"},
        {"glTF/BoxTextured-glTF-Embedded/BoxTextured.gltf", "glTF version not supported : 1.0"},
        {"glTF/BoxTextured-glTF-Binary/BoxTextured.glb", "glTF version not supported : 1 (binary container)"},
    };
    for (const Case& c : cases) {
        const std::string path = gltfSample(c.sample);
        if (path.empty()) {
            // Skipping returns from the test, so the glTF 2.0 check at the end is not run either.
            GTEST_SKIP() << "assimp-testmodels is not installed";
        }
        SCOPED_TRACE(c.sample);
        CapturedLog log;
        // The temporary unique_ptr deletes a resource that was loaded against expectation, so a
        // failure here leaks nothing.
        EXPECT_EQ(std::unique_ptr<Resource>(sharedGltfLoader().load(path, nullptr)), nullptr);
        EXPECT_TRUE(log.saw(c.message));
    }
    // glTF 2.0 still loads.
    EXPECT_NE(std::unique_ptr<Resource>(
                  sharedGltfLoader().load(gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf"), nullptr)),
              nullptr);
}

} // namespace
