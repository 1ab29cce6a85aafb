// The scene's environment on the no-op back end: sky colours, lights and their shadow maps, image-based lights
// from cmgen's KTX files, and what a scene does with them.
#include "SharedContext.h"

#include "Tulm/Draw/IBL.h"
#include "Tulm/Draw/Light.h"
#include "Tulm/Draw/Skybox.h"
#include "Tulm/Resource/LoaderKTX.h"
#include "Tulm/Resource/TextureFixtures.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/IndirectLight.h>
#include <filament/LightManager.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The object hands back the sRGB values it was given. The linear side is checked on srgbToLinear
// directly, because filament's sky box is compared here by pointer and its colour is not read
// back.
TEST(Skybox, ColoursAreStoredAsGivenAndShownLinear) {
    Tulm::Context* context = sharedContext();
    auto* sky = Tulm::Skybox::create(context, 0.5f, 0.5f, 0.5f, 1.0f);
    filament::Skybox* built = sky->getSkybox();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(sky->getType(), Tulm::SKYBOX);
    EXPECT_EQ(sky->color(), filament::math::float4(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_NEAR(Tulm::srgbToLinear(0.5f), 0.214f, 1e-3f);
    sky->setColor(0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(sky->getSkybox(), built);
    // 0.04 lies below the sRGB curve's break at 0.04045, so it takes the straight segment and
    // becomes 0.04 / 12.92, about 0.0031. The 0.5 above takes the power segment: ((0.5 + 0.055) /
    // 1.055)^2.4 is about 0.214. Together with 1.0 this covers both branches and the upper end.
    sky->setColor(0.04f, 1.0f, 0.0f, 0.25f);
    EXPECT_EQ(sky->getSkybox(), built) << "recoloured, not rebuilt";
    EXPECT_EQ(sky->color().a, 0.25f);
    EXPECT_NEAR(Tulm::srgbToLinear(0.04f), 0.04f / 12.92f, 1e-7f);
    EXPECT_NEAR(Tulm::srgbToLinear(1.0f), 1.0f, 1e-6f);
    context->destroy(sky);
}

TEST(Light, ShadowMapCodesAndSettings) {
    // Codes 0 to 3 double the size from 512 to 4096. A code outside that range, above or below,
    // falls back to 1024, the same size as code 1.
    const std::pair<int32_t, uint32_t> sizes[] = {{0, 512}, {1, 1024}, {2, 2048}, {3, 4096}, {7, 1024}, {-1, 1024}};
    for (auto [code, size] : sizes) {
        EXPECT_EQ(Tulm::shadowMapSize(code), size) << code;
    }
    Tulm::Context* context = sharedContext();
    filament::LightManager& lights = *context->getLightManager();
    // The two flags are opposite in each pass (a sun without shadows, then a directional light
    // with them), so swapping them inside createLight would fail the type check and the caster
    // check alike.
    for (bool sun : {true, false}) {
        utils::Entity e;
        Tulm::createLight(e, context, sun, !sun);
        const auto i = lights.getInstance(e);
        EXPECT_EQ(lights.getType(i), sun ? filament::LightManager::Type::SUN
                                         : filament::LightManager::Type::DIRECTIONAL);
        Tulm::LightInstance light(context, e);
        EXPECT_EQ(light.isShadowCaster(), !sun);
        // The fallback size is set before the valid one, so the second call also shows that a
        // later code replaces the earlier one.
        light.setShadowMapSize(7);
        EXPECT_EQ(lights.getShadowOptions(i).mapSize, 1024u);
        light.setShadowMapSize(3);
        EXPECT_EQ(lights.getShadowOptions(i).mapSize, 4096u);
        light.setColor({0.5f, 1.0f, 0.0f});
        EXPECT_NEAR(lights.getColor(i).r, 0.214f, 1e-3f);
        EXPECT_NEAR(lights.getColor(i).g, 1.0f, 1e-6f);
        // Passing `sun` flips the state the light was created with: the sun goes from no shadows
        // to shadows, the directional light the other way.
        light.setShadowCaster(sun);
        EXPECT_EQ(light.isShadowCaster(), sun);
        // Two steps are needed: the engine removes the light component from the entity, and the
        // entity manager then gives back the id itself.
        context->getEngine()->destroy(e);
        context->getEntityManager()->destroy(e);
    }
}

// Each test gets its own scratch folder, into which cmgen's files are made before the body runs.
// Skipping in SetUp also skips the body, so load() is not reached with an empty `deploy`.
class IBLTest : public ::testing::Test {
protected:
    void SetUp() override {
        deploy = texfix::cmgenEnvironment(folder.path().string());
        if (deploy.empty()) {
            GTEST_SKIP() << "cmgen (libfilament-tools) is not installed";
        }
    }
    Tulm::Resource* load(const std::string& name) { return loader.load(deploy + "/" + name, nullptr); }

    ScratchFolder folder;
    std::string deploy;
    // Bound to the same shared context the tests draw with, so that textures and the lights built
    // on them belong to one engine.
    Tulm::LoaderKTX loader{sharedContext()};
};

using IBL = IBLTest;

TEST_F(IBL, BuiltFromAnEnvironmentWithOrWithoutHarmonics) {
    Tulm::Context* context = sharedContext();
    auto* ibl = Tulm::IBL::create(context, load("env_ibl.ktx"));
    ASSERT_NE(ibl, nullptr);
    EXPECT_EQ(ibl->getType(), Tulm::IBL_TYPE);
    ASSERT_NE(ibl->getIndirectLight(), nullptr);
    EXPECT_TRUE(ibl->flags & Tulm::IBL::BUILT);
    // The light reflects the resource's own texture, not a copy, so the two share its lifetime.
    EXPECT_EQ(ibl->getIndirectLight()->getReflectionsTexture(), ibl->getResource()->texture());
    // create() is given no intensity, so this is the value an IBL starts with.
    EXPECT_FLOAT_EQ(ibl->getIndirectLight()->getIntensity(), 30000.0f);

    // The sky box file has no harmonics: reflections only.
    auto* bare = Tulm::IBL::create(context, load("env_skybox.ktx"));
    ASSERT_NE(bare, nullptr);
    EXPECT_NE(bare->getIndirectLight(), nullptr);

    // A scene keeps the IBL it is given until it is destroyed elsewhere.
    auto* screen = new Tulm::Screen(context);
    Tulm::Scene* scene = screen->getScene();
    scene->setIBL(ibl);
    // A first pass with the light still alive shows that prepare() alone does not drop it; only
    // then does the loss after the destroy below mean anything.
    screen->prepare();
    EXPECT_EQ(scene->getIBL(), ibl);
    context->destroy(ibl);
    screen->prepare();
    EXPECT_EQ(scene->getIBL(), nullptr);
    scene->setIBL(bare);
    EXPECT_EQ(scene->getIBL(), bare);
    // Detached before it is destroyed, so the scene holds no pointer to it when the screen goes.
    scene->setIBL(nullptr);
    context->destroy(bare);
    context->destroy(screen);
}

TEST_F(IBL, WhatCannotBeReflectedOrIsNoTextureGivesNoLight) {
    Tulm::Context* context = sharedContext();
    // The cast gives the null the type Resource*, which settles the form of create() that is
    // called.
    EXPECT_EQ(Tulm::IBL::create(context, static_cast<Tulm::Resource*>(nullptr)), nullptr);
    Tulm::Resource notATexture;
    EXPECT_EQ(Tulm::IBL::create(context, &notATexture), nullptr);

    if (texfix::haveTool("mipgen")) {
        // A 2D texture made by mipgen: the resource is kept, the light is not built.
        const std::string png = (folder / "flat.png").string();
        // x runs from 0 to 15, so the samples run from 0 to 61440 in steps of 4096: a ramp from
        // left to right.
        texfix::write(png, texfix::png(16, 16, 2, 8, [](uint32_t x, uint32_t, int) { return uint16_t(x << 12); }));
        const std::string ktx = (folder / "flat.ktx").string();
        ASSERT_EQ(std::system(("mipgen --quiet " + png + " " + ktx + " >/dev/null 2>&1").c_str()), 0);
        auto* flat = Tulm::IBL::create(context, loader.load(ktx, nullptr));
        // Unlike the two cases above, the pointer is not null here, so a caller has to look at
        // BUILT or getIndirectLight() before using the light.
        ASSERT_NE(flat, nullptr);
        EXPECT_EQ(flat->getIndirectLight(), nullptr);
        EXPECT_FALSE(flat->flags & Tulm::IBL::BUILT);
        context->destroy(flat);
    }
}

TEST_F(IBL, SkyboxesFromTexturesAndSceneSkyboxes) {
    Tulm::Context* context = sharedContext();
    auto* sky = new Tulm::Skybox(context);
    sky->setResource(load("env_skybox.ktx"));
    ASSERT_NE(sky->getSkybox(), nullptr);
    EXPECT_TRUE(sky->flags & Tulm::Skybox::FROM_RESOURCE);

    auto* screen = new Tulm::Screen(context);
    Tulm::Scene* scene = screen->getScene();
    auto* colour = Tulm::Skybox::create(context, 0, 0, 1, 1);
    // The change must reach the filament scene at once: no prepare() runs between these setters
    // and the checks.
    scene->setSkybox(sky);
    EXPECT_EQ(scene->getScene()->getSkybox(), sky->getSkybox());
    scene->setSkybox(colour);
    EXPECT_EQ(scene->getScene()->getSkybox(), colour->getSkybox());
    scene->setSkybox(nullptr);
    EXPECT_EQ(scene->getScene()->getSkybox(), nullptr);
    scene->setSkybox(colour);
    // Destroyed while still set on the scene. The next prepare() has to clear both the scene's own
    // pointer and the one in the filament scene, or the latter would be left dangling.
    context->destroy(colour);
    screen->prepare();
    EXPECT_EQ(scene->getSkybox(), nullptr) << "a sky box destroyed elsewhere is dropped";
    EXPECT_EQ(scene->getScene()->getSkybox(), nullptr);
    context->destroy(sky);
    context->destroy(screen);
}

} // namespace
