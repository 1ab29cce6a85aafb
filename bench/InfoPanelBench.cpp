// Info panels against the fonts' own text layout on the same texts.
//  - RebuildPanels: 1,000 panels of type 201 each given a new 200-character text and rebuilt (text layout in
//    metres, frame mesh, buffers, materials, renderable) on the no-op back end; the floor is the fonts' own layout
//    (`TextLayout::layout`) of the same texts with the same font, the least any panel rebuild must do.
// Reports `ratio` = ours / floor (how much the rest of a rebuild costs on top of laying the text out).
#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Carto/InfoPanelSharedData.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Event/TweenManager.h"
#include "Tulm/Resource/LoaderImage.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Text/FontRegistry.h"
#include "Tulm/Text/TextLayout.h"

#include <benchmark/benchmark.h>
#include <filament/Engine.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPanels = 1000;

// 200 characters of words, different per panel and per round.
std::string text(int panel, int round) {
    static const char* words[] = {"Gate", "Platform", "Exit", "Level", "Lift", "North", "Transfer", "Toilets"};
    std::string s;
    for (int w = 0; s.size() < 200; ++w) {
        s += words[(panel + round + w) % 8];
        s += ' ';
        s += std::to_string((panel * 7 + w) % 100);
        s += ' ';
    }
    s.resize(200);
    return s;
}

void RebuildPanels(benchmark::State& state) {
    Tulm::Context context(nullptr, 4);
    Tulm::NodeManager::install(context);
    Tulm::EventManager::install(context);
    Tulm::TweenManager::install(context);
    Tulm::ResourceManager::install(context)->addLoader(std::make_unique<Tulm::LoaderImage>(&context), {"png"});
    Tulm::FontRegistry::install(context);
    Tulm::Carto::InfoPanel::loadStyles(&context);
    Tulm::SceneVisitor visitor(&context);
    std::vector<Tulm::Carto::InfoPanel*> panels;
    for (int i = 0; i < kPanels; ++i) {
        panels.push_back(Tulm::Carto::InfoPanel::create(&context));
        panels.back()->setStyle(201);
        panels.back()->setText(text(i, 0), 0);
        panels.back()->accept(visitor, 0.0f);
    }
    context.getEngine()->flushAndWait();

    int round = 1;
    double ours = 0.0;
    for (auto _ : state) {
        // The texts are made outside the timing, as the owner hands them over.
        std::vector<std::string> texts;
        for (int i = 0; i < kPanels; ++i) {
            texts.push_back(text(i, round));
        }
        const auto start = Clock::now();
        for (int i = 0; i < kPanels; ++i) {
            panels[size_t(i)]->setText(texts[size_t(i)], 0);
            panels[size_t(i)]->accept(visitor, 0.0f);
        }
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        // Let the engine take its commands, as a frame would.
        context.getEngine()->flushAndWait();
        ++round;
    }

    const Tulm::Font& font = *Tulm::Carto::InfoPanelSharedData::get(&context)->font;
    std::vector<Tulm::TextVertex> vertices;
    std::vector<uint32_t> indices;
    Tulm::TextLayout::Params params;
    params.sizePixels = 0.079f;
    params.letterSpacing = -0.25f;
    double floor = 0.0;
    for (int64_t r = 0; r < int64_t(state.iterations()); ++r) {
        std::vector<std::string> texts;
        for (int i = 0; i < kPanels; ++i) {
            texts.push_back(text(i, int(r) + 1));
        }
        const auto start = Clock::now();
        for (const std::string& t : texts) {
            vertices.clear();
            indices.clear();
            Tulm::TextLayout::layout(font, vertices, indices, params, t.data(), t.data() + t.size(), nullptr);
            benchmark::DoNotOptimize(vertices.data());
        }
        floor += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["ratio"] = ours / floor;
    state.counters["layout_ms"] = floor * 1e3 / double(state.iterations());
    state.counters["rebuild_ms"] = ours * 1e3 / double(state.iterations());
    for (Tulm::Carto::InfoPanel* p : panels) {
        context.destroy(p);
    }
}
BENCHMARK(RebuildPanels)->Unit(benchmark::kMillisecond);

} // namespace
