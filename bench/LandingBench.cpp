// The sign-in landing on OpenGL (llvmpipe under Xvfb) as the studio draws it: a real window through the frame
// driver, the UI screen with the sign-in form, the field drawn small and scaled under it inside the window's own
// frame, and the UI's post-processing over the form's area only. Against the floor, the same frame with the form
// alone, timed in the same iteration (`ratio` = landing / form alone). The work is the renderer's threads', so a
// frame is the process's processor time until the engine has finished it; `core_percent` is the landing's share of
// one core at the studio's landing rate. Needs an X display (scripts/run-benchmarks.sh brings its own).
#include "studio/shell/EditorFrame.h"
#include "studio/shell/LandingBackground.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/Application.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowDescriptor.h"
#include "Tulm/Window/WindowManager.h"
#include "Tulm/Window/WindowNode.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <filament/Engine.h>
#include <imgui.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

using Tulm::Studio::IntegrationUI::LandingBackground;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The sign-in form as the landing lays it out.
void signInForm() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Sign In", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove);
    static char email[64] = "ana@example.org";
    static char password[64] = "";
    ImGui::InputText("E-mail", email, sizeof(email));
    ImGui::InputText("Password", password, sizeof(password), ImGuiInputTextFlags_Password);
    ImGui::Button("Sign In");
    ImGui::End();
}

// One window of w x h with the UI screen over a clear bottom, in an engine of its own.
struct Landing {
    Landing(int w, int h) {
        setenv("SDL_VIDEODRIVER", "x11", 0);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            return;
        }
        context = Tulm::ContextFactory::create(nullptr, 1);
        if (!context->getEngine()) {
            return;
        }
        Tulm::WindowManager* manager = context->getWindowManager();
        Tulm::WindowDescriptor descriptor;
        descriptor.setWidth(int16_t(w)).setHeight(int16_t(h));
        window = manager->findWindow(manager->createWindow(&descriptor));
        if (!window) {
            return;
        }
        window->setClearOptions(0.0f, 0.0f, 0.0f, 1.0f, true, false);
        screen = new Tulm::UI::ScreenUI(context.get());
        screen->setViewport(0.0f, 0.0f, float(w), float(h));
        manager->createWindowNode(window, screen);
        background = std::make_unique<LandingBackground>(*context);
        screen->renderCallback = [this](Tulm::UI::ScreenUI* ui, void*) {
            if (withField) {
                const ImGuiIO& io = ImGui::GetIO();
                if (background->draw(ImGui::GetBackgroundDrawList(), io.DisplaySize.x * io.DisplayFramebufferScale.x,
                                     io.DisplaySize.y * io.DisplayFramebufferScale.y)) {
                    ui->renderDrawnAreaOnly();
                }
            } else {
                ui->renderDrawnAreaOnly();
            }
            signInForm();
        };
        Tulm::Application::instance()->context = context.get();
    }
    ~Landing() {
        background.reset();
        if (Tulm::Application::instance()->context == context.get()) {
            Tulm::Application::instance()->context = nullptr;
        }
        context.reset();
        SDL_Quit();
    }
    bool ready() const { return window && screen; }

    // One whole frame, finished by the renderer: processor seconds it took.
    double frame(bool field) {
        withField = field;
        const double start = processSeconds();
        // A frame the renderer refuses while it is behind is tried again.
        window->requestRedraw();
        Tulm::Application::instance()->frame(0);
        context->getEngine()->flushAndWait();
        return processSeconds() - start;
    }

    std::unique_ptr<Tulm::Context> context;
    Tulm::Window* window = nullptr;
    Tulm::UI::ScreenUI* screen = nullptr;
    std::unique_ptr<LandingBackground> background;
    bool withField = true;
};

void BM_LandingFrame(benchmark::State& state) {
    Landing landing(int(state.range(0)), int(state.range(1)));
    if (!landing.ready()) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    // Shaders compile on first use: both frames a few times before timing.
    for (int i = 0; i < 3; ++i) {
        landing.frame(true);
        landing.frame(false);
    }
    double field = 0.0;
    double form = 0.0;
    for (auto _ : state) {
        field += landing.frame(true);
        form += landing.frame(false);
    }
    const double n = double(state.iterations());
    state.counters["ratio"] = form > 0.0 ? field / form : 0.0;
    state.counters["ms_landing"] = field * 1e3 / n;
    state.counters["ms_form"] = form * 1e3 / n;
    state.counters["core_percent"] = 100.0 * double(Tulm::Studio::EditorFrame::LandingRate) * field / n;
}
BENCHMARK(BM_LandingFrame)
    ->Args({1280, 800})
    ->Args({1600, 1000})
    ->ArgNames({"w", "h"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
