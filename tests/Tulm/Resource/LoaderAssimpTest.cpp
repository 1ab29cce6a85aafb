// The Assimp loader on the no-op back end: placement of OBJ and DXF models, vertex encodings, primitives,
// materials and textures, the resource interface, and the formats that are refused.
#include "AssimpFixtures.h"
#include "SharedContext.h"

#include "Tulm/Resource/LoaderAssimp.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelResource.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <math/half.h>
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using filament::math::double3;
using filament::math::double4;
using filament::math::float3;
using filament::math::mat4f;
using Tulm::LoaderAssimp;
using Tulm::ModelAsset;
using Tulm::Resource;
using Tulm::VertexBufferAttribute;

namespace {

// The loader is gone when this returns, so the tests using this helper also rely on a resource
// that works without its loader. A failed load gives an empty pointer.
std::unique_ptr<Resource> load(const std::string& path, const Tulm::ResourceLoader::Options* options = nullptr) {
    LoaderAssimp loader(sharedContext());
    return std::unique_ptr<Resource>(loader.load(path, options));
}

// Passes the text without a file name, so the format has to come from the options or from the
// content. The size leaves out the terminating zero.
std::unique_ptr<Resource> loadText(const std::string& text, const Tulm::ResourceLoader::Options* options) {
    LoaderAssimp loader(sharedContext());
    return std::unique_ptr<Resource>(loader.load(text.data(), text.size(), options));
}

// The fourth component of 1 makes the translation count, so mapping the origin reads the matrix's
// offset directly.
void expectPoint(const mat4f& m, const double3& p, const double3& expected, const char* what) {
    const auto q = m * filament::math::float4(float(p.x), float(p.y), float(p.z), 1.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(q[i], expected[i], 1e-4) << what << " axis " << i;
    }
}

// `bounds` holds six numbers: the centre in the first three, the half extents in the last three.
void expectBox(const ModelAsset& asset, const double3& centre, const double3& half, double tolerance,
               const char* what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(asset.bounds[i], centre[i], tolerance) << what << " centre " << i;
        EXPECT_NEAR(asset.bounds[3 + i], half[i], tolerance) << what << " half extent " << i;
    }
}

// Every stored position lies within the box centred on the origin with these half extents.
void expectPositionsWithin(const ModelAsset& asset, const double3& half, const char* what) {
    const std::vector<float3> positions = fixture::positionsOf(asset);
    // Without this an empty model would pass, since the loop would have nothing to compare. An
    // ASSERT in a helper leaves the helper, not the test that called it.
    ASSERT_FALSE(positions.empty()) << what;
    for (const float3& p : positions) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_LE(std::abs(p[i]), half[i] + 1e-4) << what << " axis " << i;
        }
    }
}

// Gives the stored bits of a value in [-1, 1]; larger values don't fit the 16-bit integer. 0.5 *
// 32767 = 16383.5 rounds away from zero to 16384, and -1 gives -32767, bits 0x8001.
uint16_t snorm(double v) {
    return std::bit_cast<uint16_t>(int16_t(std::lround(v * 32767.0)));
}

// The bit pattern rather than the number, for comparison with raw vertex data: 1.5 gives 0x3e00.
uint16_t halfBits(float v) {
    return getBits(filament::math::half(v));
}

// Corners of a unit square without a face line, so that each test can add faces with or without
// texture coordinates.
const std::string kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

} // namespace

TEST(LoaderAssimp, ObjIsRecentredTurnedYUpAndMovedBack) {
    fixture::ScratchFolder folder;
    const std::string path = folder.write("box.obj", fixture::boxObj({{10, 20, 30}}, 2.0));
    Tulm::Context* context = sharedContext();
    struct Case {
        const char* name;
        Tulm::ResourceLoader::Options options;
        double3 centre;
    };
    // The box spans (10, 20, 30) to (12, 22, 32); turned Y-up its centre (11, 21, 31) is at (11, 31, -21).
    const Case cases[] = {{"in place", {}, {11, 31, -21}}, {"option 65", {65}, {0, 0, 0}}};
    // The turn takes (x, y, z) to (x, z, -y). Both cases expect the same baked vertices and the
    // same turn; with option 65 the root just doesn't move the model back to where it was.
    for (const Case& c : cases) {
        std::unique_ptr<Resource> r = load(path, &c.options);
        ASSERT_TRUE(r) << c.name;
        const ModelAsset& asset = *r->asset();
        expectBox(asset, c.centre, {1, 1, 1}, 1e-5, c.name);
        // Vertices are baked around the centre; the Assimp root carries the turn and the way back.
        expectPositionsWithin(asset, {1, 1, 1}, c.name);
        // Three probes read the root: the origin gives the translation, the y axis must end up on
        // -z and the z axis on y. The centre is added because the probes are points, not
        // directions.
        const mat4f root = fixture::localOf(context, asset.entities.at(0));
        expectPoint(root, {0, 0, 0}, c.centre, c.name);
        expectPoint(root, {0, 1, 0}, c.centre + double3(0, 0, -1), c.name);
        expectPoint(root, {0, 0, 1}, c.centre + double3(0, 1, 0), c.name);
        Tulm::Node::Bounds box;
        ASSERT_TRUE(r->boundingBox(&box));
        // The box from the resource interface has to agree with the asset's own bounds. The y axis
        // is the telling one: 31 after the turn, 21 without it.
        EXPECT_NEAR(box.center[1], c.centre.y, 1e-5) << c.name;
    }
}

// The three vertices span (-1, -2, -3) to (1, 2, 3). The extents differ on purpose: a turned model
// would show (1, 3, 2), which a cube could not reveal.
TEST(LoaderAssimp, ObjCentredOnTheOriginIsLeftAsItIs) {
    fixture::ScratchFolder folder;
    const std::string path = folder.write("centred.obj", "v -1 -2 -3\nv 1 2 3\nv 1 -2 3\nf 1 2 3\n");
    std::unique_ptr<Resource> r = load(path);
    ASSERT_TRUE(r);
    // Not turned: the half extents keep their axes.
    expectBox(*r->asset(), {0, 0, 0}, {1, 2, 3}, 1e-6, "centred");
    // The y axis maps to itself, so the root carries no turn either and the bounds are not merely
    // left unchanged by accident.
    const mat4f root = fixture::localOf(sharedContext(), r->asset()->entities.at(0));
    expectPoint(root, {0, 1, 0}, {0, 1, 0}, "centred");
}

// One OBJ text is loaded three ways: from a file, from memory as it is, and from memory with an
// option. Differences in the result come from the hint and the options, not from the content.
TEST(LoaderAssimp, TheFormatHintComesFromTheExtensionInLowerCase) {
    fixture::ScratchFolder folder;
    const std::string obj = fixture::boxObj({{10, 20, 30}}, 2.0);
    // Called directly with an upper-case extension: still OBJ, re-centred, with a generated material.
    std::unique_ptr<Resource> upper = load(folder.write("BOX.OBJ", obj));
    ASSERT_TRUE(upper);
    expectBox(*upper->asset(), {11, 31, -21}, {1, 1, 1}, 1e-5, "upper case");
    EXPECT_STREQ(upper->materialInstances()[0]->getMaterial()->getName(), "::ai_gltf_2164663517247");
    // Memory without a hint is not re-centred unless asked.
    std::unique_ptr<Resource> plain = loadText(obj, nullptr);
    ASSERT_TRUE(plain);
    // y and z keep their places here, 21 and 31, so the model was neither turned nor moved.
    expectBox(*plain->asset(), {11, 21, 31}, {1, 1, 1}, 1e-5, "memory");
    const Tulm::ResourceLoader::Options pivot{64};
    std::unique_ptr<Resource> pivoted = loadText(obj, &pivot);
    ASSERT_TRUE(pivoted);
    // Option 64 gives memory the placement that the file got from its extension.
    expectBox(*pivoted->asset(), {11, 31, -21}, {1, 1, 1}, 1e-5, "memory with option 64");
}

// In millimetres the box is 1200 by 420 by 116. Half of that in metres is 0.6, 0.21 and 0.058, and
// the turn swaps the last two, which gives the extents expected below.
TEST(LoaderAssimp, DxfIsScaledToMetresAndLeftAtTheOrigin) {
    const std::string extents = gltfSample("DXF/issue_2229.dxf");
    const std::string lines = gltfSample("DXF/lineTest.dxf");
    if (extents.empty() || lines.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    // The header says (-600, -420, 0) to (600, 0, 116) millimetres.
    std::unique_ptr<Resource> r = load(extents);
    ASSERT_TRUE(r);
    expectBox(*r->asset(), {0, 0, 0}, {0.6, 0.058, 0.21}, 1e-6, "extents");
    for (const ModelAsset::Primitive& p : r->asset()->primitives) {
        EXPECT_EQ(p.type, 1u) << "DXF keeps its lines only";
    }
    // The same turn as for OBJ, but with no way back: the model stays at the origin instead of
    // returning to its place in the drawing.
    expectPoint(fixture::localOf(sharedContext(), r->asset()->entities.at(0)), {0, 1, 0}, {0, 0, -1}, "extents");

    // A header without z coordinates: the box comes from the vertices.
    std::unique_ptr<Resource> fallback = load(lines);
    ASSERT_TRUE(fallback);
    const std::vector<float3> positions = fixture::positionsOf(*fallback->asset());
    ASSERT_FALSE(positions.empty());
    // Starts inside out, the low end far above and the high end far below, so the first vertex
    // sets both.
    double3 lo(1e9), hi(-1e9);
    for (const float3& p : positions) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], double(p[i]));
            hi[i] = std::max(hi[i], double(p[i]));
        }
    }
    // Centred on the origin, and the stored (unturned) extents are the box's turned ones.
    expectBox(*fallback->asset(), {0, 0, 0}, {(hi.x - lo.x) / 2, (hi.z - lo.z) / 2, (hi.y - lo.y) / 2}, 1e-6,
              "vertices");
    // The bounds alone could be centred while the vertices are not. Ends that cancel out show that
    // the stored positions were moved too.
    EXPECT_NEAR(lo.x + hi.x, 0.0, 1e-6);
}

// The encoding is chosen per set, not per value: a single 1.5, which a normalised short can't
// hold, turns the whole set into half floats.
TEST(LoaderAssimp, UvSetsAreNormalisedShortsOrHalfFloats) {
    fixture::ScratchFolder folder;
    struct Case {
        const char* name;
        std::string uvs;
        bool snormExpected;
        double u1; // the second vertex's u
    };
    const Case cases[] = {
        {"within [-1, 1]", "vt 0 0\nvt 0.5 0\nvt 1 1\nvt -1 1\n", true, 0.5},
        {"one value of 1.5", "vt 0 0\nvt 1.5 0\nvt 1 1\nvt 0 1\n", false, 1.5},
        {"no coordinates", "", false, 0.0},
    };
    for (const Case& c : cases) {
        // Without any vt lines the faces must not name texture coordinates, as those indices would
        // point at nothing.
        const std::string faces = c.uvs.empty() ? "f 1 2 3 4\n" : "f 1/1 2/2 3/3 4/4\n";
        const std::string path = folder.write("uv.obj", kQuad + c.uvs + faces);
        std::unique_ptr<Resource> r = load(path);
        ASSERT_TRUE(r) << c.name;
        const Tulm::VertexBufferDescriptor* vd = r->asset()->vertexDescriptors.at(0);
        EXPECT_EQ(vd->bufferComponent(VertexBufferAttribute::UV0),
                  c.snormExpected ? Tulm::BufferComponent::SHORT2 : Tulm::BufferComponent::HALF2)
            << c.name;
        EXPECT_EQ(vd->normalized(VertexBufferAttribute::UV0), c.snormExpected) << c.name;
        // No model here has a second set: half floats of 0.
        EXPECT_EQ(vd->bufferComponent(VertexBufferAttribute::UV1), Tulm::BufferComponent::HALF2) << c.name;
        const std::vector<float3> positions = fixture::positionsOf(*r->asset());
        // Both encodings take two 16-bit numbers per vertex, so one pointer type serves both and
        // uv[v * 2] is the u of vertex v.
        const auto* uv = static_cast<const uint16_t*>(vd->data(VertexBufferAttribute::UV0));
        bool seen = false;
        // The vertex is looked up by its position, so the test does not depend on the order the
        // import leaves the vertices in. The square's centre is (0.5, 0.5), which puts (1, 0) at
        // (0.5, -0.5).
        for (size_t v = 0; v < positions.size(); ++v) {
            // The vertex that was (1, 0, 0) before re-centring.
            if (std::abs(positions[v].x - 0.5f) < 1e-5f && std::abs(positions[v].y + 0.5f) < 1e-5f) {
                // Compares bits, not numbers: 16384 for the u of 0.5, 0x3e00 for 1.5, and 0 for
                // the model without coordinates.
                EXPECT_EQ(uv[v * 2], c.snormExpected ? snorm(c.u1) : halfBits(float(c.u1))) << c.name;
                seen = true;
            }
        }
        // If no vertex matched the position, the comparison above would not have run and the case
        // would pass untested.
        EXPECT_TRUE(seen) << c.name;
    }
}

TEST(LoaderAssimp, OnePrimitivePerRunOfFacesOfOneKind) {
    const std::string mixed = gltfSample("OBJ/testmixed.obj");
    const std::string lines = gltfSample("OBJ/testline.obj");
    if (mixed.empty() || lines.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    std::unique_ptr<Resource> r = load(mixed);
    ASSERT_TRUE(r);
    const ModelAsset& asset = *r->asset();
    // Both kinds of face belong to one renderable; it is split into primitives, not into separate
    // objects.
    ASSERT_EQ(asset.renderableRecords.size(), 1u);
    // Points are dropped on import; the lines and the triangulated faces make one primitive each, over
    // consecutive ranges of the shared index buffer.
    ASSERT_EQ(asset.primitives.size(), 2u);
    // Running total of the indices used so far. Each primitive has to start where the one before
    // ended: after one of 6 indices the next must start at 6.
    uint32_t next = 0;
    int lineCount = 0, triangleCount = 0;
    for (const ModelAsset::Primitive& p : asset.primitives) {
        EXPECT_EQ(p.indexOffset, next);
        next += p.indexCount;
        // Type 1 is lines, with two indices each, and type 4 is triangles, with three. A count
        // that doesn't divide would leave a broken last element.
        if (p.type == 1) {
            EXPECT_EQ(p.indexCount % 2, 0u);
            ++lineCount;
        } else {
            EXPECT_EQ(p.type, 4u);
            EXPECT_EQ(p.indexCount % 3, 0u);
            ++triangleCount;
        }
    }
    EXPECT_EQ(lineCount, 1);
    EXPECT_EQ(triangleCount, 1);
    // With the check on the offsets this shows that the primitives cover the index buffer without
    // a gap, an overlap or a rest at the end.
    EXPECT_EQ(next, asset.indexDescriptors.at(0)->count());

    std::unique_ptr<Resource> l = load(lines);
    ASSERT_TRUE(l);
    ASSERT_FALSE(l->asset()->primitives.empty());
    for (const ModelAsset::Primitive& p : l->asset()->primitives) {
        EXPECT_EQ(p.type, 1u);
    }
}

// Normals along x are a quarter turn away from z on either side. The test unpacks the stored
// quaternions and compares the normals they describe.
TEST(LoaderAssimp, FacesAlongXGetValidTangentFrames) {
    fixture::ScratchFolder folder;
    // Two quads facing +x and -x, with their normals given.
    const std::string obj = "v 0 0 0\nv 0 1 0\nv 0 1 1\nv 0 0 1\nv 2 0 0\nv 2 0 1\nv 2 1 1\nv 2 1 0\n"
                            "vn -1 0 0\nvn 1 0 0\nf 1//1 4//1 3//1 2//1\nf 5//2 8//2 7//2 6//2\n";
    std::unique_ptr<Resource> r = load(folder.write("sides.obj", obj));
    ASSERT_TRUE(r);
    const Tulm::VertexBufferDescriptor* vd = r->asset()->vertexDescriptors.at(0);
    // Each frame is a quaternion of four normalised shorts, which the division by 32767 below
    // brings back to [-1, 1].
    const auto* q = static_cast<const filament::math::short4*>(vd->data(VertexBufferAttribute::TANGENTS));
    const std::vector<float3> positions = fixture::positionsOf(*r->asset());
    // One frame per position, so the same index v may be used for both arrays.
    ASSERT_EQ(vd->count(VertexBufferAttribute::TANGENTS), positions.size());
    for (size_t v = 0; v < positions.size(); ++v) {
        const float x = q[v].x / 32767.0f, y = q[v].y / 32767.0f, z = q[v].z / 32767.0f, w = q[v].w / 32767.0f;
        // The z axis turned by the quaternion, which is the normal of the frame. Each product
        // takes two components, so q and -q give the same normal. With y = w = 0.7071 and the
        // others 0, n.x is 2 * 0.5 = 1.
        const float3 n(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y));
        // Re-centred on x = 1: the quad at -1 faces -x, the one at +1 faces +x.
        const float expected = positions[v].x < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(n.x, expected, 1e-3f) << "vertex " << v;
        EXPECT_NEAR(std::abs(n.y) + std::abs(n.z), 0.0f, 2e-3f) << "vertex " << v;
    }
}

// The vertices lie between 10 and 12 on x, around 11. Moved once they lie within 1 of the origin;
// moved once for each of the two nodes they would end up near -11, and the position check would
// fail.
TEST(LoaderAssimp, MeshesSharedByNodesArePlacedOncePerNode) {
    fixture::ScratchFolder folder;
    // Two identical boxes: Assimp keeps one mesh for both nodes.
    const std::string path = folder.write("twins.obj", fixture::boxObj({{10, 20, 30}, {10, 20, 30}}, 2.0));
    std::unique_ptr<Resource> r = load(path);
    ASSERT_TRUE(r);
    // Two records although there is one mesh: the count follows the nodes.
    EXPECT_EQ(r->asset()->renderableRecords.size(), 2u);
    expectPositionsWithin(*r->asset(), {1, 1, 1}, "twins");
    for (const ModelAsset::Renderable& record : r->asset()->renderableRecords) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(record.bounds[i], 0.0, 1e-5);
            EXPECT_NEAR(record.bounds[3 + i], 1.0, 1e-5);
        }
    }
}

// The first model stays loaded throughout, so its material and instance can be compared by address
// with those of the later models.
TEST(LoaderAssimp, GeneratedMaterialsAreSharedByName) {
    fixture::ScratchFolder folder;
    const std::string first = folder.write("a.obj", fixture::boxObj({{0, 0, 0}}, 1.0));
    const std::string second = folder.write("b.obj", fixture::boxObj({{5, 0, 0}, {7, 0, 0}}, 1.0));
    std::unique_ptr<Resource> a = load(first);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->materialInstanceCount(), 1u);
    const filament::Material* material = a->materialInstances()[0]->getMaterial();
    EXPECT_STREQ(material->getName(), "::ai_gltf_2164663517247");
    // The material is registered with the context under its name, which is how a later load can
    // find it.
    EXPECT_EQ(sharedContext()->findMaterial("::ai_gltf_2164663517247"), material);
    // The second model finds the material registered and makes instances of it.
    std::unique_ptr<Resource> b = load(second);
    ASSERT_TRUE(b);
    // Two boxes share one instance within the model, as they have the same material.
    ASSERT_EQ(b->materialInstanceCount(), 1u);
    EXPECT_EQ(b->materialInstances()[0]->getMaterial(), material);
    // The material is shared but its instances are not, so parameters set on one model don't reach
    // the other.
    EXPECT_NE(b->materialInstances()[0], a->materialInstances()[0]);

    // Forced unlit is another configuration, with a material of its own.
    const Tulm::ResourceLoader::Options unlit{32};
    std::unique_ptr<Resource> u = load(first, &unlit);
    ASSERT_TRUE(u);
    EXPECT_NE(u->materialInstances()[0]->getMaterial(), material);

    // A DXF model draws in the plain material.
    const std::string dxf = gltfSample("DXF/issue_2229.dxf");
    // Missing samples leave out this last part instead of skipping the test, so the checks above
    // count on any machine.
    if (!dxf.empty()) {
        std::unique_ptr<Resource> d = load(dxf);
        ASSERT_TRUE(d);
        EXPECT_STREQ(d->materialInstances()[0]->getMaterial()->getName(), "ai_default");
    }
}

TEST(LoaderAssimp, TexturesAreFoundBesideTheModelOnly) {
    fixture::ScratchFolder folder;
    // A black 4 by 4 image of three bytes per pixel; the 12 in the calls below is the length of a
    // row, 4 * 3.
    const uint8_t pixels[4 * 4 * 3] = {};
    ASSERT_NE(stbi_write_png((folder.path() + "/tex.png").c_str(), 4, 4, 3, pixels, 12), 0);
    // Lies one folder above the model, so "../outside.png" names a file that exists. The same
    // holds for the absolute path. Both are refused for where they point, not for being absent.
    ASSERT_NE(stbi_write_png((folder.path() + "/outside.png").c_str(), 4, 4, 3, pixels, 12), 0);
    struct Case {
        const char* name;
        std::string map;
        size_t textures;
    };
    const Case cases[] = {
        {"plain", "map_Kd tex.png", 1},
        {"quoted with blanks", "map_Kd \"tex.png\"\t ", 1},
        {"embedded without embedded textures", "map_Kd *0", 0},
        {"missing file", "map_Kd nothing.png", 0},
        {"outside the model's folder", "map_Kd ../outside.png", 0},
        {"absolute", "map_Kd " + folder.path() + "/tex.png", 0},
    };
    for (const Case& c : cases) {
        folder.write("model/m.mtl", "newmtl skin\nKd 1 1 1\n" + c.map + "\n");
        folder.write("model/tex.png", std::string());
        // A file of this name is already there, from the line above and from the pass before.
        // Without overwrite_existing the copy would throw.
        std::filesystem::copy_file(folder.path() + "/tex.png", folder.path() + "/model/tex.png",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string path = folder.write("model/m.obj", "mtllib m.mtl\nusemtl skin\n" + kQuad +
                                                                 "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n");
        std::unique_ptr<Resource> r = load(path);
        // A texture that isn't taken must not fail the load; the difference shows in the number of
        // textures alone.
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->asset()->textures.size(), c.textures) << c.name;
    }
}

TEST(LoaderAssimp, ResourceCompletesAtOnceAndMakesInstances) {
    fixture::ScratchFolder folder;
    std::unique_ptr<Resource> r = load(folder.write("box.obj", fixture::boxObj({{1, 1, 1}}, 1.0)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type(), Resource::MODEL);
    EXPECT_FALSE(r->hasOption("material.share"));
    // Checked before any update(), so the work is done when load() returns and nobody has to poll
    // for it.
    EXPECT_EQ(r->progress(), 1.0f);
    EXPECT_EQ(r->update(), 1.0f);
    // Set before createInstances(), which is the call the option applies to.
    r->setOption("material.share");
    EXPECT_TRUE(r->hasOption("material.share"));
    Resource* made[2] = {};
    ASSERT_EQ(r->createInstances(made, 2), 2u);
    // createInstances() returns raw pointers that the caller has to delete. Declared after the
    // model, these are destroyed before it, so no instance outlives what it was made from.
    std::unique_ptr<Resource> first(made[0]), second(made[1]);
    EXPECT_EQ(r->instanceCount(), 2u);
    EXPECT_TRUE(first->isInstanceOf(r.get()));
    EXPECT_EQ(first->renderableCount(), r->renderableCount());
    // Each instance has a root of its own, so it can be placed without moving the model.
    EXPECT_NE(first->rootEntity(), r->rootEntity());
    // Made under "material.share": the instances answer with the model's material instances.
    EXPECT_EQ(first->materialInstances(), r->materialInstances());
    EXPECT_EQ(second->progress(), 1.0f);
}

TEST(LoaderAssimp, OnlyObjAndDxfImport) {
    fixture::ScratchFolder folder;
    const std::string obj = fixture::boxObj({{0, 0, 0}}, 1.0);
    // The studio's own extensions for other formats fail, whatever the file holds.
    for (const char* name : {"box.dae", "box.fbx", "box.3ds"}) {
        // The content is an OBJ that loads under its own extension elsewhere in these tests, so
        // the name alone causes the refusal.
        EXPECT_FALSE(load(folder.write(name, obj))) << name;
    }
    for (const char* sample : {"FBX/box.fbx", "Collada/COLLADA.dae", "3DS/CameraRollAnim.3ds"}) {
        const std::string path = gltfSample(sample);
        // A sample that isn't installed is passed over; the files written above cover the refusal
        // without the package.
        if (!path.empty()) {
            EXPECT_FALSE(load(path)) << sample;
        }
    }
    // Memory without the OBJ option is recognised by its content, among OBJ and DXF alone.
    const std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                            "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // A complete PLY triangle, so it fails for its format and not for being damaged.
    EXPECT_FALSE(loadText(ply, nullptr));
    std::unique_ptr<Resource> sniffed = loadText(obj, nullptr);
    ASSERT_TRUE(sniffed);
    // Recognised by content, the OBJ gets the plain material. The same text with option 2 gets the
    // generated one below, so the material follows the hint and not what was found in the data.
    EXPECT_STREQ(sniffed->materialInstances()[0]->getMaterial()->getName(), "ai_default");
    const Tulm::ResourceLoader::Options objText{2};
    std::unique_ptr<Resource> hinted = loadText(obj, &objText);
    ASSERT_TRUE(hinted);
    EXPECT_STREQ(hinted->materialInstances()[0]->getMaterial()->getName(), "::ai_gltf_2164663517247");
    // With the format given there is nothing left to recognise; empty text still has to fail
    // instead of giving an empty model.
    EXPECT_FALSE(loadText("", &objText));
    LoaderAssimp loader(sharedContext());
    // Called on the loader itself, as loadText() takes its pointer from a string and can't pass
    // null. The length of 10 makes sure that the pointer is checked and not just the size.
    EXPECT_EQ(loader.load(nullptr, 10, &objText), nullptr);
}
