// Application setup on the no-op back end: the built-in configuration, viewports, projections, locks and input.
#include "Tulm/Runtime/Application.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/IBL.h"
#include "Tulm/Draw/ShadowPlane.h"
#include "Tulm/Draw/Skybox.h"
#include "Tulm/Input/GestureLock.h"
#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Runtime/ApplicationConfig.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/OrbitManipulator.h"
#include "Tulm/Scene/PostProcessor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include "SharedContext.h"
#include "Tulm/Resource/TextureFixtures.h"

#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <gtest/gtest.h>

#include <cmath>
#include <typeindex>

namespace {

using namespace filament::math;

// Feeds JSON configurations to the application's setup and checks what it builds: loaders, lights,
// viewports, projections, manipulators, gesture locks, skies and post-processors. The context is
// shared with other tests, so the fixture notes how many screens it held and which context the
// application had, and puts that context back at the end. Every test goes through one helper that
// parses a text, runs the setup and returns only the screens that run added.
class ApplicationSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = Tulm::Application::instance();
        previous = app->context;
        app->context = sharedContext();
        first = sharedContext()->screens.size();
    }
    void TearDown() override {
        for (size_t i = first; i < sharedContext()->screens.size(); ++i) {
            sharedContext()->destroy(sharedContext()->screens[i]);
        }
        app->context = previous;
    }
    // The screens made by one setup of `text` on an output of W by H.
    std::vector<Tulm::Screen*> setup(const std::string& text, uint32_t W = 1000, uint32_t H = 800) {
        Tulm::ApplicationConfig config;
        // Not an ASSERT, since those return without a value and so fit only void functions.
        EXPECT_TRUE(Tulm::ApplicationConfig::parse(text, config));
        const size_t before = sharedContext()->screens.size();
        app->setup(config, W, H);
        // New screens are added at the end of the context's list, so those from the old size
        // onwards belong to this call. Iterator offsets are signed, hence the cast.
        return {sharedContext()->screens.begin() + long(before), sharedContext()->screens.end()};
    }

    Tulm::Application* app = nullptr;
    Tulm::Context* previous = nullptr;
    size_t first = 0;
};

using Application = ApplicationSetupTest;

TEST_F(Application, BuiltInConfiguration) {
    const auto screens = setup(std::string(Tulm::ApplicationConfig::builtIn()), 1280, 800);
    Tulm::ResourceManager* resources = sharedContext()->getResourceManager();
    for (const char* ext : {"ktx", "gltf", "glb", "jpg", "jpeg", "png", "obj", "dae", "fbx", "3ds", "dxf"}) {
        EXPECT_NE(resources->findLoader(std::string(ext)), nullptr) << ext;
    }
    // Both extensions must lead to the same loader object, not to two of one kind.
    EXPECT_EQ(resources->findLoader(std::string("gltf")), resources->findLoader(std::string("glb")));
    EXPECT_TRUE(app->clearOptions.set);
    EXPECT_EQ(app->clearOptions.color.a, 1.0f);
    EXPECT_TRUE(app->clearOptions.clear && app->clearOptions.discard);
    EXPECT_EQ(app->width, 1280);

    ASSERT_EQ(screens.size(), 1u);
    Tulm::Screen* screen = screens[0];
    EXPECT_EQ(screen->getCameraManipulator(), nullptr);

    // The sun.
    filament::LightManager& lights = sharedContext()->getEngine()->getLightManager();
    const utils::Entity sun = screen->getScene()->getDirectionalLight();
    ASSERT_TRUE(lights.hasComponent(sun));
    const auto light = lights.getInstance(sun);
    EXPECT_EQ(lights.getType(light), filament::LightManager::Type::SUN);
    EXPECT_FLOAT_EQ(lights.getIntensity(light), 110000.0f);
    EXPECT_TRUE(lights.isShadowCaster(light));
    EXPECT_EQ(lights.getShadowOptions(light).mapSize, 1024u);
    // The expected red is 0.98 turned from sRGB to linear: (1.035 / 1.055) to the power 2.4, about
    // 0.955.
    EXPECT_NEAR(lights.getColor(light).r, std::pow((0.98 + 0.055) / 1.055, 2.4), 1e-4);

    // The shadow plane.
    auto* plane = static_cast<Tulm::ShadowPlane*>(screen->getScene()->getShadowPlane());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->offset, -0.05f);
    EXPECT_EQ(plane->orientation, Tulm::ShadowPlane::Y_UP);
    EXPECT_NE(sharedContext()->findMaterial("::shadow_plane"), nullptr);

    // 60 degrees vertically, near 1, far 100, finite although the viewport is still empty (output aspect).
    EXPECT_EQ(screen->width(), 0.0f);
    // The matrix is stored by columns, so P[c][r] is column c, row r, and P[3][2] below is the
    // depth offset in the last column.
    const mat4 P = screen->getCamera()->getProjection();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(std::isfinite(P[c][r]));
        }
    }
    // Half of 60 degrees is 30, and 1 / tan(30°) is about 1.732.
    EXPECT_NEAR(P[1][1], 1.0 / std::tan(M_PI / 6.0), 1e-6);
    // The horizontal scale is the vertical one divided by the aspect: 1.732 * 800 / 1280, about
    // 1.083.
    EXPECT_NEAR(P[0][0], P[1][1] * 800.0 / 1280.0, 1e-6);
    // The OpenGL form -2 * far * near / (far - near), here -200 / 99, about -2.02.
    EXPECT_NEAR(P[3][2], -2.0 * 100.0 / 99.0, 1e-6);
    EXPECT_TRUE(screen->Tulm::Base::flags & Tulm::Base::INPUT_ENABLED);
}

TEST_F(Application, ViewportsAndProjections) {
    struct Case {
        const char* screen;
        float4 viewport;
        double r, t; // half extents at the near plane (near 1)
    };
    // On the 1000 by 800 output, [0.5, 0, 0.5, 1] is read as fractions and gives 500, 0, 500, 800,
    // while [10, 20, 300, 200] stays in pixels. A zero width empties the whole viewport, and the
    // aspect falls back to the output's 1.25. With 90 degrees the half extent along the chosen
    // direction is tan(45°) = 1. ADAPTIVE gives it to the longer side, DIAGONAL splits it 300/500
    // and 400/500, and lower-case "vertical" does not give the 2 by 1 a vertical angle would.
    const Case cases[] = {
        {R"({"viewport": [0.5, 0, 0.5, 1]})", {500, 0, 500, 800}, std::tan(M_PI / 6.0) * 500.0 / 800.0,
         std::tan(M_PI / 6.0)},
        {R"({"viewport": [10, 20, 300, 200]})", {10, 20, 300, 200}, std::tan(M_PI / 6.0) * 1.5, std::tan(M_PI / 6.0)},
        {R"({"viewport": [0, 0, 0, 1]})", {0, 0, 0, 0}, std::tan(M_PI / 6.0) * 1.25, std::tan(M_PI / 6.0)},
        {R"({"viewport": [0, 0, 200, 100], "camera": {"projection": {"fov": 90, "zNear": 1, "zFar": 100,
            "direction": "HORIZONTAL"}}})",
         {0, 0, 200, 100}, 1.0, 0.5},
        {R"({"viewport": [0, 0, 200, 100], "camera": {"projection": {"fov": 90, "zNear": 1, "zFar": 100,
            "direction": "ADAPTIVE"}}})",
         {0, 0, 200, 100}, 1.0, 0.5},
        {R"({"viewport": [0, 0, 100, 200], "camera": {"projection": {"fov": 90, "zNear": 1, "zFar": 100,
            "direction": "ADAPTIVE"}}})",
         {0, 0, 100, 200}, 0.5, 1.0},
        {R"({"viewport": [0, 0, 200, 100], "camera": {"projection": {"fov": 90, "zNear": 1, "zFar": 100,
            "direction": "vertical"}}})",
         {0, 0, 200, 100}, 1.0, 0.5},
        {R"({"viewport": [0, 0, 300, 400], "camera": {"projection": {"fov": 90, "zNear": 1, "zFar": 100,
            "direction": "DIAGONAL"}}})",
         {0, 0, 300, 400}, 0.6, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        // Screens of earlier cases are still in the shared context, which is why only the helper's
        // result is looked at.
        const auto screens = setup(std::string(R"({"screens": [)") + c.screen + "]}");
        ASSERT_EQ(screens.size(), 1u);
        const float4 v = screens[0]->viewport();
        EXPECT_EQ(v.x, c.viewport.x);
        EXPECT_EQ(v.y, c.viewport.y);
        EXPECT_EQ(v.z, c.viewport.z);
        EXPECT_EQ(v.w, c.viewport.w);
        const mat4 P = screens[0]->getCamera()->getProjection();
        // In a symmetric frustum P[0][0] is near / half width. With near at 1 its inverse is the
        // half width itself, and P[1][1] gives the half height in the same way.
        EXPECT_NEAR(1.0 / P[0][0], c.r, 1e-6);
        EXPECT_NEAR(1.0 / P[1][1], c.t, 1e-6);
    }
}

TEST_F(Application, ManipulatorLocksRecognizersAndInput) {
    // The text mixes in a loader named twice, an unknown loader, an unknown recognizer and an
    // unknown manipulator parameter. None of them may keep the setup from making its one screen.
    const auto screens = setup(R"({"resource": {"loaders": ["GLTF", "GLTF", "Nope"]}, "screens": [{
        "viewport": [0, 0, 1, 1],
        "camera": {"manipulator": {"type": "OrbitManipulatorZ",
                   "parameters": {"distance": 20, "pitchInDegrees": 45, "center": [1, 2, 0], "unknown": 1}}},
        "lock": {"lock": ["TAP", "DRAG", "LONG_PRESS"], "unlock": ["TAP", "MULTIPLE_TAP"]},
        "gesture": {"recognizers": ["TAP", "DRAG", "NOPE"]},
        "scene": {"skybox": {"color": [1, 1, 1, 1]}},
        "view": {"sampleCount": 4},
        "isInteractable": false}]})");
    ASSERT_EQ(screens.size(), 1u);
    Tulm::Screen* screen = screens[0];
    EXPECT_NE(sharedContext()->getResourceManager()->findLoader(std::type_index(typeid(Tulm::LoaderGLTF))), nullptr);

    auto* orbit = dynamic_cast<Tulm::OrbitManipulatorZ*>(screen->getCameraManipulator());
    ASSERT_NE(orbit, nullptr);
    // The manipulator is itself the screen's camera, so there is no second camera whose projection
    // could differ.
    EXPECT_EQ(screen->getCamera(), orbit);
    EXPECT_EQ(orbit->parameters().distance, 20.0);
    // Given in degrees, kept in radians: 45 becomes about 0.785.
    EXPECT_NEAR(orbit->parameters().pitch, M_PI / 4.0, 1e-6);
    EXPECT_EQ(orbit->parameters().center.y, 2.0);
    // The projection went to the manipulator.
    EXPECT_NEAR(orbit->getProjection()[1][1], 1.0 / std::tan(M_PI / 6.0), 1e-6);

    Tulm::GestureLock* lock = screen->getGestureLock();
    // TAP stands in both lists, so both of its bits are set, which makes 3. A gesture in one list
    // has 1 or 2, and one in neither has 0.
    EXPECT_EQ(lock->bits(2), 3);
    EXPECT_EQ(lock->bits(3), 2);
    EXPECT_EQ(lock->bits(4), 1);
    EXPECT_EQ(lock->bits(1), 0);
    EXPECT_FALSE(screen->Tulm::Base::flags & Tulm::Base::INPUT_ENABLED);
    ASSERT_NE(screen->getScene()->getSkybox(), nullptr);
}

TEST_F(Application, EnvironmentsFromFilesAndTheDefaultPostProcessor) {
    ScratchFolder folder;
    const std::string deploy = texfix::cmgenEnvironment(folder.path().string());
    if (deploy.empty()) {
        GTEST_SKIP() << "cmgen (libfilament-tools) is not installed";
    }
    const std::string png = (folder / "flat.png").string();
    texfix::write(png, texfix::png(4, 4, 2, 8, [](uint32_t, uint32_t, int) { return uint16_t(0x8000); }));
    // The raw strings are closed and reopened around each path to splice it into the JSON. The
    // first screen names files that fit, the second a wrong kind of file, a missing file and an
    // unknown post-processor.
    const auto screens = setup(R"({"resource": {"loaders": ["KTX", "Image"]}, "screens": [
        {"scene": {"IBL": {"data": ")" + deploy + R"(/env_ibl.ktx"}, "skybox": {"data": ")" + deploy +
                               R"(/env_skybox.ktx"}},
         "postProcessor": {"type": "Default"}},
        {"scene": {"IBL": {"data": ")" + png + R"("}, "skybox": {"data": "missing.ktx"}},
         "postProcessor": {"type": "Unknown"}}]})");
    ASSERT_EQ(screens.size(), 2u);

    // The cast gives null for an object of another type too, so the check that follows covers both
    // presence and type.
    auto* ibl = dynamic_cast<Tulm::IBL*>(screens[0]->getScene()->getIBL());
    ASSERT_NE(ibl, nullptr);
    EXPECT_NE(ibl->getIndirectLight(), nullptr);
    auto* sky = dynamic_cast<Tulm::Skybox*>(screens[0]->getScene()->getSkybox());
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->flags & Tulm::Skybox::FROM_RESOURCE);
    Tulm::PostProcessor* post = screens[0]->getPostProcessor();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->getScreen(), screens[0]);
    EXPECT_NE(post->getView(), nullptr);

    // A PNG is a texture but no environment: an IBL without a light; a missing file gives no sky at all.
    auto* flat = dynamic_cast<Tulm::IBL*>(screens[1]->getScene()->getIBL());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->getIndirectLight(), nullptr);
    EXPECT_EQ(screens[1]->getScene()->getSkybox(), nullptr);
    // An unknown type leaves the screen without a post-processor, and the setup still completes.
    EXPECT_EQ(screens[1]->getPostProcessor(), nullptr);
    // TearDown goes through screens only, so the lights and the sky made from files are destroyed
    // here.
    sharedContext()->destroy(ibl);
    sharedContext()->destroy(sky);
    sharedContext()->destroy(flat);
}

} // namespace
