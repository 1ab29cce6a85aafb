// Frame time with the CRS finder open on the whole embedded catalogue, beside a bare ImGui list as long drawn
// through a list clipper in a combo popup: the floor. Both run headless (no renderer) in one UI context.
#include "studio/widgets/RenderFinder.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSCatalog.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <functional>

namespace {

// Times 200 frames of the finder and 200 of a clipped combo list over the same catalogue, and
// reports each per frame along with their ratio. Each body gets a fresh ImGui context, which first
// clicks the popup open and then runs the timed frames with it left open. open must therefore come
// before seconds, or closed widgets would be measured.
constexpr int kFrames = 200;

// Owns one ImGui context. Two are alive at once in the benchmark, so frame selects its own before
// each use.
class HeadlessContext {
public:
    HeadlessContext() {
        context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // Asking for the pixels builds the font atlas, which NewFrame needs and no renderer is
        // here to do; the pixels themselves go unused.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessContext() { ImGui::DestroyContext(context); }

    void frame(const std::function<void()>& body) {
        ImGui::SetCurrentContext(context);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Project");
        body();
        ImGui::End();
        ImGui::Render();
    }
    // Clicks the first widget's frame so that its popup opens.
    bool open(const std::function<void()>& body) {
        ImGuiIO& io = ImGui::GetIO();
        // The widget begins at 19 + 8 = 27, so 36 falls 9 pixels inside it. The pointer rests
        // there for one frame before the press, since ImGui works out hovering from windows it
        // already knows.
        io.MousePos = ImVec2(100, 36); // below the title bar (19) and the padding (8), on the frame
        frame(body);
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        frame(body);
        frame(body);
        // With this flag ImGui ignores the empty name and reports whether some popup is open.
        return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    }
    double seconds(const std::function<void()>& body) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            frame(body);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    ImGuiContext* context;
};

void BM_CRSFinderOpen(benchmark::State& state) {
    using Tulm::Coord::CRS;
    const auto catalogue = Tulm::Coord::CRSCatalog::list();
    const CRS* current = catalogue.empty() ? nullptr : catalogue[catalogue.size() / 2];
    double finder = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        HeadlessContext ui;
        const CRS* chosen = nullptr;
        auto finderBody = [&] {
            Tulm::Studio::IntegrationUI::RenderCRSFinder("CRS", current, &chosen, nullptr, "-", false);
        };
        if (!ui.open(finderBody)) {
            state.SkipWithError("the finder did not open");
            return;
        }
        finder += ui.seconds(finderBody);

        auto floorBody = [&] {
            if (ImGui::BeginCombo("CRS", "")) {
                ImGuiListClipper clipper;
                clipper.Begin(static_cast<int>(catalogue.size()));
                // The clipper yields only the rows around the view, so the floor's cost follows
                // the popup's height and not the length of the catalogue.
                while (clipper.Step()) {
                    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                        // Selectable takes its ID from the label; the index keeps entries with
                        // equal descriptions apart.
                        ImGui::PushID(i);
                        ImGui::Selectable(catalogue[static_cast<size_t>(i)]->description.c_str(), false);
                        ImGui::PopID();
                    }
                }
                ImGui::EndCombo();
            }
        };
        HeadlessContext bare;
        if (!bare.open(floorBody)) {
            state.SkipWithError("the bare list did not open");
            return;
        }
        floor += bare.seconds(floorBody);
        benchmark::DoNotOptimize(chosen);
    }
    // Three iterations of 200 frames make 600, so a sum of 1.2 seconds would read as 2 ms a frame.
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["finder_ms"] = finder / frames * 1e3;
    state.counters["floor_ms"] = floor / frames * 1e3;
    state.counters["ratio"] = floor > 0.0 ? finder / floor : 0.0;
    state.counters["entries"] = static_cast<double>(catalogue.size());
}
BENCHMARK(BM_CRSFinderOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
