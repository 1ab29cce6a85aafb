// The glTF animator on a small animated model written here with tinygltf and loaded from memory: keyframe
// sampling, wrapping, clips of one name, one-key samplers, invalid channels, and a shared animator over instances.
#include "GltfSamples.h"
#include "SharedContext.h"

#include "Tulm/Resource/AnimatorImpl.h"
#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelAssetInstance.h"

#include <filament/Engine.h>
#include <filament/TransformManager.h>
#include <math/mat3.h>
#include <math/quat.h>
#include <tiny_gltf.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

namespace {

using filament::math::float3;
using filament::math::mat4f;

// Builds a glTF model accessor by accessor, all in one buffer.
class GltfWriter {
public:
    // floats() appends to buffers[0], so that buffer has to exist from the start.
    GltfWriter() { model.buffers.emplace_back(); }

    // Appends the values to the one buffer, lays a view over just those bytes and an accessor over
    // the view, and returns the accessor's index for primitives and samplers to refer to.
    int floats(const std::vector<float>& values, int type) {
        tinygltf::Buffer& b = model.buffers[0];
        const size_t offset = b.data.size();
        b.data.resize(offset + values.size() * 4);
        // The pointer is taken after the resize, which may move the buffer's storage. Offsets stay
        // multiples of four because only floats are appended here.
        std::memcpy(b.data.data() + offset, values.data(), values.size() * 4);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = offset;
        view.byteLength = values.size() * 4;
        model.bufferViews.push_back(view);
        tinygltf::Accessor a;
        a.bufferView = int(model.bufferViews.size() - 1);
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        a.type = type;
        // Types other than scalar and vec3 count as four floats per element: the 12 floats of a
        // three-key rotation give a count of 3.
        const size_t per = type == TINYGLTF_TYPE_SCALAR ? 1 : type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
        a.count = values.size() / per;
        // glTF requires min and max on POSITION accessors. The box is fixed, not computed, so vec3
        // values have to stay within -10 to 10 for it to be true.
        if (type == TINYGLTF_TYPE_VEC3 && a.count > 0) {
            a.minValues = {-10, -10, -10};
            a.maxValues = {10, 10, 10};
        }
        model.accessors.push_back(a);
        return int(model.accessors.size() - 1);
    }

    // A clip with one channel per (node, path, times, values, interpolation).
    struct Track {
        int node;
        const char* path;
        std::vector<float> times;
        // Flat list, key after key: three floats per key for a translation, four for a rotation,
        // one per morph target for weights.
        std::vector<float> values;
        const char* interpolation = "LINEAR";
    };
    // Gives each track a sampler and a channel of its own. The lengths of times and values are not
    // compared, so a mismatched clip can be written too.
    void animation(const std::string& name, const std::vector<Track>& tracks) {
        tinygltf::Animation a;
        a.name = name;
        for (const Track& t : tracks) {
            tinygltf::AnimationSampler s;
            s.input = floats(t.times, TINYGLTF_TYPE_SCALAR);
            const std::string path = t.path;
            s.output = floats(t.values, path == "weights"     ? TINYGLTF_TYPE_SCALAR
                                        : path == "rotation" ? TINYGLTF_TYPE_VEC4
                                                             : TINYGLTF_TYPE_VEC3);
            s.interpolation = t.interpolation;
            a.samplers.push_back(s);
            tinygltf::AnimationChannel c;
            c.sampler = int(a.samplers.size() - 1);
            c.target_node = t.node;
            c.target_path = path;
            a.channels.push_back(c);
        }
        model.animations.push_back(a);
    }

    // The two flags ask for compact JSON text instead of binary glTF; the buffer is embedded in
    // it, so the result loads without side files.
    std::string json() {
        model.asset.version = "2.0";
        tinygltf::TinyGLTF writer;
        std::ostringstream out;
        writer.WriteGltfSceneToStream(&model, out, false, false);
        return out.str();
    }

    tinygltf::Model model;
};

// Two nodes: 0 carries a triangle with two morph targets' weights, 1 sits at (5, 0, 0) scaled by 2.
GltfWriter animatedModel() {
    GltfWriter w;
    tinygltf::Primitive p;
    p.attributes["POSITION"] = w.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, TINYGLTF_TYPE_VEC3);
    p.mode = TINYGLTF_MODE_TRIANGLES;
    // Both morph targets share one accessor of zero offsets, with one vec3 per vertex of the
    // triangle. They move nothing but give the mesh its two weights.
    const int target = w.floats({0, 0, 0, 0, 0, 0, 0, 0, 0}, TINYGLTF_TYPE_VEC3);
    p.targets = {{{"POSITION", target}}, {{"POSITION", target}}};
    tinygltf::Mesh mesh;
    mesh.primitives.push_back(p);
    mesh.weights = {0, 0};
    w.model.meshes.push_back(mesh);
    tinygltf::Node a, b;
    a.name = "mover";
    a.mesh = 0;
    a.translation = {0, 0, -1};
    b.name = "spinner";
    b.translation = {5, 0, 0};
    b.scale = {2, 2, 2};
    w.model.nodes = {a, b};
    tinygltf::Scene scene;
    scene.nodes = {0, 1};
    w.model.scenes = {scene};
    w.model.defaultScene = 0;
    const float s = std::sqrt(0.5f);
    // x is 0, 1 and 4 at 0, 1 and 2 seconds; the two segments differ in slope, so sampling the
    // wrong one shows.
    w.animation("slide", {{0, "translation", {0, 1, 2}, {0, 0, 0, 1, 0, 0, 4, 0, 0}}});
    // With s = sqrt(0.5), the quaternions (x, y, z, w) are no turn, a quarter turn and a half turn
    // about z.
    w.animation("turn", {{1, "rotation", {0, 1, 2}, {0, 0, 0, 1, 0, 0, s, s, 0, 0, 1, 0}, "STEP"}});
    w.animation("twin", {{0, "translation", {0, 1}, {0, 0, 0, 0, 1, 0}}});
    w.animation("twin", {{0, "translation", {0, 1}, {0, 0, 0, 0, 0, 7}}});
    w.animation("", {{1, "translation", {5}, {9, 9, 9}}, {0, "weights", {0, 1}, {0, 0, 1, 0.5f}}});
    return w;
}

Tulm::LoaderGLTF& loader() {
    return sharedGltfLoader();
}

std::unique_ptr<Tulm::Resource> load(const std::string& json) {
    return std::unique_ptr<Tulm::Resource>(loader().load(json.data(), json.size(), nullptr));
}

mat4f local(utils::Entity e) {
    filament::TransformManager& tm = sharedContext()->getEngine()->getTransformManager();
    return tm.getTransform(tm.getInstance(e));
}

float3 translationOf(utils::Entity e) {
    return local(e)[3].xyz;
}

TEST(AnimatorGltf, SamplesClipsAtTimes) {
    std::unique_ptr<Tulm::Resource> r = load(animatedModel().json());
    ASSERT_NE(r, nullptr);
    Tulm::AnimatorImpl* animator = r->animator();
    ASSERT_NE(animator, nullptr);
    const utils::Entity mover = r->asset()->entities[0];
    EXPECT_FLOAT_EQ(animator->duration("slide"), 2.0f);

    struct Case {
        const char* what;
        float time;
        float x;
    };
    // At 1.5 the value is 1 + 0.5 * (4 - 1) = 2.5, and 2.25 wraps to 0.25. A negative time is held
    // at the first key; wrapped, -0.5 would become 1.5 and give 2.5.
    const Case cases[] = {
        {"between the first keyframes", 0.5f, 0.5f},
        {"exactly on keyframe 1", 1.0f, 1.0f},
        {"between the last keyframes", 1.5f, 2.5f},
        {"beyond the duration wraps", 2.25f, 0.25f},
        {"before the first keyframe", -0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        animator->apply("slide", c.time);
        EXPECT_NEAR(translationOf(mover).x, c.x, 1e-5);
        // The clip's translation keys replace the file's whole translation, including its z of -1.
        EXPECT_NEAR(translationOf(mover).z, 0.0f, 1e-6) << "what the clip does not animate takes its identity value";
    }
}

TEST(AnimatorGltf, RotationOnlyClipResetsTranslationAndScale) {
    std::unique_ptr<Tulm::Resource> r = load(animatedModel().json());
    ASSERT_NE(r, nullptr);
    const utils::Entity spinner = r->asset()->entities[1];
    EXPECT_NEAR(translationOf(spinner).x, 5.0f, 1e-6);
    r->animator()->apply("turn", 1.5f);
    const mat4f m = local(spinner);
    // Step interpolation holds keyframe 1: a quarter turn about z.
    EXPECT_NEAR(m[0].x, 0.0f, 1e-5);
    // Column 0 is where the x axis goes: (0, 1, 0) after a quarter turn. Linear interpolation at
    // 1.5 would give about (-0.71, 0.71, 0).
    EXPECT_NEAR(m[0].y, 1.0f, 1e-5);
    // The node's own scale of 2 and offset of 5 would show here as lengths 2 and 5.
    EXPECT_NEAR(length(m[0].xyz), 1.0f, 1e-5) << "scale 1";
    EXPECT_NEAR(length(m[3].xyz), 0.0f, 1e-6) << "translation 0";
}

TEST(AnimatorGltf, NamesOneKeySamplersAndWeights) {
    std::unique_ptr<Tulm::Resource> r = load(animatedModel().json());
    ASSERT_NE(r, nullptr);
    Tulm::AnimatorImpl* animator = r->animator();
    std::vector<std::string> names;
    animator->animationNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"slide", "turn", "twin", "twin", ""}));
    EXPECT_EQ(animator->animationCount(), 5u);
    EXPECT_TRUE(animator->hasAnimation(""));
    EXPECT_FALSE(animator->hasAnimation("walk"));
    EXPECT_EQ(animator->duration("walk"), 0.0f);

    // The later of two clips of one name answers to it.
    const utils::Entity mover = r->asset()->entities[0];
    animator->apply("twin", 0.5f);
    // The later twin gives z = 0.5 * 7 = 3.5; the earlier one would give y = 0.5.
    EXPECT_NEAR(translationOf(mover).z, 3.5f, 1e-5);
    EXPECT_NEAR(translationOf(mover).y, 0.0f, 1e-6);

    // The one-key sampler neither moves its node nor lengthens the clip; the weights channel leaves its node at
    // the identity.
    EXPECT_FLOAT_EQ(animator->duration(""), 1.0f);
    const utils::Entity spinner = r->asset()->entities[1];
    animator->apply("", 0.5f);
    // The single key holds x = 9, yet the node keeps the file's 5.
    EXPECT_NEAR(translationOf(spinner).x, 5.0f, 1e-6);
    EXPECT_EQ(local(mover), mat4f());
    // An unknown name leaves the pose of the last clip: the mover stays at the identity and does
    // not return to the file's z of -1.
    animator->apply("unknown", 0.5f);
    EXPECT_EQ(local(mover), mat4f());
}

TEST(AnimatorGltf, OneInvalidChannelDisablesEveryAnimation) {
    GltfWriter w = animatedModel();
    // Three keyframe times but two values.
    w.animation("broken", {{0, "translation", {0, 1, 2}, {0, 0, 0, 1, 0, 0}}});
    std::unique_ptr<Tulm::Resource> r = load(w.json());
    ASSERT_NE(r, nullptr);
    // The load itself still succeeds and an animator exists; it just holds no clips, so apply()
    // and reset() leave the transforms alone.
    ASSERT_NE(r->animator(), nullptr);
    EXPECT_EQ(r->animator()->animationCount(), 0u);
    EXPECT_FALSE(r->animator()->hasAnimation("slide"));
    r->animator()->apply("slide", 1.0f);
    r->animator()->reset();
    EXPECT_NEAR(translationOf(r->asset()->entities[0]).z, -1.0f, 1e-6) << "the file's own transform stays";
}

TEST(AnimatorGltf, SharedAnimatorMovesEveryLiveInstance) {
    std::unique_ptr<Tulm::Resource> r = load(animatedModel().json());
    ASSERT_NE(r, nullptr);
    // The option is set before the instances are created, and r->animator() then drives all three
    // of them.
    r->setOption("animator.share");
    Tulm::Resource* instances[3] = {};
    ASSERT_EQ(r->createInstances(instances, 3), 3u);
    Tulm::AnimatorImpl* shared = r->animator();
    ASSERT_NE(shared, nullptr);
    shared->apply("slide", 0.5f);
    for (Tulm::Resource* i : instances) {
        EXPECT_NEAR(translationOf(i->instance()->entities[0]).x, 0.5f, 1e-5);
    }
    // A deleted instance has to drop out of the shared animator, or the next apply() would reach
    // entities that are gone.
    delete instances[1];
    shared->apply("slide", 1.5f);
    for (Tulm::Resource* i : {instances[0], instances[2]}) {
        EXPECT_NEAR(translationOf(i->instance()->entities[0]).x, 2.5f, 1e-5);
    }
    delete instances[0];
    delete instances[2];

    // Without sharing each instance has its own animator and only it moves.
    r->clearOption("animator.share");
    Tulm::Resource* own[2] = {};
    r->createInstances(own, 2);
    ASSERT_NE(own[0]->animator(), nullptr);
    own[0]->animator()->apply("slide", 1.0f);
    EXPECT_NEAR(translationOf(own[0]->instance()->entities[0]).x, 1.0f, 1e-5);
    EXPECT_NEAR(translationOf(own[1]->instance()->entities[0]).x, 0.0f, 1e-5);
    delete own[0];
    delete own[1];
}

} // namespace
