// Schema-driven documents: reading and writing a configuration of many array elements, and drawing its form for
// one UI frame. Each runs its floor in the same iteration: a plain copy of the same JSON tree for reading and
// writing, and a hand-written form of the same widgets straight on ImGui for drawing. The "ratio" counter is our
// time over the floor's.
#include "studio/schema/DocumentHolder.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace {

using Tulm::Studio::IntegrationUI::DocumentHolder;
using Clock = std::chrono::steady_clock;

const char* kSchema = R"({"generation": {"interval##double": 2.5, "type$$!r": 0, "name$$!e": "auto"},
    "models": [{"name": "model", "asset##file%filters:gltf|glb;": "Contents/a.glb", "scale##float3": [1, 1, 1],
                "backgroundColor": [0, 166, 255, 230], "visible": true, "distance": 1.5}]})";

nlohmann::json makeDocument(int64_t elements) {
    nlohmann::json document = {{"generation", {{"interval", 1.0}, {"type", 2}, {"name", "manual"}}}};
    nlohmann::json& models = document["models"];
    for (int64_t i = 0; i < elements; ++i) {
        models.push_back({{"name", "model " + std::to_string(i)},
                          {"asset", "Contents/m" + std::to_string(i) + ".glb"},
                          {"scale", {1.0, 2.0, 3.0}},
                          {"backgroundColor", {10, 20, 30, 255}},
                          {"visible", i % 2 == 0},
                          {"distance", double(i)}});
    }
    return document;
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Runs ours, then the floor, every iteration; reports our time and the ratio of the two.
template <typename Ours, typename Floor> void againstFloor(benchmark::State& state, Ours&& ours, Floor&& floor) {
    double mine = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        floor();
        const auto t2 = Clock::now();
        mine += seconds(t0, t1);
        theirs += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    state.counters["ratio"] = theirs > 0.0 ? mine / theirs : 0.0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DocumentReadWrite(benchmark::State& state) {
    DocumentHolder holder;
    holder.loadFormat(std::string(kSchema));
    const nlohmann::json document = makeDocument(state.range(0));
    againstFloor(
        state,
        [&] {
            holder.fromJson(document);
            nlohmann::ordered_json written;
            holder.toJson(written);
            benchmark::DoNotOptimize(written);
        },
        [&] {
            nlohmann::json copy = document;
            nlohmann::ordered_json back(copy);
            benchmark::DoNotOptimize(back);
        });
}
BENCHMARK(BM_DocumentReadWrite)->Arg(100)->Arg(10000)->UseManualTime();

class HeadlessFrame {
public:
    HeadlessFrame() {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 100000);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        // A long form passes 65,536 vertices in one window: the renderer takes 32-bit offsets.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~HeadlessFrame() { ImGui::DestroyContext(context); }
    template <typename Body> void operator()(Body&& body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("form");
        body();
        ImGui::End();
        ImGui::Render();
    }
    ImGuiContext* context;
};

void BM_DocumentFormFrame(benchmark::State& state) {
    DocumentHolder holder;
    holder.loadFormat(std::string(kSchema));
    holder.fromJson(makeDocument(state.range(0)));
    // The floor: the same widgets per element, without the format tree.
    struct Plain {
        std::string name;
        std::string asset;
        float scale[3] = {1, 2, 3};
        float color[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        bool visible = true;
        float distance = 1.0f;
    };
    std::vector<Plain> plain(size_t(state.range(0)));
    HeadlessFrame frame;
    againstFloor(
        state, [&] { frame([&] { holder.render(); }); },
        [&] {
            frame([&] {
            for (Plain& p : plain) {
                ImGui::PushID(&p);
                ImGui::InputText("Name", p.name.data(), p.name.capacity() + 1);
                ImGui::Button("F");
                ImGui::SameLine();
                ImGui::InputText("Asset", p.asset.data(), p.asset.capacity() + 1);
                ImGui::DragFloat3("Scale", p.scale);
                ImGui::ColorEdit4("Background Color", p.color);
                ImGui::Checkbox("Visible", &p.visible);
                ImGui::DragFloat("Distance", &p.distance);
                ImGui::PopID();
            }
            });
        });
}
BENCHMARK(BM_DocumentFormFrame)->Arg(100)->Arg(1000)->UseManualTime();

} // namespace
