/*
 * Checks the studio's shared context from three sides: its named tables of flags, integers and
 * object pointers, the edits it makes to the preference record, and the push of that record into
 * live grids and a locale listener. An edit raises a mark on the record or on a screen entry, and
 * ApplyPreference() later consumes the marks, so the tests clear marks first and then look for new
 * ones. Typed objects such as grids are found through a name pattern registered for their type,
 * which has to happen before they are stored.
 */
#include "studio/core/GlobalContext.h"

#include "studio/core/Preference.h"

#include "ScratchFolder.h"
#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Draw/Grid.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>

using Tulm::Studio::GlobalContext;
using Tulm::Studio::Preference;

namespace {

// Installs a new record with its marks cleared. A new Preference starts out marked, as the
// ApplyPreference() tests rely on, so without this a test could not tell a mark made by the call
// it checks.
GlobalContext& withPreference(GlobalContext& global) {
    global.preference = std::make_unique<Preference>();
    global.preference->changed = false;
    for (auto& screen : global.preference->screens) {
        screen.changed = false;
    }
    return global;
}

} // namespace

// The first read of a name stores the default it was given, and later defaults for that name are
// ignored: the second read passes false and still gets true.
TEST(GlobalContext, TablesInsertTheFirstDefaultOnARead) {
    GlobalContext global;
    EXPECT_TRUE(global.GetFlag("grid.toggle", true));
    EXPECT_TRUE(global.GetFlag("grid.toggle", false));
    EXPECT_EQ(global.GetInt("screen.layout.mode.last", -1), -1);
    EXPECT_EQ(global.GetInt("screen.layout.mode.last", 7), -1);
    global.SetFlag("layer.lock");
    EXPECT_TRUE(global.GetFlag("layer.lock", false));
    // Clearing stores false instead of removing the entry; a removed one would take the next
    // read's default, true.
    global.ClearFlag("layer.lock");
    EXPECT_FALSE(global.GetFlag("layer.lock", true));
    global.SetLayoutMode(3);
    EXPECT_EQ(global.GetInt("screen.layout.mode", -1), 3);

    int object = 0;
    EXPECT_EQ(global.GetObject("focus"), nullptr);
    EXPECT_EQ(global.namedObjects.count("focus"), 0u); // object reads never insert
    global.SetObject("focus", &object);
    EXPECT_EQ(global.GetObject("focus"), &object);
}

// The typed setters and getters build a name from the pattern of the type and the screen index:
// "grid.0$%d" with 2 gives "grid.0$2", an ordinary entry of the object table. With no pattern for
// a type, its setter returns false and its getter null.
TEST(GlobalContext, PerScreenObjectsGoByTheTypesPattern) {
    GlobalContext global;
    auto* grid = reinterpret_cast<Tulm::Grid*>(0x1000); // stored and handed back, never touched
    EXPECT_EQ(global.GetGrid(2), nullptr);
    EXPECT_FALSE(global.SetGrid(grid, 2));
    global.RegisterNamePattern<Tulm::Grid>("grid.0$%d");
    ASSERT_TRUE(global.SetGrid(grid, 2));
    EXPECT_EQ(global.GetGrid(2), grid);
    EXPECT_EQ(global.GetObject("grid.0$2"), grid);
    EXPECT_EQ(global.GetSkybox(2), nullptr);
    // A new pattern leaves the old names behind, where the typed getter no longer looks.
    global.RegisterNamePattern<Tulm::Grid>("grid.%d");
    EXPECT_EQ(global.GetGrid(2), nullptr);
    EXPECT_EQ(global.GetObject("grid.0$2"), grid);
    // Names are cut to 31 characters, and a pattern's stray conversions print as text.
    global.RegisterNamePattern<Tulm::Grid>(std::string(40, 'g') + "%s%d");
    // The 40 letters fill all 31 places, so neither the %s nor the index reaches the name.
    ASSERT_TRUE(global.SetGrid(grid, 1));
    EXPECT_EQ(global.GetObject(std::string(31, 'g')), grid);
}

TEST(GlobalContext, PreferenceSettersClampAndMarkOnlyChanges) {
    struct Case {
        const char* name;
        std::function<void(GlobalContext&)> act;
        std::function<void(const Preference&)> check;
        bool marked;
    };
    // The font size starts at 10 and stays within 4 to 16, so adding 20 gives 30 and is cut to 16.
    // Alphas stay within 0 to 1. A mark follows a changed value, not a call: setting 10 again
    // raises none.
    const Case cases[] = {
        {"font size 2 gives 4", [](GlobalContext& g) { g.SetLabelFontSize(2); },
         [](const Preference& p) { EXPECT_EQ(p.planLabelFontSize, 4.0f); }, true},
        {"10 + 20 gives 16", [](GlobalContext& g) { g.AddLabelFontSize(20); },
         [](const Preference& p) { EXPECT_EQ(p.planLabelFontSize, 16.0f); }, true},
        {"the same size marks nothing", [](GlobalContext& g) { g.SetLabelFontSize(10); },
         [](const Preference& p) { EXPECT_EQ(p.planLabelFontSize, 10.0f); }, false},
        {"stage alpha clamps", [](GlobalContext& g) { g.AddStageOffAlpha(0.75f); },
         [](const Preference& p) { EXPECT_EQ(p.planStageOffAlpha, 1.0f); }, true},
        {"fill alpha clamps", [](GlobalContext& g) { g.SetShapeFillAlpha(-1); },
         [](const Preference& p) { EXPECT_EQ(p.planShapeFillAlpha, 0.0f); }, true},
        {"msaa stored as given", [](GlobalContext& g) { g.SetMsaaSamples(4); },
         [](const Preference& p) { EXPECT_EQ(p.msaaSamples, 4); }, true},
        {"fxaa off again marks nothing", [](GlobalContext& g) { g.SetFxaa(false); }, [](const Preference&) {}, false},
        {"group 5 toggles the route layers", [](GlobalContext& g) { g.ToggleLayerGroup(5); },
         [](const Preference& p) { EXPECT_FALSE(p.isLayerVisible(5)); }, true},
        {"groups 0 and 8 do nothing",
         [](GlobalContext& g) {
             g.ToggleLayerGroup(0);
             g.ToggleLayerGroup(8);
         },
         [](const Preference& p) {
             for (int t = 1; t <= 7; ++t) {
                 EXPECT_TRUE(p.isLayerVisible(t));
             }
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each row keeps one row's values and mark out of the next.
        GlobalContext global;
        withPreference(global);
        c.act(global);
        c.check(*global.preference);
        EXPECT_EQ(global.preference->changed, c.marked);
    }
    GlobalContext bare;
    bare.SetLabelFontSize(12); // without a record nothing happens
    bare.ToggleLayerGroup(1);
}

// The toggle flips the one stored flag and gives its new value to every screen entry, marking
// those whose value differs. Entries are not flipped one by one, so screen 2, already visible,
// gets no mark.
TEST(GlobalContext, ToggleGridTwice) {
    GlobalContext global;
    withPreference(global);
    EXPECT_TRUE(global.GetFlag("grid.toggle", true));
    global.ToggleGrid();
    EXPECT_FALSE(global.GetFlag("grid.toggle", true));
    for (const auto& screen : global.preference->screens) {
        EXPECT_FALSE(screen.gridVisible);
        EXPECT_TRUE(screen.changed);
    }
    for (auto& screen : global.preference->screens) {
        screen.changed = false;
    }
    global.preference->screens[2].gridVisible = true; // already shown: no mark for it
    global.ToggleGrid();
    EXPECT_TRUE(global.GetFlag("grid.toggle", false));
    EXPECT_FALSE(global.preference->screens[2].changed);
    EXPECT_TRUE(global.preference->screens[0].changed);
    EXPECT_TRUE(global.preference->screens[3].gridVisible);
}

// Group n is entry n - 1 of layerVisible and bit n of the mask. Bit 0 stays clear, so seven
// visible groups give 2 + 4 + ... + 128 = 254, and entry 4 alone is group 5, bit 5, 32.
TEST(GlobalContext, LayerMasks) {
    Preference p;
    EXPECT_EQ(GlobalContext::LayerMask(p), 254);
    p.layerVisible.fill(false);
    p.layerVisible[4] = true;
    EXPECT_EQ(GlobalContext::LayerMask(p), 32);
    EXPECT_EQ(GlobalContext::LayerGroupVisible(&p, 5), &p.layerVisible[4]);
    EXPECT_EQ(GlobalContext::LayerGroupVisible(&p, 8), nullptr);
}

TEST(GlobalContext, ApplyPreferenceClearsTheMarksAndTellsTheLocale) {
    GlobalContext global;
    global.preference = std::make_unique<Preference>();
    // 99 stands for "not called": the first apply replaces it with the new record's locale, -1,
    // and the second, finding no mark, leaves it.
    int32_t told = 99;
    global.preference->onLocaleChanged = [&](int32_t locale) { told = locale; };
    global.ApplyPreference(); // no screens, grids or skyboxes yet: skipped
    EXPECT_EQ(told, -1);
    EXPECT_FALSE(global.preference->changed);
    for (const auto& screen : global.preference->screens) {
        EXPECT_FALSE(screen.changed);
    }
    told = 99;
    global.ApplyPreference();
    EXPECT_EQ(told, 99);
}

namespace {

class GlobalContextTree : public DocumentTree::TreeFixture {};

} // namespace

TEST_F(GlobalContextTree, FocusSelectionFallsBackToTheLayerThenTheStage) {
    GlobalContext global;
    global.FocusSelection(); // no project
    EXPECT_EQ(global.GetObject("focus"), nullptr);
    global.SetProject(project);
    global.FocusSelection(); // neither stage nor layer
    EXPECT_EQ(global.GetObject("focus"), nullptr);

    auto* stage = addStage(nullptr, "S");
    auto* layer = addLayer(stage, DocumentTree::LayerType::General, "L");
    frame();
    project->selection().setCurrentStage(stage);
    project->selection().setCurrentLayer(nullptr);
    global.FocusSelection();
    EXPECT_EQ(global.GetObject("focus"), stage);
    // With both set, the layer wins over its stage.
    project->selection().setCurrentLayer(layer);
    global.FocusSelection();
    EXPECT_EQ(global.GetObject("focus"), layer);
}

// Sixteen lists are handed out in turn. The first one comes back on the 17th call and is emptied
// only then, so a list keeps its contents through the next 15 calls and must not be held longer.
TEST_F(GlobalContextTree, ScratchListsComeRoundAfterSixteen) {
    GlobalContext global;
    EXPECT_EQ(global.NextScratchList(), nullptr);
    global.SetProject(project);
    auto* first = global.NextScratchList();
    first->push_back(nullptr);
    std::vector<Tulm::Studio::IntegrationUI::Identifiable*>* list = nullptr;
    for (int i = 0; i < 15; ++i) {
        list = global.NextScratchList();
        EXPECT_NE(list, first);
    }
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(global.NextScratchList(), first);
    EXPECT_TRUE(first->empty());
}

TEST_F(GlobalContextTree, GizmoModeIsRefusedDuringADrag) {
    GlobalContext global;
    global.RegisterNamePattern<Tulm::Gizmo>("gizmo.0$%d");
    std::vector<std::unique_ptr<Tulm::Gizmo>> gizmos;
    for (int i = 0; i < 4; ++i) {
        gizmos.push_back(std::make_unique<Tulm::Gizmo>(project->context));
        gizmos.back()->setMode(Tulm::Gizmo::TRANSLATE);
        gizmos.back()->gizmoFlags = 0;
        ASSERT_TRUE(global.SetGizmo(gizmos.back().get(), i));
    }
    // The busy gizmo is the last one, so the refusal has to be decided before any mode is set; a
    // check made gizmo by gizmo would already have changed the first three.
    gizmos[3]->gizmoFlags |= 0x10000000u; // a handle in use
    global.SetGizmoMode(Tulm::Gizmo::ROTATE);
    for (const auto& g : gizmos) {
        EXPECT_EQ(g->getMode(), Tulm::Gizmo::TRANSLATE);
    }
    gizmos[3]->gizmoFlags = 0;
    gizmos[1]->setMode(Tulm::Gizmo::ROTATE);
    gizmos[1]->gizmoFlags = 0;
    global.SetGizmoMode(Tulm::Gizmo::ROTATE);
    for (const auto& g : gizmos) {
        EXPECT_EQ(g->getMode(), Tulm::Gizmo::ROTATE);
    }
    EXPECT_EQ(gizmos[1]->gizmoFlags, 0u); // already in the mode: not marked
    EXPECT_NE(gizmos[0]->gizmoFlags, 0u);
}

TEST(GlobalContext, LayoutFileGoesThroughTheUILibraryAndIsPrivate) {
    ScratchFolder folder;
    GlobalContext global;
    EXPECT_FALSE(global.SaveINI());
    EXPECT_FALSE(global.LoadINI("velmora-1.6.4.ini", ""));
    EXPECT_FALSE(global.LoadINI("velmora-1.6.4.ini", "/nonexistent-velmora/"));
    ImGuiContext* ui = ImGui::CreateContext();
    // Turns off ImGui's own loading and saving, so the file on disk is the work of SaveINI()
    // alone.
    ImGui::GetIO().IniFilename = nullptr;
    const std::string folderText = folder.path().string() + "/";
    ASSERT_TRUE(global.LoadINI("velmora-1.6.4.ini", folderText)); // a missing file loads nothing
    EXPECT_EQ(global.iniPath, folderText + "velmora-1.6.4.ini");
    // NewFrame() requires a display size and a built font atlas; no backend is there to supply
    // them.
    ImGui::GetIO().DisplaySize = ImVec2(640, 480);
    ImGui::GetIO().Fonts->Build();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(12, 34));
    ImGui::Begin("Messages");
    ImGui::End();
    ImGui::EndFrame();
    // Has to come before DestroyContext(), since the window positions to write live in the ImGui
    // context.
    EXPECT_TRUE(global.SaveINI());
    ImGui::DestroyContext(ui);
    struct stat st {};
    ASSERT_EQ(::stat(global.iniPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(global.iniPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Window][Messages]\nPos=12,34"), std::string::npos) << text;
}

TEST_F(GlobalContextTree, ApplyPreferencePushesTheMarkedViewsIntoTheirGrids) {
    GlobalContext global;
    global.preference = std::make_unique<Preference>();
    global.RegisterNamePattern<Tulm::Grid>("grid.0$%d");
    auto grid = std::make_unique<Tulm::Grid>(project->context);
    ASSERT_TRUE(global.SetGrid(grid.get(), 1));
    global.preference->screens[1].gridVisible = false;
    grid->dirtyFlags = 0;
    // Bits 16 to 23 are cleared except bit 17, which is 16 plus screen 1: 0xFF02FFFF. Hiding the
    // grid must go through isActive() and leave this mask alone.
    const uint32_t ownView = grid->visibilityMask = ~0xFF0000u | 1u << 17;
    global.ApplyPreference();
    EXPECT_EQ(grid->lineColor, filament::math::float4(0.375f));
    EXPECT_NE(grid->dirtyFlags, 0u);
    EXPECT_FALSE(grid->isActive());
    EXPECT_EQ(grid->visibilityMask, ownView) << "shown in its own view only, whatever the flag";
    EXPECT_FALSE(global.preference->screens[1].changed);

    // An unmarked entry is left alone until it is marked again.
    global.preference->screens[1].gridVisible = true;
    global.ApplyPreference();
    EXPECT_FALSE(grid->isActive());
    // The record's own mark went down with the first apply, so a screen's mark is enough by
    // itself.
    global.preference->screens[1].changed = true;
    global.ApplyPreference();
    EXPECT_TRUE(grid->isActive());
    EXPECT_EQ(grid->visibilityMask, ownView);
}
