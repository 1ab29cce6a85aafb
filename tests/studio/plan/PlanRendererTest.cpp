// The editor's plan renderer: objects take their layer's colour, objects of another stage than the current one
// fade by "plan.stage.off.alpha" and lose their text outline, consecutive objects of one layer share one push of
// its style, and the overlay learns whether the selection holds one object type.
#include "studio/plan/PlanRenderer.h"

#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/Selection.h"
#include "studio/editing/GeometryFixture.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Plan/ViewPass.h"

#include <gtest/gtest.h>

using namespace GeometryTests;
using S = Tulm::DrawListStyle;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::PlanRenderer;

namespace {

// Two stages are set up with one layer each, red on the current stage and blue on the other, and
// the renderer draws into a list of the fixture's own. A test changes items or selection first,
// then calls frame() and begin(), and only then looks at the renderer or the list.
class PlanRendererStyle : public GeometryFixture {
protected:
    PlanRendererStyle() {
        list = Tulm::DrawList::create(sharedContext());
        other = addStage(nullptr, "T");
        otherLayer = addLayer(other, LayerType::Route, "far");
        layer->color = float3(1.0f, 0.0f, 0.0f);
        otherLayer->color = float3(0.0f, 0.0f, 1.0f);
        // Fading depends on the current stage, so it is pinned to the one that holds the red
        // layer.
        project->selection().setCurrentStage(stage);
        GlobalContext* global = GlobalContext::Instance();
        global->project = project;
        // The global context outlives a test and may already hold a preference, so one is made
        // only when it is missing.
        if (!global->preference) {
            global->preference = std::make_unique<Tulm::Studio::Preference>();
        }
        // Half makes the rounding visible: 255 x 0.5 is 127.5, and the tests expect 127.
        global->preference->planStageOffAlpha = 0.5f;
        frame();
    }
    ~PlanRendererStyle() override {
        // The global context must not keep a pointer to a project that goes away with the fixture.
        GlobalContext::Instance()->project = nullptr;
        sharedContext()->destroy(list);
    }
    void begin() {
        // The list is emptied first, so that the points read back belong to the current pass.
        list->endFrame();
        Tulm::Plan::ViewPass pass;
        pass.drawList = list;
        pass.frustum.setMatrix(mat4());
        renderer.begin(pass);
        // The renderer's own style lies beneath whatever the objects push, and is what must show
        // again once they are all popped.
        list->pushStyles(renderer.style);
    }
    // The alpha of the last point drawn in batch 1.
    uint32_t lastPointAlpha() const {
        // The top byte of the fill is its alpha. Indexing with count - 1 needs at least one point
        // in the batch, so drawNode() has to come first.
        const auto& b = list->batchBuffer(1, Tulm::DrawList::POINTS);
        return reinterpret_cast<const Tulm::DrawList::PointVertex*>(b.vertices.data)[b.vertices.count - 1].fill >> 24;
    }

    Tulm::DrawList* list = nullptr;
    Stage* other = nullptr;
    Layer* otherLayer = nullptr;
    PlanRenderer renderer{nullptr};
};

} // namespace

TEST_F(PlanRendererStyle, ObjectsOfAnotherStageFade) {
    auto* here = addItem<GraphNodeItem>(layer);
    auto* there = addItem<GraphNodeItem>(otherLayer);
    frame();
    begin();
    // Read before an object pushes its style, as the value to compare with. Were it already 0, the
    // loss of the outline on the other stage would prove nothing.
    const float outline = list->style().getFloat(S::OUTLINE_WIDTH);
    ASSERT_GT(outline, 0.0f);

    EXPECT_EQ(renderer.pushObjectStyle(*here->planNode()), 7);
    EXPECT_EQ(list->style().getColor(S::POINT_COLOR), S::rgba(255, 0, 0, 255)) << "the layer's colour";
    EXPECT_EQ(list->style().getFloat(S::OUTLINE_WIDTH), outline);
    renderer.drawNode(*here->planNode(), {});
    EXPECT_EQ(lastPointAlpha(), 255u);
    EXPECT_EQ(renderer.popObjectStyle(), 7);

    EXPECT_EQ(renderer.pushObjectStyle(*there->planNode()), 7);
    EXPECT_EQ(list->style().getColor(S::LINE_COLOR), S::rgba(0, 0, 255, 127)) << "255 x plan.stage.off.alpha";
    // 255 x 0.15 is 38.25, cut to 38.
    EXPECT_EQ(list->style().getColor(S::TEXT_COLOR) >> 24, 38u) << "texts at 0.15";
    EXPECT_EQ(list->style().getFloat(S::OUTLINE_WIDTH), 0.0f);
    EXPECT_EQ(list->style().getColor(S::OUTLINE_COLOR) >> 24, 0u);
    renderer.drawNode(*there->planNode(), {});
    EXPECT_EQ(lastPointAlpha(), 127u);
    EXPECT_EQ(renderer.popObjectStyle(), 7);
    EXPECT_EQ(list->style().getColor(S::POINT_COLOR), renderer.style.getColor(S::POINT_COLOR)) << "all popped";

    // Shaded: the overlay's previews brighten the layer's colour.
    EXPECT_EQ(renderer.pushLayerStyle(layer, 0.33f), 7);
    // 255 x 0.33 is 84.15, cut to 84 in green and blue, which were 0. Red is already full, and the
    // alpha stays.
    EXPECT_EQ(list->style().getColor(S::FILL_COLOR), S::rgba(255, 84, 84, 255));
    EXPECT_EQ(renderer.popLayerStyle(), 7);
}

TEST_F(PlanRendererStyle, ALayersStyleIsPushedOnceForConsecutiveObjects) {
    auto* a = addItem<GraphNodeItem>(layer);
    auto* b = addItem<POIItem>(layer);
    auto* c = addItem<GraphNodeItem>(otherLayer);
    frame();
    begin();
    EXPECT_EQ(renderer.pushObjectStyle(*a->planNode()), 7);
    // Sharing goes by layer and not by object type: a POI's label joins the entry of a graph node,
    // whose count rises from 1 to 2.
    EXPECT_EQ(renderer.pushObjectStyle(*b->label()), 0) << "the same layer again";
    ASSERT_EQ(renderer.layerStack.size(), 1u);
    EXPECT_EQ(renderer.layerStack.back().count, 2);
    EXPECT_EQ(renderer.pushObjectStyle(*c->planNode()), 7) << "another layer";
    // Pops run in reverse order of the pushes: c's entry goes, b only lowers the count from 2 to
    // 1, a removes the shared entry, and a fourth pop finds an empty stack.
    EXPECT_EQ(renderer.popObjectStyle(), 7);
    EXPECT_EQ(renderer.popObjectStyle(), 0) << "popped only with the last object of the layer";
    EXPECT_EQ(renderer.popObjectStyle(), 7);
    EXPECT_EQ(renderer.popObjectStyle(), 0) << "nothing left";

    // An object without an item pushes nothing.
    Tulm::Plan::GraphNode copy;
    EXPECT_EQ(renderer.pushObjectStyle(copy), 0);
    // No entry may stay behind for an object that pushed nothing, or a later pop would find it.
    EXPECT_TRUE(renderer.layerStack.empty());
}

TEST_F(PlanRendererStyle, SingleTypeSelection) {
    auto* a = addItem<GraphNodeItem>(layer);
    auto* b = addItem<POIItem>(layer);
    frame();
    begin();
    EXPECT_FALSE(renderer.singleTypeSelection) << "an empty selection";
    project->selection().Add(a);
    frame();
    // The flag is worked out in begin(), so a changed selection shows only after another pass has
    // begun.
    begin();
    EXPECT_TRUE(renderer.singleTypeSelection);
    // Set before the second object is added. The size check below makes sure that both are
    // selected, as the flag would otherwise be judged on one object.
    project->selection().mixedSelectionAllowed = true;
    project->selection().Add(b);
    ASSERT_EQ(project->selection().selected().size(), 2u);
    frame();
    begin();
    EXPECT_FALSE(renderer.singleTypeSelection);
}
