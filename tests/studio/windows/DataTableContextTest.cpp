// The POI and graph-node tables on a project of 10,000 POIs, driven through a headless UI frame.
#include "studio/windows/DataTableContext.h"

#include "studio/panels/UIProbe.h"
#include "studio/windows/DataTableView.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/POICategoryTable.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/DocumentTreeObjects.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/POIItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

using namespace DocumentTree;

namespace {

// Registers the tables, then looks the context up by its row type. The cast relies on the entry
// for T being a DataTableContext<T>. The context belongs to the registry rather than to a test, so
// its state carries over until it is reset.
template <typename T> DataTableContext<T>& contextOf() {
    RegisterDataTables();
    return *static_cast<DataTableContext<T>*>(Registerable<DataTableContextBase>::find(typeid(T)));
}

// Finds the table on screen by age: with FrameCount 12, one last active in frame 11 or 12 counts.
// The first match wins, so tests should have just one table drawn in that span. Unused pool slots
// come back as null and are passed over.
ImGuiTable* drawnTable() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        ImGuiTable* table = g.Tables.TryGetMapData(i);
        if (table && table->LastFrameActive >= g.FrameCount - 1) {
            return table;
        }
    }
    return nullptr;
}

// Fills a project with POIs whose stage, category, visibility and text follow from their index, so
// the tests can work out the expected rows themselves. It also holds the headless UI and the two
// shared table contexts.
class Tables : public TreeFixture {
protected:
    static constexpr int kPOIs = 10000;

    Tables() : pois(contextOf<POIItem>()), nodes(contextOf<GraphNodeItem>()) {
        // Has to come before the loop below, which takes its codes from the loaded records and
        // uses their number as a divisor.
        POICategoryTable::instance().loadForLocale(1);
        // The contexts outlive a single test, so filters and rows left by an earlier one are
        // dropped before new objects are made.
        pois.reset();
        nodes.reset();
        first = addStage(nullptr, "first");
        second = addStage(nullptr, "second");
        layers[0] = addLayer(first, LayerType::Symbol);
        layers[1] = addLayer(second, LayerType::Symbol);
        const auto& records = POICategoryTable::instance().records;
        for (int i = 0; i < kPOIs; ++i) {
            // Even indices go to the first stage's layer and odd ones to the second's, 5,000 each.
            POIItem* poi = addItem<POIItem>(layers[i % 2], "poi");
            // Every 97th has no category (broken); the others cycle through the table's codes.
            poi->category = i % 97 == 0 ? 0 : records[static_cast<size_t>(i) % records.size()].code;
            poi->visibility = i % 4;
            char text[16];
            // The texts count down while the POIs are created: index 0 gets P10000 and index 9999
            // gets P00001. Order by text is thus the reverse of order by creation.
            std::snprintf(text, sizeof text, "P%05d", kPOIs - i);
            poi->displayText.texts[static_cast<size_t>(LocaleConfig::current().primary)] = text;
            all.push_back(poi);
        }
        frame();
    }

    // The callback keeps references to the fixture and the context, so it must not outlive them.
    // It also notes the window on each draw, which tests need to compute item ids.
    std::function<void()> body(DataTableContextBase& context) {
        return HeadlessUI::inWindow("Table", ImVec2(800, 600), [this, &context] {
            window = ImGui::GetCurrentWindow();
            context.render(project);
        });
    }
    // Needs a table drawn in the last frame, because the position comes from its column and outer
    // rectangles. Shift is held just for this click and released afterwards, so it cannot leak
    // into the next input.
    void clickHeader(int column, bool shift, const std::function<void()>& draw) {
        ImGuiTable* table = drawnTable();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(table, nullptr);
        const ImGuiTableColumn& c = table->Columns[column];
        ui.setModifiers(false, shift, false, false);
        ui.click(ImVec2((c.MinX + c.MaxX) * 0.5f + 10.0f, table->OuterRect.Min.y + 5.0f), draw);
        ui.setModifiers(false, false, false, false);
    }
    Selection& selection() { return project->selection(); }
    static Tulm::Studio::GlobalContext* global() { return Tulm::Studio::GlobalContext::Instance(); }

    HeadlessUI ui;
    DataTableContext<POIItem>& pois;
    DataTableContext<GraphNodeItem>& nodes;
    Stage* first = nullptr;
    Stage* second = nullptr;
    Layer* layers[2] = {nullptr, nullptr};
    std::vector<POIItem*> all;
    ImGuiWindow* window = nullptr;
};

} // namespace

TEST_F(Tables, TheViewListsTheClassesByNameAndResetsForAnotherProject) {
    DataTableView view;
    view.setProject(project);
    const auto draw = HeadlessUI::inWindow("Table", ImVec2(800, 600), [&] { view.render(); });
    ui.frames(2, draw);
    ASSERT_EQ(view.entries.size(), 2u);
    EXPECT_EQ(view.entries[0].first, "GraphNodeItem");
    EXPECT_EQ(view.entries[1].first, "POIItem");
    EXPECT_EQ(view.current, 0);

    // Index 1 is the POI table, as the entries are sorted by class name.
    view.current = 1;
    ui.frames(2, draw);
    EXPECT_EQ(pois.rows.size(), size_t{kPOIs});
    // A value other than the default -1, so that the reset by the project change can be seen.
    pois.filter.visibility = 2;
    Project other;
    view.setProject(&other);
    EXPECT_EQ(view.current, -1);
    EXPECT_EQ(pois.filter.visibility, -1);
    EXPECT_TRUE(pois.rows.empty());
    // The other project is declared after the view and so destroyed before it; the view has to let
    // go of it first.
    view.setProject(nullptr);
}

TEST_F(Tables, FiltersNarrowTheRowsAndACategoryTextThatFindsNothingLeavesThemAll) {
    const auto draw = body(pois);
    ui.frames(2, draw);
    ASSERT_EQ(pois.rows.size(), size_t{kPOIs});

    struct Case {
        std::function<void(DataTableFilter<POIItem>&)> set;
        std::function<bool(const POIItem&)> expected;
    };
    // Every case leaves some rows and drops others: 2,500 with visibility 0, 5,000 in the second
    // stage, and 100 for "P001", which matches P00100 to P00199.
    const Case cases[] = {
        {[](auto& f) { f.visibility = 0; }, [](const POIItem& p) { return p.visibility == 0; }},
        {[](auto& f) { f.warningsOnly = true; }, [](const POIItem& p) { return p.category == 0; }},
        {[&](auto& f) { f.stage = second; }, [&](const POIItem& p) { return p.layer()->stage == second; }},
        {[](auto& f) { f.displayText = "P001"; },
         [](const POIItem& p) { return p.displayText.text(LocaleConfig::current().primary).find("P001") == 0; }},
    };
    for (const Case& c : cases) {
        // Without the reset the filters would pile up from case to case.
        pois.filter.reset();
        c.set(pois.filter);
        // The filter is set directly instead of through the table's widgets, so the rows have to
        // be marked for rebuilding by hand.
        pois.dirty = true;
        ui.frame(draw);
        const size_t expected = std::count_if(all.begin(), all.end(), [&](POIItem* p) { return c.expected(*p); });
        // Keeps a case from passing just because both sides are empty.
        EXPECT_GT(expected, 0u);
        EXPECT_EQ(pois.rows.size(), expected);
        for (POIItem* row : pois.rows) {
            EXPECT_TRUE(c.expected(*row));
        }
    }
    pois.filter.reset();
    pois.dirty = true;

    // Typed into the category field: the codes the category search finds.
    ui.frame(draw);
    // The field is found by its ImGui id, which depends on the window and on the translated label,
    // so the test does not fix its position. A negative x means it was not found.
    const ImGuiID field = ItemIdIn(window, TranslatedLabel("Category"));
    const ImVec2 at = FindOnLine(ui, field, 300, 0, 300, draw);
    ASSERT_GE(at.x, 0.0f);
    ui.click(at, draw);
    ui.type("지명", draw);
    std::vector<POICategory*> found;
    // The expected codes come from the same search the field is meant to use, so the test does not
    // depend on particular table contents.
    POICategoryTable::instance().search("지명", found);
    std::set<int32_t> codes;
    for (const POICategory* record : found) {
        codes.insert(record->code);
    }
    ASSERT_FALSE(codes.empty());
    const size_t named = std::count_if(all.begin(), all.end(), [&](POIItem* p) { return codes.count(p->category); });
    EXPECT_EQ(pois.rows.size(), named);
    EXPECT_LT(named, size_t{kPOIs});

    // A search without hits leaves the code set empty, and an empty set means no category filter
    // rather than no rows.
    ui.retype("어디에도없는말", draw);
    EXPECT_TRUE(pois.filter.categoryCodes.empty());
    EXPECT_EQ(pois.rows.size(), size_t{kPOIs});
}

TEST_F(Tables, RemovingALayerRebuildsTheRowsThoughNoPOIChanged) {
    const auto draw = body(pois);
    ui.frames(2, draw);
    ASSERT_EQ(pois.rows.size(), size_t{kPOIs});
    // Half of the POIs hang under this layer, but none of them is touched, and dirty is not set
    // either: the table must notice the change by itself.
    layers[1]->setRemoved(true);
    ui.frame(draw);
    EXPECT_EQ(pois.rows.size(), size_t{kPOIs / 2});
    for (POIItem* row : pois.rows) {
        EXPECT_EQ(row->layer(), layers[0]);
    }
    layers[1]->setRemoved(false);
    ui.frame(draw);
    EXPECT_EQ(pois.rows.size(), size_t{kPOIs});
}

TEST_F(Tables, HeaderClicksSortByCodeAndShiftAddsASecondKey) {
    const auto draw = body(pois);
    ui.frames(2, draw);
    // Until a header is clicked the rows go by id.
    EXPECT_TRUE(std::is_sorted(pois.rows.begin(), pois.rows.end(),
                               [](const POIItem* a, const POIItem* b) { return a->id < b->id; }));
    // The first click on a header sorts upwards, the second one on the same header downwards.
    clickHeader(2, false, draw);
    ASSERT_TRUE(std::is_sorted(pois.rows.begin(), pois.rows.end(),
                               [](const POIItem* a, const POIItem* b) { return a->category < b->category; }));
    // Returns an iterator into the rows, so comparing two results compares positions in the table.
    const auto at = [&](int32_t code) {
        return std::find_if(pois.rows.begin(), pois.rows.end(), [&](POIItem* p) { return p->category == code; });
    };
    EXPECT_LT(at(10201), at(10202));
    clickHeader(2, false, draw);
    EXPECT_TRUE(std::is_sorted(pois.rows.begin(), pois.rows.end(),
                               [](const POIItem* a, const POIItem* b) { return a->category > b->category; }));

    // Graph nodes by name, then, for equal names, by transit type.
    Layer* route = addLayer(first, LayerType::Route);
    const char* names[] = {"b", "a", "c"};
    for (int i = 0; i < 30; ++i) {
        GraphNodeItem* node = addItem<GraphNodeItem>(route, names[i % 3]);
        // Spreads the types so that they are not already in order within a name: the nodes called
        // "b" (i = 0, 3, 6, 9, 12) get 0, 5, 10, 15, 4. The second sort key then has work to do.
        node->transitType = (i * 7) % 16;
    }
    frame();
    const auto graph = body(nodes);
    // Two frames also make any table drawn before them too old for drawnTable, so the header
    // clicks go to the node table.
    ui.frames(2, graph);
    clickHeader(2, false, graph);
    // Shift keeps the name as the first key and adds the transit type behind it; a plain click
    // would replace the name.
    clickHeader(4, true, graph);
    EXPECT_TRUE(std::is_sorted(nodes.rows.begin(), nodes.rows.end(), [](const GraphNodeItem* a, const GraphNodeItem* b) {
        return a->name != b->name ? a->name < b->name : a->transitType < b->transitType;
    }));
}

TEST_F(Tables, ArrowKeysWrapAndShiftToggles) {
    const auto draw = body(pois);
    ui.frames(2, draw);
    ui.tap(Tulm::KeyCode::kDown, draw);
    ASSERT_EQ(selection().list().size(), 1u);
    EXPECT_EQ(selection().first(), pois.rows.back()); // Down with nothing selected: the last row
    // The rows scroll in a child window of their own, so the outer window's scroll position would
    // say nothing.
    ImGuiWindow* scroll = ChildWindow(window, "###table.scroll", ItemIdIn(window, "###table.scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->Scroll.y, 0.0f); // scrolled to it
    ui.tap(Tulm::KeyCode::kDown, draw);
    EXPECT_EQ(selection().first(), pois.rows.front()); // wrapped
    // One more frame lets the scroll back to the top take effect before it is read.
    ui.frame(draw);
    EXPECT_LT(scroll->Scroll.y, 100.0f);
    ui.tap(Tulm::KeyCode::kUp, draw);
    EXPECT_EQ(selection().first(), pois.rows.back());

    ui.setModifiers(false, true, false, false);
    ui.tap(Tulm::KeyCode::kDown, draw); // the first row joins
    ui.setModifiers(false, false, false, false);
    ASSERT_EQ(selection().list().size(), 2u);
    // The list keeps the order of selection: the last row was selected before the first one
    // joined.
    EXPECT_EQ(selection().list()[1], pois.rows.front());
}

TEST_F(Tables, AClickSelectsOnlyTheRowAndShiftClickTogglesIt) {
    const auto draw = body(pois);
    ui.frames(2, draw);
    ImGuiTable* table = drawnTable();
    ASSERT_NE(table, nullptr);
    POIItem* poi = pois.rows[1];
    const int32_t id = poi->id;
    // Repeats ImGui's own id hashing: the POI's id is hashed with the table's id as seed, as
    // PushID does, and the result seeds the hash of the label.
    const ImGuiID row = ImHashStr("##", 0, ImHashData(&id, sizeof id, table->ID));
    const ImVec2 at = FindOnLine(ui, row, table->Columns[2].MinX + 40, table->OuterRect.Min.y,
                                 table->OuterRect.Min.y + 120, draw);
    ASSERT_GE(at.x, 0.0f);
    // Another row is selected beforehand, so the plain click has to replace the selection and not
    // just add to it.
    selection().Add(pois.rows[0]);
    global()->SetObject("focus", nullptr);
    ui.click(at, draw);
    EXPECT_EQ(selection().list(), (std::vector<Identifiable*>{poi}));
    EXPECT_EQ(global()->GetObject("focus"), poi);

    // Shift on the selected row: deselected, and no focus asked.
    global()->SetObject("focus", nullptr);
    // Shift stays down for the next two clicks, the one that deselects and the one that selects
    // again.
    ui.setModifiers(false, true, false, false);
    ui.click(at, draw);
    EXPECT_TRUE(selection().list().empty());
    EXPECT_EQ(global()->GetObject("focus"), nullptr);
    // Shift on a row not selected: added, and focused.
    ui.click(at, draw);
    ui.setModifiers(false, false, false, false);
    EXPECT_EQ(selection().list(), (std::vector<Identifiable*>{poi}));
    EXPECT_EQ(global()->GetObject("focus"), poi);
    // The global context outlives this test's POIs, so the pointer must not stay behind in it.
    global()->SetObject("focus", nullptr);
}

TEST_F(Tables, TheSelectAllBoxShowsTheSummaryAndSelectsOrClears) {
    const auto draw = body(pois);
    // Leaves 2,500 of the POIs as rows, so there are others that can be selected without being
    // shown.
    pois.filter.visibility = 1;
    pois.dirty = true;
    ui.frames(2, draw);
    // The low two bits sum up the selection: 1 for no row, 2 for all rows, 0 for some of them.
    EXPECT_EQ(pois.state.flags & 3, 1); // the box shows U+E88C

    ImGuiTable* table = drawnTable();
    ASSERT_NE(table, nullptr);
    const ImVec2 box(table->Columns[0].MinX + 8.0f, table->OuterRect.Min.y + 5.0f);
    ui.click(box, draw);
    EXPECT_EQ(selection().list().size(), pois.rows.size());
    // The summary is read after another frame, once the table has been drawn with the new
    // selection.
    ui.frame(draw);
    EXPECT_EQ(pois.state.flags & 3, 2); // U+E886

    // One row less: some selected.
    selection().Remove(pois.rows[3]);
    ui.frame(draw);
    EXPECT_EQ(pois.state.flags & 3, 0); // U+E887
    selection().Add(pois.rows[3]);
    // A POI hidden by the filter. With it selected, clearing row by row would leave one entry
    // over, while clearing the whole selection leaves none.
    POIItem* outside = *std::find_if(all.begin(), all.end(), [](POIItem* p) { return p->visibility != 1; });
    selection().Add(outside);
    ui.frame(draw);
    ui.click(box, draw); // every row selected: clears everything, the non-row too
    EXPECT_TRUE(selection().list().empty());
}

TEST_F(Tables, ComprehensiveHidesTheSecondaryColumnsWithoutReordering) {
    const auto draw = body(pois);
    ui.frames(3, draw);
    clickHeader(2, false, draw);
    // A copy, since the table may rebuild its own vector in the frames that follow.
    const std::vector<POIItem*> order = pois.rows;
    ImGuiTable* table = drawnTable();
    ASSERT_NE(table, nullptr);
    for (int column : {0, 1, 2, 3, 6}) {
        EXPECT_TRUE(table->Columns[column].IsEnabled) << column;
    }
    for (int column : {4, 5, 7}) {
        EXPECT_FALSE(table->Columns[column].IsEnabled) << column;
    }
    // Bringing the hidden columns back must not disturb the sort: the rows are compared with the
    // copy pointer by pointer below.
    pois.state.comprehensive = false;
    ui.frames(3, draw);
    for (int column : {4, 5, 7}) {
        EXPECT_TRUE(table->Columns[column].IsEnabled) << column;
    }
    EXPECT_EQ(pois.rows, order);

    // Set explicitly, so the node table's check does not rest on what its state was before.
    nodes.state.comprehensive = true;
    const auto graph = body(nodes);
    ui.frames(3, graph);
    ImGuiTable* nodeTable = drawnTable();
    ASSERT_NE(nodeTable, nullptr);
    EXPECT_TRUE(nodeTable->Columns[5].IsEnabled);
    EXPECT_FALSE(nodeTable->Columns[6].IsEnabled);
    EXPECT_FALSE(nodeTable->Columns[7].IsEnabled);
}

TEST_F(Tables, ACellEditChangesThePOIAtOnceAndLeavesTheHistoryAlone) {
    const auto draw = body(pois);
    ui.frames(2, draw);
    // Taken before the edit, because the history is shared and may already hold commands from
    // elsewhere.
    const int32_t entries = CommandContext::Instance().manager.history().count();
    POIItem* poi = pois.rows.front();
    ImGuiTable* table = drawnTable();
    ASSERT_NE(table, nullptr);
    const ImGuiTableColumn& cell = table->Columns[3];
    const int32_t id = poi->id;
    // Same id scheme as for a row, but with the label of the display text editor. Being tied to
    // the POI's id, it stays the same wherever the row is drawn.
    const ImGuiID editor = ImHashStr("##text.display", 0, ImHashData(&id, sizeof id, table->ID));
    const ImVec2 at = ui.locate(editor, ImVec2(cell.MinX + 5, table->OuterRect.Min.y),
                                ImVec2(cell.MinX + 8, table->OuterRect.Min.y + 80), draw, 3.0f);
    ASSERT_GE(at.x, 0.0f);
    ui.click(at, draw);
    ui.retype("새 이름", draw);
    // Neither Enter nor a click elsewhere follows the typing, so the text must reach the POI while
    // the field is still being edited.
    EXPECT_EQ(poi->displayText.text(LocaleConfig::current().primary), "새 이름");
    // The flag is the trace the edit leaves on the POI; no command is added to the history for it.
    EXPECT_NE(poi->pendingFlags & POIItem::DisplayTextChanged, 0u);
    EXPECT_EQ(CommandContext::Instance().manager.history().count(), entries);
}
