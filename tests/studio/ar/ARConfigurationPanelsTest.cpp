// The path-finder configuration's layer list, driven by the mouse on a headless UI: an entry dragged onto the
// lower half of another goes after it, onto the upper half before it; a move or a removal marks the
// configuration changed, and the path finder's next graph takes the new layers.
#include "ARFixture.h"
#include "studio/ar/ARConfigurationPanels.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/ListEditor.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/PathFinderContext.h"
#include "route/Site.h"
#include "studio/document/GeometryItem.h"
#include "Tulm/Plan/Shape.h"

#include "Tulm/Shape/Feature.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

#include <map>

using namespace ARTest;

namespace {

TEST(ListMoveTarget, PutsTheTakenEntryBeforeOrAfterTheOneItWasDroppedOn) {
    // The target index counts positions after the taken entry has left the list. Taking 0 moves
    // the old entry 2 to index 1, so dropping below it gives 2 and above it gives 1. Taking 2
    // shifts nothing before it, so dropping on 0 gives 0 or 1.
    const struct {
        int from, to;
        bool below;
        int at;
    } cases[] = {
        {0, 2, true, 2},  // last of three
        {0, 2, false, 1}, // between the old 1 and 2
        {2, 0, false, 0},
        {2, 0, true, 1},
        {1, 2, true, 2},
        {1, 0, true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListMoveTarget(c.from, c.to, c.below), c.at) << c.from << " on " << c.to << (c.below ? " low" : " high");
    }
}

class LayerList : public ProjectFixture {
protected:
    // The order matters: the configuration is linked and the layers filled before the context
    // updates and builds its first graph. The pending flags are cleared after that, so a flag seen
    // later comes from the test's own mouse work.
    LayerList() {
        config = project->create<PathFinderConfigAR>("global");
        config->config.layers = {{"Walls", false, true}, {"Glass", false, true}, {"Rooms", true, false}};
        auto* appendix = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
        appendix->pathFinderConfig = config;
        stage = addStage(nullptr, "Ground");
        for (const char* name : {"Walls", "Glass", "Rooms"}) {
            Layer* layer = addLayer(stage, LayerType::Shape, name);
            auto* g = addItem<GeometryItem>(layer);
            Tulm::Impl::Feature& f = g->shape()->feature;
            f.setKind(Tulm::Impl::FeatureType::Polygons);
            // A square of 4 by 4 at height 0, the same on each layer, so the obstacle count
            // depends on the layers' settings and not on their shapes.
            const Tulm::Impl::Feature::Vertex ring[] = {{30, 0, 5}, {34, 0, 5}, {34, 0, 9}, {30, 0, 9}};
            Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
        }
        frame();
        context = appendix->pathFinder.get();
        context->update(project);
        context->buildLocalGraph();
        config->pendingFlags = 0;
        body = HeadlessUI::inWindow("Config", ImVec2(420, 780), [this] { RenderPathFinderConfigData(*config); });
        ui.frames(2, body);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& layer : config->config.layers) {
            out.push_back(layer.layer);
        }
        return out;
    }
    // The drag handles' spans down the list's left edge, by entry.
    std::map<int, std::pair<float, float>> handles() {
        std::map<unsigned, int> entryOf;
        ImGui::SetCurrentContext(ui.context);
        ui.frame([&] {
            ImGui::Begin("Config");
            ImGui::PushID(config);
            for (int i = 0; i < int(config->config.layers.size()); ++i) {
                ImGui::PushID(i);
                entryOf[ImGui::GetID("###button.move")] = i;
                ImGui::PopID();
            }
            ImGui::PopID();
            ImGui::End();
        });
        std::map<int, std::pair<float, float>> spans;
        for (float y = 2.0f; y < 780.0f; y += 3.0f) {
            ui.mouse(ImVec2(16.0f, y), false);
            ui.frame(body);
            const auto it = entryOf.find(ui.hoveredId());
            if (it == entryOf.end()) {
                continue;
            }
            // The first hit sets both ends and later hits move only the lower one, so a span is
            // exact to the sweep's step of 3 pixels.
            auto [span, fresh] = spans.try_emplace(it->second, y, y);
            span->second.second = y;
        }
        return spans;
    }
    // Grabs the middle of one handle and lets go a fifth of the way in from the edge of the other.
    // For a handle from 100 to 120 that is 116 for the lower half and 104 for the upper, clear of
    // both the middle and the edge.
    void dragEntry(int from, int onto, bool lowerHalf) {
        auto spans = handles();
        ASSERT_EQ(spans.size(), config->config.layers.size()) << "a handle per entry";
        const auto [top, bottom] = spans.at(onto);
        const float y = lowerHalf ? bottom - (bottom - top) * 0.2f : top + (bottom - top) * 0.2f;
        const auto [fromTop, fromBottom] = spans.at(from);
        ui.drag(ImVec2(16.0f, (fromTop + fromBottom) / 2), ImVec2(16.0f, y), 8, body);
        ui.frames(2, body);
    }
    // The update comes first, since the flag is read as the context leaves it after looking at the
    // project again.
    bool staleAfterUpdate() {
        context->update(project);
        return context->localGraphDirty;
    }
    // Rebuilds the graph before counting, so the number reflects the present layer list. The
    // lookup with at() throws if the stage has no area.
    size_t obstacles() {
        context->buildLocalGraph();
        return context->localClient->site().areas.at(PathFinderContext::areaName(*stage))->obstacles.size();
    }

    HeadlessUI ui;
    std::function<void()> body;
    PathFinderConfigAR* config = nullptr;
    PathFinderContext* context = nullptr;
    Stage* stage = nullptr;
};

} // namespace

TEST_F(LayerList, TheFirstEntryDroppedOnTheLowerHalfOfTheThirdGoesLast) {
    dragEntry(0, 2, true);
    EXPECT_EQ(names(), (std::vector<std::string>{"Glass", "Rooms", "Walls"}));
    EXPECT_NE(config->pendingFlags & PathFinderConfigAR::ConfigChanged, 0u);
    EXPECT_TRUE(staleAfterUpdate()) << "the next route rebuilds the graph";
}

TEST_F(LayerList, TheFirstEntryDroppedOnTheUpperHalfOfTheThirdGoesBetweenTheOthers) {
    // The target index is 1 here: with "Walls" taken out, "Rooms" stands at 1, and the entry goes
    // in before it.
    dragEntry(0, 2, false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Glass", "Walls", "Rooms"}));
    EXPECT_NE(config->pendingFlags & PathFinderConfigAR::ConfigChanged, 0u);
}

TEST_F(LayerList, ARemovedEntryMarksTheConfigurationAndTheNextGraphGoesWithoutIt) {
    // The baseline for the count at the end. "Rooms" has a polygon too but the opposite settings
    // in the configuration, and adds no obstacle.
    EXPECT_EQ(obstacles(), 2u) << "walls and glass";
    // The remove button sits at the right of each entry, level with its handle's top.
    const auto spans = handles();
    ASSERT_EQ(spans.size(), 3u);
    bool removed = false;
    // Clicks leftwards from the window's right edge in steps of 3 pixels until the list shrinks.
    // Stopping at the first removal matters, as the next entry moves up into the same place and
    // another click could remove it too.
    for (float x = 419.0f; x > 300.0f && !removed; x -= 3.0f) {
        ui.click(ImVec2(x, spans.at(0).first + 6.0f), body);
        removed = config->config.layers.size() == 2;
    }
    ASSERT_TRUE(removed) << "no remove button found";
    EXPECT_EQ(names(), (std::vector<std::string>{"Glass", "Rooms"}));
    EXPECT_NE(config->pendingFlags & PathFinderConfigAR::ConfigChanged, 0u);
    EXPECT_TRUE(staleAfterUpdate());
    EXPECT_EQ(obstacles(), 1u) << "the glass only";
}
