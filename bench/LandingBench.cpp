// Frame time of the sign-in landing on OpenGL (llvmpipe under Xvfb): one UI frame with the small sign-in window,
// converted, rendered and waited for, with the animated full-window background under it, against the same frame
// without the background (the floor), at 1280 x 800 and 1920 x 1080, both timed in the same iteration
// (`ratio` = with background / without). The background is a six-step ray march per pixel, so on a software
// renderer it costs in proportion to the window's area. The work is the renderer's threads', so iterations are
// counted in real time.
#include "studio/shell/LandingBackground.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/InstanceUI.h"

#include <benchmark/benchmark.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/Scene.h>
#include <filament/SwapChain.h>
#include <filament/View.h>
#include <filament/Viewport.h>
#include <imgui.h>
#include <utils/EntityManager.h>

#include <chrono>
#include <memory>

namespace {

using Tulm::Studio::IntegrationUI::LandingBackground;

Tulm::Context* glContext() {
    static Tulm::Context* context = [] {
        auto* made = new Tulm::Context(nullptr, 1);
        if (made->getEngine()) {
            Tulm::ContextFactory::install(*made);
        }
        return made;
    }();
    return context;
}

// A headless w x h target with a view of the UI renderable, y down as the UI screen's camera has it.
struct Target {
    Target(Tulm::Context* context, uint32_t w, uint32_t h) : engine(context->getEngine()), ui(context) {
        swapChain = engine->createSwapChain(w, h, 0);
        renderer = engine->createRenderer();
        renderer->setClearOptions({.clearColor = {0, 0, 0, 1}, .clear = true});
        scene = engine->createScene();
        eye = utils::EntityManager::get().create();
        camera = engine->createCamera(eye);
        camera->setProjection(filament::Camera::Projection::ORTHO, 0, w, h, 0, 0.1, 10);
        camera->lookAt({0, 0, 1}, {0, 0, 0}, {0, 1, 0});
        view = engine->createView();
        view->setScene(scene);
        view->setCamera(camera);
        view->setViewport({0, 0, w, h});
        view->setPostProcessingEnabled(false);
        scene->addEntity(ui.entity());
        width = float(w);
        height = float(h);
    }
    ~Target() {
        engine->destroy(view);
        engine->destroy(scene);
        engine->destroyCameraComponent(eye);
        utils::EntityManager::get().destroy(eye);
        engine->destroy(renderer);
        engine->destroy(swapChain);
        engine->flushAndWait();
    }

    // One whole frame, finished on the GPU; seconds it took.
    double frame(const LandingBackground* background) {
        const auto start = std::chrono::steady_clock::now();
        ui.makeCurrent();
        ui.newFrame(width, height, 1, 1, 1.0f / 60.0f);
        if (background) {
            background->draw(ImGui::GetBackgroundDrawList(), width, height);
        }
        ImGui::SetNextWindowPos(ImVec2(width * 0.5f, height * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::Begin("Sign In", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
        static char email[64] = "ana@example.org";
        static char password[64] = "";
        ImGui::InputText("E-mail", email, sizeof(email));
        ImGui::InputText("Password", password, sizeof(password), ImGuiInputTextFlags_Password);
        ImGui::Button("Sign In");
        ImGui::End();
        ui.endFrame();
        ui.finishFrame();
        while (!renderer->beginFrame(swapChain)) {
            engine->flushAndWait();
        }
        renderer->render(view);
        renderer->endFrame();
        engine->flushAndWait();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    filament::Engine* engine;
    Tulm::UI::InstanceUI ui;
    filament::SwapChain* swapChain = nullptr;
    filament::Renderer* renderer = nullptr;
    filament::Scene* scene = nullptr;
    utils::Entity eye;
    filament::Camera* camera = nullptr;
    filament::View* view = nullptr;
    float width = 0;
    float height = 0;
};

void BM_LandingFrame(benchmark::State& state) {
    Tulm::Context* context = glContext();
    if (!context->getEngine()) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    LandingBackground background(*context);
    Target target(context, uint32_t(state.range(0)), uint32_t(state.range(1)));
    // Shaders compile on first use: both frames once before timing.
    target.frame(&background);
    target.frame(nullptr);
    double landing = 0.0;
    double bare = 0.0;
    for (auto _ : state) {
        landing += target.frame(&background);
        bare += target.frame(nullptr);
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = landing / bare;
    state.counters["ms_landing"] = landing * 1e3 / n;
    state.counters["ms_bare"] = bare * 1e3 / n;
}
BENCHMARK(BM_LandingFrame)
    ->Args({1280, 800})
    ->Args({1920, 1080})
    ->ArgNames({"w", "h"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
