// The hierarchy window on the Indoor Template, driven frame by frame: clicks and their requests, visibility and
// the selection, the drawing mode, the two popups as undo steps and the search.
#include "studio/windows/HierarchyView.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/interchange/FileAction.h"
#include "studio/editing/ItemAction.h"
#include "studio/editing/StageAction.h"
#include "studio/core/StageTemplateRegistry.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;

namespace {

class HierarchyWindow : public StudioProjectFixture {
protected:
    void SetUp() override {
        StudioProjectFixture::SetUp();
        manager().clear();
        Tulm::Studio::StageTemplateRegistry::add(Tulm::Studio::StageTemplateRegistry::kDefaultName,
                                                 Tulm::Studio::StageTemplateRegistry::defaultTemplate());
        FileAction::NewProject();
        endFrame();
        view.project = project();
        stage = project()->stages.front();
        for (Layer* layer : stage->layers) {
            if (layer->layerType == LayerType::Shape && !shapes) {
                shapes = layer;
            }
        }
        ASSERT_NE(shapes, nullptr);
        a = ItemAction::CreateItem(shapes, typeid(GeometryItem), ItemType::Geometry, "alpha", true);
        b = ItemAction::CreateItem(shapes, typeid(GeometryItem), ItemType::Geometry, "beta", true);
        ASSERT_NE(b, nullptr);
        manager().clear();
        global->flags.clear();
        global->namedObjects.clear();
        step();
    }
    void TearDown() override {
        global->flags.clear();
        global->namedObjects.clear();
        StudioProjectFixture::TearDown();
    }

    static Tulm::Studio::CommandManager& manager() { return CommandContext::Instance().manager; }
    Selection& selection() { return project()->selection(); }

    // One editor frame: queued commands apply, the selection refreshes, the window draws.
    void step() {
        manager().flush();
        selection().Update();
        project()->update();
        ui.frame(body());
    }
    std::function<void()> body() {
        return HeadlessUI::inWindow("Hierarchy", ImVec2(420, 580), [this] { view.render(drawing); });
    }
    void undo() {
        manager().execute<Tulm::Studio::CommandUndo>();
        step();
    }
    // Clicks over three frames, each an editor frame.
    void clickAt(ImVec2 at) {
        ui.mouse(at, false);
        step();
        ui.mouse(at, true);
        step();
        ui.mouse(at, false);
        step();
        step();
    }
    // Presses on `from`, then moves past the drag threshold to the point `to` gives once the press is seen, holds
    // there a frame and releases: a frame each, as a hand on the mouse would.
    void drag(ImVec2 from, const std::function<ImVec2()>& to) {
        ui.mouse(from, false);
        step();
        // The press makes the row current, which may open it a frame later and move the rows below.
        ui.mouse(from, true);
        step();
        step();
        step();
        const ImVec2 end = to();
        for (int i = 1; i <= 4; ++i) {
            const float t = float(i) / 4.0f;
            ui.mouse(ImVec2(from.x + (end.x - from.x) * t, from.y + (end.y - from.y) * t), true);
            step();
        }
        step();
        ui.mouse(end, false);
        step();
        step();
    }
    ImVec2 labelOf(const Identifiable* object) const {
        const HierarchyView::DrawnRow* row = view.drawnRow(object);
        EXPECT_NE(row, nullptr);
        return row ? ImVec2(row->min.x + 40.0f, (row->min.y + row->max.y) * 0.5f) : ImVec2(-1, -1);
    }
    // The n-th tool button from the row's right end (0: the rightmost).
    ImVec2 buttonOf(const Identifiable* object, int fromRight) const {
        const HierarchyView::DrawnRow* row = view.drawnRow(object);
        const float size = ImGui::GetFrameHeight();
        return ImVec2(row->max.x - size * (float(fromRight) + 0.5f), (row->min.y + row->max.y) * 0.5f);
    }
    // Opens the shape layer's node by making it the revealed current layer.
    void openShapes() {
        selection().SelectOnly(a);
        step();
        step();
        selection().Clear();
        step();
        ASSERT_NE(view.drawnRow(b), nullptr);
    }
    std::vector<Identifiable*> selected() {
        return std::vector<Identifiable*>(selection().selected().begin(), selection().selected().end());
    }
    ImVec2 popupButton(const char* popup, bool confirm) {
        ImGuiWindow* window = ImGui::FindWindowByName(popup);
        EXPECT_NE(window, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float y = window->Pos.y + window->Size.y - style.WindowPadding.y - ImGui::GetFrameHeight() * 0.5f;
        const float right = window->Pos.x + window->Size.x - style.WindowPadding.x;
        return ImVec2(confirm ? right - 80.0f : right - 160.0f - style.ItemSpacing.x * 2.0f - 80.0f, y);
    }

    HeadlessUI ui;
    HierarchyView view;
    bool drawing = false;
    Stage* stage = nullptr;
    Layer* shapes = nullptr;
    Item* a = nullptr;
    Item* b = nullptr;
};

TEST_F(HierarchyWindow, ClicksSelectAndRequest) {
    clickAt(labelOf(stage));
    EXPECT_EQ(selected(), std::vector<Identifiable*>{stage});
    clickAt(labelOf(shapes));
    EXPECT_EQ(selected(), std::vector<Identifiable*>{shapes});
    EXPECT_EQ(selection().currentLayer(), shapes);

    openShapes();
    clickAt(labelOf(a));
    EXPECT_EQ(selected(), std::vector<Identifiable*>{a});
    ui.setModifiers(false, true, false, false);
    clickAt(labelOf(b));
    EXPECT_EQ(selected(), (std::vector<Identifiable*>{a, b}));
    clickAt(labelOf(b));
    EXPECT_EQ(selected(), std::vector<Identifiable*>{a});
    ui.releaseAll();

    // A double click asks the camera to focus; a right release asks for the context menu.
    const ImVec2 at = labelOf(b);
    ui.mouse(at, false);
    step();
    for (int i = 0; i < 2; ++i) {
        ui.mouse(at, true);
        step();
        ui.mouse(at, false);
        step();
    }
    EXPECT_EQ(global->namedObjects["focus"], b);
    ui.io().MouseDown[1] = true;
    step();
    ui.io().MouseDown[1] = false;
    step();
    EXPECT_EQ(global->namedObjects["item.context.request"], b);
}

TEST_F(HierarchyWindow, HidingTrimsTheSelection) {
    openShapes();
    selection().Assign({a, b});
    step();
    // Layer row buttons from the right: visible, colour, delete.
    clickAt(buttonOf(shapes, 0));
    EXPECT_FALSE(shapes->isNodeVisible());
    EXPECT_TRUE(selected().empty());
    clickAt(buttonOf(shapes, 0));
    EXPECT_TRUE(shapes->isNodeVisible());

    selection().SelectOnly(a);
    step();
    // Stage row buttons from the right: visible, add (a lone stage has no delete).
    clickAt(buttonOf(stage, 0));
    EXPECT_FALSE(stage->isVisible());
    EXPECT_TRUE(selected().empty());
}

TEST_F(HierarchyWindow, ALoneStageHasNoDelete) {
    // Where a second stage's delete would sit, the lone stage has its add button.
    clickAt(buttonOf(stage, 2));
    EXPECT_EQ(manager().history().count(), 0);
    clickAt(buttonOf(stage, 1));
    EXPECT_EQ(global->namedObjects["popup.layer.new:stage"], stage);
    const size_t layers = stage->layers.size();
    clickAt(popupButton("###popup.layer.new", false));
    EXPECT_EQ(stage->layers.size(), layers) << "cancelled";

    Stage* second = StageAction::CreateStage(project(), "Second", nullptr, true);
    manager().clear();
    step();
    step();
    ASSERT_EQ(project()->stages.size(), 2u);
    ASSERT_NE(view.drawnRow(second), nullptr);
    clickAt(buttonOf(stage, 2));
    EXPECT_EQ(manager().history().count(), 1);
    EXPECT_TRUE(stage->isRemoved());
    EXPECT_NE(second, nullptr);
}

TEST_F(HierarchyWindow, WhileDrawingClicksOnlyMoveTheCurrentStageOrLayer) {
    clickAt(labelOf(stage));
    ASSERT_EQ(selected(), std::vector<Identifiable*>{stage});
    drawing = true;
    step();
    clickAt(labelOf(shapes));
    EXPECT_EQ(selection().currentLayer(), shapes);
    EXPECT_EQ(selected(), std::vector<Identifiable*>{stage});
}

TEST_F(HierarchyWindow, NewStageAndNewLayerAreOneUndoStepEach) {
    const size_t stages = project()->stages.size();
    global->flags["popup.stage.new"] = true;
    step();
    step();
    clickAt(popupButton("###popup.stage.new", true));
    EXPECT_EQ(project()->stages.size(), stages + 1);
    EXPECT_EQ(project()->stages.back()->name, "Stage (Default)");
    EXPECT_EQ(manager().history().count(), 1);
    undo();
    EXPECT_TRUE(std::all_of(project()->stages.begin(), project()->stages.end(),
                            [](const Stage* s) { return !s->isRemoved(); }));
    EXPECT_EQ(project()->stages.size(), stages);

    manager().clear();
    const size_t layers = stage->layers.size();
    global->flags["popup.layer.new"] = true;
    global->namedObjects["popup.layer.new:stage"] = stage;
    step();
    step();
    clickAt(popupButton("###popup.layer.new", true));
    ASSERT_EQ(stage->layers.size(), layers + 1);
    const Layer* made = stage->layers.back();
    EXPECT_EQ(made->name.rfind("Layer #", 0), 0u) << made->name;
    EXPECT_EQ(made->layerType, LayerType::Shape);
    for (float channel : {made->color.x, made->color.y, made->color.z}) {
        EXPECT_GE(channel, 0.25f);
        EXPECT_LE(channel, 1.0f);
    }
    EXPECT_EQ(manager().history().count(), 1);
    undo();
    EXPECT_EQ(stage->layers.size(), layers);
}

TEST_F(HierarchyWindow, SearchListsMatchesOnly) {
    const auto search = [&](const char* text) {
        std::snprintf(view.filter.InputBuf, sizeof view.filter.InputBuf, "%s", text);
        view.filter.Build();
        view.rebuildFiltered();
        step();
    };
    search("alp");
    EXPECT_EQ(view.filteredRows, std::vector<Identifiable*>{a});
    ASSERT_EQ(view.drawnRows.size(), 1u);
    search("nothing like it");
    EXPECT_TRUE(view.filteredRows.empty());
    EXPECT_TRUE(view.drawnRows.empty());
    search("");
    EXPECT_NE(view.drawnRow(stage), nullptr);
}

TEST_F(HierarchyWindow, DraggedLayerRowsReorderAsOneUndoStep) {
    struct Case {
        size_t source;
        size_t target;
        bool lowerBand;
        size_t expected; // the source's index afterwards
    };
    // Dropped on the upper band a layer goes before the row, on the lower band after it; above the row right
    // below it, it stays where it is.
    const Case cases[] = {{6, 1, false, 1}, {1, 4, true, 4}, {2, 3, false, 2}, {5, 0, true, 1}};
    ASSERT_GT(stage->layers.size(), 6u);
    const std::vector<Layer*> original = stage->layers;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.source << " onto " << c.target);
        Layer* source = original[c.source];
        Layer* target = original[c.target];
        drag(labelOf(source), [&] {
            const HierarchyView::DrawnRow* row = view.drawnRow(target);
            return row ? ImVec2(row->min.x + 40.0f, c.lowerBand ? row->max.y - 2.0f : row->min.y + 2.0f)
                       : ImVec2(-1, -1);
        });
        const auto at = std::find(stage->layers.begin(), stage->layers.end(), source);
        EXPECT_EQ(size_t(at - stage->layers.begin()), c.expected);
        if (c.expected == c.source) {
            EXPECT_EQ(manager().history().count(), 0);
            continue;
        }
        EXPECT_EQ(manager().history().count(), 1);
        undo();
        EXPECT_EQ(stage->layers, original);
        manager().clear();
    }
}

TEST_F(HierarchyWindow, ALongLayerLaysOutOnlyTheRowsInViewAndKeepsTheirClicks) {
    constexpr int kItems = 10000;
    for (int i = 2; i < kItems; ++i) {
        ItemAction::CreateItem(shapes, typeid(GeometryItem), ItemType::Geometry, "item " + std::to_string(i), true);
    }
    manager().clear();
    ASSERT_EQ(shapes->items.size(), size_t(kItems));
    const std::vector<Item*> items = shapes->items;
    openShapes();
    ImGuiWindow* scroll = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        if ((window->Flags & ImGuiWindowFlags_ChildWindow) && window->ParentWindow &&
            std::string(window->ParentWindow->Name) == "Hierarchy") {
            scroll = window;
        }
    }
    ASSERT_NE(scroll, nullptr);
    // Where every row lies when the list is not scrolled, from its first two rows.
    const float top = view.drawnRow(items[0])->min.y + scroll->Scroll.y;
    const float pitch = view.drawnRow(items[1])->min.y + scroll->Scroll.y - top;
    ASSERT_GT(pitch, 0.0f);
    EXPECT_LT(view.drawnRows.size(), 100u) << "rows out of view are not laid out";
    EXPECT_GE(scroll->ScrollMax.y, pitch * float(kItems - 1) - scroll->Size.y) << "they still count for the height";

    // Scrolled to row 7000, the row under the pointer is that item's, by click and by Shift-click.
    const auto rowAt = [&](int index) {
        return ImVec2(scroll->Pos.x + 60.0f, top + pitch * (float(index) + 0.5f) - scroll->Scroll.y);
    };
    ImGui::SetScrollY(scroll, top - scroll->Pos.y + pitch * 7000.0f - 100.0f);
    step();
    step();
    clickAt(rowAt(7000));
    EXPECT_EQ(selected(), std::vector<Identifiable*>{items[7000]});
    ui.setModifiers(false, true, false, false);
    clickAt(rowAt(7003));
    ui.releaseAll();
    EXPECT_EQ(selected(), (std::vector<Identifiable*>{items[7000], items[7003]}));

    // Dragged past the rows in view, the pressed row goes on being dragged and drops after its target.
    drag(rowAt(7001), [&] {
        ImGui::SetScrollY(scroll, scroll->Scroll.y + pitch * 200.0f);
        step();
        step();
        const ImVec2 target = rowAt(7205);
        return ImVec2(target.x, target.y + pitch * 0.4f);
    });
    const auto at = std::find(shapes->items.begin(), shapes->items.end(), items[7001]);
    EXPECT_EQ(*(at - 1), items[7205]);
    EXPECT_EQ(manager().history().count(), 1);
    undo();
    EXPECT_EQ(shapes->items, items);

    // A selection far from the rows in view scrolls its row into the middle of the list.
    ImGui::SetScrollY(scroll, 0.0f);
    step();
    selection().SelectOnly(items[9500]);
    step();
    step();
    const HierarchyView::DrawnRow* revealed = view.drawnRow(items[9500]);
    ASSERT_NE(revealed, nullptr);
    EXPECT_GT(revealed->min.y, scroll->Pos.y);
    EXPECT_LT(revealed->max.y, scroll->Pos.y + scroll->Size.y);
    EXPECT_FLOAT_EQ(revealed->min.y, top + pitch * 9500.0f - scroll->Scroll.y);
}

} // namespace

namespace {

// Whether a tooltip was drawn in the last frame.
bool tooltipShown() {
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    return tooltip && tooltip->Active;
}

} // namespace

TEST_F(HierarchyWindow, RowButtonsNameThemselvesInATooltip) {
    openShapes();
    struct Case {
        const char* what;
        bool layerRow;
        int fromRight;
    };
    // Layer row from the right: visible, colour (this template layer has no delete); stage row: visible, add.
    const Case cases[] = {
        {"layer visible", true, 0}, {"layer colour", true, 1}, {"stage visible", false, 0}, {"stage add", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Identifiable* row = c.layerRow ? static_cast<const Identifiable*>(shapes) : stage;
        ui.mouse(labelOf(row), false);
        step();
        step();
        EXPECT_FALSE(tooltipShown()) << "over the row's name";
        ui.mouse(buttonOf(row, c.fromRight), false);
        step();
        step();
        EXPECT_TRUE(tooltipShown());
    }
}
