// The glTF loader on real sample models (assimp-testmodels) and small files made by the tests, on Filament's no-op
// back end: synchronous and asynchronous loads, files confined to the model's folder, the option pass, broken
// files, instances.
#include "GltfSamples.h"
#include "ScratchFolder.h"
#include "SharedContext.h"

#include "Tulm/Resource/AnimatorImpl.h"
#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelAssetInstance.h"
#include "Tulm/Resource/ResourceManager.h"

#include <filament/Material.h>
#include <filament/MaterialInstance.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Tulm::Resource;
using Tulm::ResourceLoader;

// Hands out the loader that these tests share. They compare its address with a resource's loader
// field and look into its pending set, so repeated calls have to give the same object. Whatever
// one test leaves in that set is still there when the next one runs.
Tulm::LoaderGLTF& loader() {
    return sharedGltfLoader();
}

// Runs frames of the resource manager until the resource completes (or a few seconds pass).
float completeAsync(Resource* r) {
    Tulm::ResourceManager* manager = sharedContext()->getResourceManager();
    // The loop gives up after 500 rounds of at least 5 ms, about 2.5 seconds, and reports a
    // timeout only through the returned progress, so callers compare the result with 1. A resource
    // that is already complete skips the loop, which lets the folder test call this after
    // synchronous loads too.
    for (int i = 0; i < 500 && r->progress() < 1.0f; ++i) {
        manager->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This frame runs even when the loop did not, so at least one update follows the moment the
    // resource was seen complete.
    manager->update();
    return r->progress();
}

// The three samples keep the same box in different ways: buffer and image packed into one binary,
// in files beside the JSON, and embedded in the JSON. All must give the same entities, texture and
// box.
TEST(LoaderGLTF, LoadsBinaryAndTextSamplesSynchronously) {
    for (const char* name : {"glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "glTF2/BoxTextured-glTF/BoxTextured.gltf",
                             "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf"}) {
        const std::string path = gltfSample(name);
        if (path.empty()) {
            // The skip returns from the whole test, so one absent sample also ends the checks for
            // the names after it.
            GTEST_SKIP() << "assimp-testmodels is not installed";
        }
        SCOPED_TRACE(name);
        std::unique_ptr<Resource> r(loader().load(path, nullptr));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type(), Resource::MODEL);
        // No update() has run here: a synchronous load has to be complete when it returns, without
        // help from the manager.
        EXPECT_EQ(r->progress(), 1.0f);
        Tulm::ModelAsset* asset = r->asset();
        ASSERT_NE(asset, nullptr);
        EXPECT_FALSE(asset->root.isNull());
        EXPECT_EQ(r->renderableCount(), 1u);
        EXPECT_EQ(asset->textures.size(), 1u) << "the PNG next to the file, or inside it";
        Tulm::Node::Bounds box;
        ASSERT_TRUE(r->boundingBox(&box));
        // The model is a unit cube around the origin, reaching from -0.5 to 0.5 on each axis,
        // hence centre 0 and half extent 0.5.
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(box.center[c], 0.0, 1e-6);
            EXPECT_NEAR(box.halfExtent[c], 0.5, 1e-6);
        }
        // The masks must be equal, so the test fails if the MATERIALS bit is set and also if some
        // other ownership bit of OWNS_ALL is lost.
        EXPECT_EQ(asset->mask, Tulm::ModelAsset::OWNS_ALL & ~Tulm::ModelAsset::MATERIALS);
    }
}

TEST(LoaderGLTF, AsynchronousLoadCompletesThroughTheManager) {
    const std::string path = gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    if (path.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    std::unique_ptr<Resource> r(loader().loadAsync(path, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->loader, &loader());
    // The loader lists an unfinished resource in pending under its raw pointer. The entry has to
    // be there when loadAsync() returns and gone once the load completes, which the second count
    // below checks.
    EXPECT_EQ(loader().pending.count(r.get()), 1u);
    EXPECT_FALSE(r->rootEntity().isNull()) << "entities exist as soon as the load returns";
    EXPECT_EQ(completeAsync(r.get()), 1.0f);
    EXPECT_EQ(loader().pending.count(r.get()), 0u);
    EXPECT_EQ(r->asset()->textures.size(), 1u);
}

// An instance made during a load starts out unfilled and gets its material copies when the source
// completes. Copying earlier would duplicate materials that lack their texture.
TEST(LoaderGLTF, InstancesAskedForWhileLoadingAreFilledWithTheTextures) {
    const std::string path = gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    if (path.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    std::unique_ptr<Resource> r(loader().loadAsync(path, nullptr));
    ASSERT_NE(r, nullptr);
    Resource* instance = nullptr;
    ASSERT_EQ(r->createInstances(&instance, 1), 1u);
    // Declared after r and therefore destroyed before it, so the instance goes while its source
    // still exists.
    std::unique_ptr<Resource> owned(instance);
    // The load may already have finished by now, and then the instance may rightly be filled; the
    // check applies only while the source is still loading.
    if (r->progress() < 1.0f) {
        EXPECT_FALSE(instance->instance()->isFilled()) << "no copies of materials still waiting for their texture";
    }
    ASSERT_EQ(completeAsync(r.get()), 1.0f);
    ASSERT_TRUE(instance->instance()->isFilled());
    // The duplicate carries every parameter of its source, the base colour texture among them.
    EXPECT_EQ(Tulm::MaterialParams::recordedCount(instance->materialInstances()[0]),
              Tulm::MaterialParams::recordedCount(r->materialInstances()[0]));
    // Two empty records would also pass the comparison above, so this rules out 0 against 0.
    EXPECT_GT(Tulm::MaterialParams::recordedCount(r->materialInstances()[0]), 0u);
}

// Deleting a resource in mid-load must take it out of the pending set at once, not at the next
// frame.
TEST(LoaderGLTF, ResourceDestroyedWhileLoadingLeavesThePendingSet) {
    const std::string path = gltfSample("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    if (path.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    Resource* r = loader().loadAsync(path, nullptr);
    ASSERT_NE(r, nullptr);
    delete r;
    EXPECT_EQ(loader().pending.count(r), 0u);
    // A frame after the deletion gives leftover work of the load a chance to run without its
    // resource. There is no expectation here: the test passes by getting through the call.
    sharedContext()->getResourceManager()->update();
}

// A copy of the textured box whose buffer and image URIs are given.
void writeBox(const fs::path& gltf, const std::string& bufferUri, const std::string& imageUri) {
    std::ifstream in(gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Replaces the first match only, and reports a missing one as a test failure. ASSERT_NE
    // returns from the lambda, not from writeBox, and needs the lambda to return void.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // The quotes belong to the search text, so a whole JSON string is matched. The new URI goes in
    // unescaped and must therefore hold no quotes or backslashes.
    replace("\"BoxTextured0.bin\"", "\"" + bufferUri + "\"");
    replace("\"CesiumLogoFlat.png\"", "\"" + imageUri + "\"");
    fs::create_directories(gltf.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a caller loads it.
    std::ofstream(gltf) << text;
}

TEST(LoaderGLTF, ExternalFilesComeOnlyFromTheModelsFolder) {
    const std::string sample = gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    if (sample.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    // Box and logo are copied to three places: model/sub, where loading is allowed, the scratch
    // root above the model, and the later working directory. Nothing lies directly in model, so a
    // plain "box.bin" has no valid target.
    const fs::path samples = fs::path(sample).parent_path();
    ScratchFolder scratch;
    fs::create_directories(scratch / "model/sub");
    fs::create_directories(scratch / "elsewhere");
    fs::copy_file(samples / "BoxTextured0.bin", scratch / "model/sub/box.bin");
    fs::copy_file(samples / "CesiumLogoFlat.png", scratch / "model/sub/logo.png");
    // These copies make the parent-folder URIs point at files that exist, so a refusal cannot be
    // put down to a missing file.
    fs::copy_file(samples / "BoxTextured0.bin", scratch / "box.bin");
    fs::copy_file(samples / "CesiumLogoFlat.png", scratch / "logo.png");
    fs::copy_file(samples / "BoxTextured0.bin", scratch / "elsewhere/box.bin");
    fs::copy_file(samples / "CesiumLogoFlat.png", scratch / "elsewhere/logo.png");
    const std::string outside = (scratch / "box.bin").string();

    struct Case {
        const char* what;
        std::string buffer;
        std::string image;
        // A buffer that cannot be had makes the load return null, while an image that cannot be
        // had only costs the texture: loads stays true and textures is 0.
        bool loads;
        size_t textures;
    };
    // Code 0x78 is the letter x, so "sub/bo%78.bin" names sub/box.bin once decoded.
    // "sub/../../box.bin" goes down one folder and up two, from model to the scratch root, so
    // looking only at the start of the URI would miss it.
    const Case cases[] = {
        {"beside the file, in a subfolder", "sub/box.bin", "sub/logo.png", true, 1},
        {"percent-encoded name", "sub/bo%78.bin", "sub/logo.png", true, 1},
        {"parent folder", "../box.bin", "sub/logo.png", false, 0},
        {"dot-dot inside the path", "sub/../../box.bin", "sub/logo.png", false, 0},
        {"absolute path", outside, "sub/logo.png", false, 0},
        {"image outside: the model loads without it", "sub/box.bin", "../logo.png", true, 0},
        {"only in the working directory", "box.bin", "logo.png", false, 0},
        {"names written in another case", "SUB/Box.BIN", "sub/LOGO.png", true, 1},
        {"another case cannot leave the folder", "../BOX.bin", "sub/logo.png", false, 0},
    };
    // The working directory holds files of the same names: they must never be taken.
    WorkingDirectory cwd(scratch / "elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = scratch / "model/box.gltf";
        writeBox(file, c.buffer, c.image);
        // Both ways of loading must follow the same rules, and a refused file has to give null
        // from loadAsync() itself, not a resource that fails later.
        for (bool async : {false, true}) {
            std::unique_ptr<Resource> r(async ? loader().loadAsync(file.string(), nullptr)
                                              : loader().load(file.string(), nullptr));
            ASSERT_EQ(r != nullptr, c.loads) << (async ? "async" : "sync");
            if (r) {
                EXPECT_EQ(completeAsync(r.get()), 1.0f);
                EXPECT_EQ(r->asset()->textures.size(), c.textures);
            }
        }
    }
}

TEST(LoaderGLTF, MemoryLoadsDetectBinaryAndReadNoFiles) {
    const std::string glb = gltfSample("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    const std::string text = gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    if (glb.empty() || text.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    const std::vector<unsigned char> bytes = readBytes(glb);
    ResourceLoader::Options binary{2};
    // The casts give both list elements one type, without which the braced list could not be
    // deduced. With null options nothing but the bytes can tell that this is the binary form.
    for (const ResourceLoader::Options* options : {static_cast<const ResourceLoader::Options*>(nullptr),
                                                   static_cast<const ResourceLoader::Options*>(&binary)}) {
        std::unique_ptr<Resource> r(loader().load(bytes.data(), bytes.size(), options));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->renderableCount(), 1u);
    }
    // The text file's buffer is a file beside it; from memory there is no folder to read it from.
    const std::vector<unsigned char> json = readBytes(text);
    EXPECT_EQ(loader().load(json.data(), json.size(), nullptr), nullptr);
    // The size claims ten bytes, so the null pointer has to be checked by itself before anything
    // is read.
    EXPECT_EQ(loader().load(nullptr, 10, nullptr), nullptr);
}

// The blending mode belongs to the material, not to its instance, hence the step through
// getMaterial(). The index must be below materialInstanceCount(), which the caller asserts first.
filament::BlendingMode blendingOf(Resource* r, size_t i) {
    return r->materialInstances()[i]->getMaterial()->getBlendingMode();
}

TEST(LoaderGLTF, OptionsRewriteMaterials) {
    const std::string path = gltfSample("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    if (path.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    using filament::BlendingMode;
    using filament::Shading;
    struct Case {
        const char* what;
        ResourceLoader::Options options;
        // The table stores options by value and cannot hold a null pointer, so this flag asks for
        // one. In that row the options field is ignored.
        bool nullOptions;
        BlendingMode blending;
        Shading shading;
        bool labelled;
    };
    // In the first four rows 33 decides between OPAQUE and FADE, and 32 between LIT and UNLIT:
    // null options give FADE and LIT, {32, 33} changes both. In the last row 34 gives an unlit,
    // blended material without 32.
    const Case cases[] = {
        {"null options: blended", {}, true, BlendingMode::FADE, Shading::LIT, false},
        {"{33}: the file's opaque mode stays", {33}, false, BlendingMode::OPAQUE, Shading::LIT, false},
        {"{32, 33}: unlit, mode kept", {32, 33}, false, BlendingMode::OPAQUE, Shading::UNLIT, false},
        {"{32}: unlit and blended", {32}, false, BlendingMode::FADE, Shading::UNLIT, false},
        {"{34}: label material", {34}, false, BlendingMode::FADE, Shading::UNLIT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Resource> r(loader().load(path, c.nullOptions ? nullptr : &c.options));
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->materialInstanceCount(), 1u);
        EXPECT_EQ(blendingOf(r.get(), 0), c.blending);
        EXPECT_EQ(r->materialInstances()[0]->getMaterial()->getShading(), c.shading);
        // The label material draws the labels as vertex colours and has no texture.
        EXPECT_EQ(r->asset()->textures.size(), c.labelled ? 0u : 1u);
    }
}

TEST(LoaderGLTF, DracoCompressedMeshesAreDecoded) {
    const std::string draco = gltfSample("glTF2/draco/2CylinderEngine.gltf");
    const std::string plain = gltfSample("glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
    if (draco.empty() || plain.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    std::unique_ptr<Resource> a(loader().load(draco, nullptr));
    std::unique_ptr<Resource> b(loader().load(plain, nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->renderableCount(), b->renderableCount());
    // Equal counts would also come from two loads that lost their meshes; this makes sure there is
    // something to compare.
    EXPECT_GT(a->renderableCount(), 10u);
    Tulm::Node::Bounds ba, bb;
    ASSERT_TRUE(a->boundingBox(&ba));
    ASSERT_TRUE(b->boundingBox(&bb));
    // The tolerance is one percent of the plain model's half extent plus 0.001: a half extent of
    // 100 may differ by 1.001. The fixed part keeps some room on an axis where the model is almost
    // flat.
    for (int c = 0; c < 3; ++c) {
        // Draco quantises positions: the boxes agree to a small share of their size.
        EXPECT_NEAR(ba.halfExtent[c], bb.halfExtent[c], 0.01 * bb.halfExtent[c] + 1e-3);
    }
}

TEST(LoaderGLTF, BrokenFilesGiveNullAndNeverCrash) {
    if (gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf").empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    // Files that must be refused; the rest of the broken samples only must not crash.
    const char* refused[] = {
        "glTF2/RecursiveNodes/RecursiveNodes.gltf",
        "glTF2/MissingBin/BoxTextured.gltf",
        "glTF2/SchemaFailures/sceneWrongType.gltf",
    };
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        // The temporary owner frees a model that was loaded against expectation, so a failure here
        // does not leak it.
        EXPECT_EQ(std::unique_ptr<Resource>(loader().load(gltfSample(name), nullptr)), nullptr);
    }
    // A primitive whose indices leave its vertices is dropped; the model keeps the rest.
    std::unique_ptr<Resource> outOfRange(
        loader().load(gltfSample("glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf"), nullptr));
    // In this sample no primitive survives, and still the result is a model with zero renderables,
    // not null.
    ASSERT_NE(outOfRange, nullptr);
    EXPECT_EQ(outOfRange->renderableCount(), 0u);
    // A sweep over the sample folder without expectations on the result: either null or a model is
    // fine, and a model is destroyed before the next file loads.
    for (const std::string& path : gltfSamplesUnder("glTF2")) {
        SCOPED_TRACE(path);
        std::unique_ptr<Resource> r(loader().load(path, nullptr));
        if (r) {
            r->progress();
        }
    }
    // Cut and scrambled binaries.
    const std::vector<unsigned char> glb = readBytes(gltfSample("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"));
    // A GLB file starts with a 12-byte header, followed by 8 bytes that head the first chunk.
    // Cutting at 12 leaves no chunk, at 20 a chunk without content, and the last cut drops a
    // single byte, which the length in the header still counts.
    for (size_t cut : {size_t(12), size_t(20), glb.size() / 3, glb.size() / 2, glb.size() - 1}) {
        EXPECT_EQ(std::unique_ptr<Resource>(loader().load(glb.data(), cut, nullptr)), nullptr) << cut;
    }
    std::vector<unsigned char> scrambled = glb;
    // Starting at byte 20 keeps the file header and the first chunk's header intact, so the damage
    // at 20, 27, 34 and so on reaches the parsing of the content instead of stopping at the
    // signature.
    for (size_t i = 20; i < scrambled.size(); i += 7) {
        scrambled[i] ^= 0x5a;
    }
    std::unique_ptr<Resource>(loader().load(scrambled.data(), scrambled.size(), nullptr));
}

TEST(LoaderGLTF, ExtensionsInAnyCaseLoadThroughTheManager) {
    const std::string sample = gltfSample("glTF2/BoxTextured-glTF-Binary/BoxTextured.glb");
    if (sample.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    // Called for its effect, with the result unused: the manager picks a loader by extension
    // below, so the glTF loader has to exist by then.
    loader();
    Tulm::ResourceManager* manager = sharedContext()->getResourceManager();
    ScratchFolder scratch;
    for (const char* name : {"Box.GLB", "Box.Glb"}) {
        SCOPED_TRACE(name);
        fs::copy_file(sample, scratch / name);
        std::unique_ptr<Resource> r(manager->load((scratch / name).string(), nullptr));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->renderableCount(), 1u);
    }
}

TEST(LoaderGLTF, InstancesHaveTheirOwnMaterialsAndAnimators) {
    const std::string path = gltfSample("glTF2/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf");
    if (path.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    std::unique_ptr<Resource> r(loader().load(path, nullptr));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->animator(), nullptr) << "the asset's animator until an instance is asked for";
    Resource* first[3] = {};
    ASSERT_EQ(r->createInstances(first, 3), 3u);
    Resource* second[2] = {};
    ASSERT_EQ(r->createInstances(second, 2), 2u);
    // Instances of separate calls add up on the source: 3 and 2 make 5.
    EXPECT_EQ(r->instanceCount(), 5u);
    // Once instances have animators of their own, the source no longer offers the asset's
    // animator, which it did before the first createInstances().
    EXPECT_EQ(r->animator(), nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* instance = first[i]->instance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->isFilled(), true);
        EXPECT_TRUE(first[i]->isInstanceOf(r.get()));
        ASSERT_EQ(first[i]->materialInstanceCount(), r->materialInstanceCount());
        EXPECT_NE(first[i]->materialInstances()[0], r->materialInstances()[0]);
        EXPECT_NE(first[i]->animator(), nullptr);
        EXPECT_NE(first[i]->animator(), second[0]->animator());
    }
    // Sharing is set on the source and acts on instances made afterwards. The next one gets no
    // animator and uses the source's own material instances, while the source offers an animator
    // again.
    r->setOption("animator.share");
    r->setOption("material.share");
    Resource* shared[1] = {};
    r->createInstances(shared, 1);
    EXPECT_EQ(shared[0]->animator(), nullptr);
    EXPECT_EQ(shared[0]->materialInstances()[0], r->materialInstances()[0]);
    EXPECT_NE(r->animator(), nullptr);
    // The instances are deleted by hand while r is still alive; r itself goes at the end of the
    // scope.
    for (Resource* i : {first[0], first[1], first[2], second[0], second[1], shared[0]}) {
        delete i;
    }
}

} // namespace
