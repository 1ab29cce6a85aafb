/*
 * Drives a dock layout through headless ImGui frames and checks region sizes, tabs, dragging, the
 * settings text and the default slots. Every test but the last builds an Editor, draws frames with
 * it, sends pointer input or settings text where needed, and reads the outcome back through the
 * layout's queries. Input and loaded settings show only once frames have been drawn, so those
 * steps are followed by frame() or frames(n). Expected numbers mostly rest on the 800 by 600
 * display: side columns of 160, a bottom row of 198, bars of 32 at top and bottom and a tool strip
 * of 30.
 */
#include "studio/core/DockLayout.h"

#include "studio/core/GlobalContext.h"

#include "ScratchFolder.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Tulm::Studio::DockLayout;
using Tulm::Studio::GlobalContext;

// After the side come the dock space inside a slot and then the slot. DefaultSlots bears this out:
// the bottom side has one slot holding two dock spaces, so (DOWN, 1, 0) is the second space of
// slot 0. Both ids belong to slot 0 of their side, which matters when a test switches activeSlots.
const uint32_t kLeft = DockLayout::WindowDockId(DockLayout::LEFT, 0, 0);
const uint32_t kDown1 = DockLayout::WindowDockId(DockLayout::DOWN, 1, 0);

// The editor frame with three windows asking for their default places: two share the first left dock space,
// the third goes to the second dock space of the bottom row.
struct Editor {
    // For a docked window, open is true only while its tab is the one shown and its slot is the
    // active one; it holds what begin() returned in the latest frame.
    struct Entry {
        const char* name;
        uint32_t dock;
        bool open = false;
    };

    // The caps lie above what 800 by 600 yields (160 against 360, 198 against 240), so the default
    // Editor shows the plain fractions. The settings handler is installed here so that a test can
    // load layout text before its first frame; ImGui skips sections that have no registered
    // handler.
    explicit Editor(float width = 800.0f, float height = 600.0f) {
        ui.io().DisplaySize = ImVec2(width, height);
        global.leftMaxWidth = 360.0f;
        global.rightMaxWidth = 360.0f;
        global.downMaxHeight = 240.0f;
        global.dockLayout->installSettingsHandler();
    }
    // The regions are rendered before the windows ask for their places. The request is repeated
    // every frame, yet a window moved by a drag stays moved, because a place the layout already
    // knows wins over the request. end() is called even when begin() returned false, as with
    // ImGui's own Begin and End.
    void frame() {
        ui.frame([&] {
            global.Render();
            for (Entry& entry : windows) {
                global.dockLayout->setNextWindowDock(entry.dock, true);
                entry.open = global.dockLayout->begin(entry.name);
                if (entry.open) {
                    ImGui::TextUnformatted(entry.name);
                }
                global.dockLayout->end();
            }
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    DockLayout& dock() { return *global.dockLayout; }
    ImGuiWindow* window(const char* name) { return ImGui::FindWindowByName(name); }

    // Declared before global, so it is built first and destroyed last; the layout is gone before
    // the UI it draws with.
    HeadlessUI ui;
    GlobalContext global;
    std::vector<Entry> windows = {
        {"Hierarchy###window.stage", kLeft}, {"Table###window.table", kLeft}, {"Asset###window.asset", kDown1}};
};

// ImGui makes the id from the text starting at ### alone, so the visible title may change while
// the window keeps its tab, its place and its line in the settings.
uint32_t id(const char* name) {
    return DockLayout::IdOf(name);
}

TEST(DockLayout, RegionsFollowTheFractionsUpToTheirCaps) {
    // A column takes a fifth of the width and the row 33% of the height. 1280 gives 256 and 800
    // gives 160, while 2560 would give 512 and is capped at 360. A height of 600 gives 198, and
    // 1600 would give 528 and is capped at 240.
    struct Case {
        float width, height;
        float left, right, down;
    } cases[] = {
        {2560, 1600, 360, 360, 240},
        {1280, 600, 256, 256, 198},
        {800, 600, 160, 160, 198},
    };
    for (const Case& c : cases) {
        Editor editor(c.width, c.height);
        editor.frame();
        const DockLayout& dock = editor.dock();
        const DockLayout::Rect left = dock.region(DockLayout::LEFT);
        const DockLayout::Rect right = dock.region(DockLayout::RIGHT);
        const DockLayout::Rect down = dock.region(DockLayout::DOWN);
        const DockLayout::Rect centre = dock.region(DockLayout::CENTER);
        EXPECT_FLOAT_EQ(left.width(), c.left) << c.width;
        EXPECT_FLOAT_EQ(right.width(), c.right) << c.width;
        // The fraction of the height is not exact in floats, hence a tolerance here.
        EXPECT_NEAR(down.height(), c.down, 1e-3) << c.height;
        // Columns span menu bar to status bar; the row and the tool-bar strip lie between the columns.
        EXPECT_FLOAT_EQ(left.y0, 32.0f);
        EXPECT_FLOAT_EQ(left.y1, c.height - 32.0f);
        EXPECT_FLOAT_EQ(down.x0, c.left);
        EXPECT_FLOAT_EQ(down.x1, c.width - c.right);
        EXPECT_FLOAT_EQ(centre.x0, c.left);
        EXPECT_FLOAT_EQ(centre.x1, c.width - c.right);
        // The tool strip of 30 is taken from the centre alone: the columns start right under the
        // menu bar at 32, the centre at 62.
        EXPECT_FLOAT_EQ(centre.y0, 32.0f + 30.0f);
        EXPECT_FLOAT_EQ(centre.y1, down.y0);
        EXPECT_NE(editor.global.dockNodeIds[DockLayout::CENTER], 0u);
    }
    // A display too small for the regions squeezes them; nothing turns negative.
    Editor editor(100, 80);
    // The two bars leave 80 - 64 = 16 points of height, less than the tool strip's 30, so plain
    // subtraction would give the centre a negative height.
    editor.frames(2);
    for (int side = DockLayout::ROOT; side < DockLayout::SIDES; ++side) {
        EXPECT_GE(editor.dock().region(side).width(), 0.0f) << side;
        EXPECT_GE(editor.dock().region(side).height(), 0.0f) << side;
    }
}

TEST(DockLayout, TheCentrePassesThePointerThrough) {
    Editor editor;
    editor.frames(2);
    const DockLayout::Rect centre = editor.dock().region(DockLayout::CENTER);
    // The middle of the centre is (400, 216). With no ImGui window hovered there and
    // WantCaptureMouse false, whatever lies beneath the UI can use the pointer.
    editor.ui.mouse(ImVec2((centre.x0 + centre.x1) / 2, (centre.y0 + centre.y1) / 2), false);
    editor.frames(2);
    EXPECT_EQ(GImGui->HoveredWindow, nullptr);
    EXPECT_FALSE(editor.ui.io().WantCaptureMouse);

    editor.ui.mouse(ImVec2(20, 300), false);
    editor.frames(2);
    EXPECT_NE(GImGui->HoveredWindow, nullptr) << "a side region takes the pointer";
    EXPECT_TRUE(editor.ui.io().WantCaptureMouse);
}

TEST(DockLayout, WindowsOfOneDockSpaceShareItAsTabs) {
    Editor editor;
    editor.frames(3);
    DockLayout& dock = editor.dock();
    const uint32_t hierarchy = id("Hierarchy###window.stage");
    const uint32_t table = id("Table###window.table");
    // Tabs are listed in the order the windows are drawn, and the first one starts out selected.
    EXPECT_EQ(dock.tabs(kLeft), (std::vector<uint32_t>{hierarchy, table}));
    EXPECT_EQ(dock.tabs(kDown1), (std::vector<uint32_t>{id("Asset###window.asset")}));
    EXPECT_EQ(dock.selectedWindow(kLeft), hierarchy);
    EXPECT_TRUE(editor.windows[0].open);
    EXPECT_FALSE(editor.windows[1].open) << "only the tab shown is open";
    EXPECT_TRUE(editor.windows[2].open);

    // The shown window fills its dock space below the tabs, inside the left column.
    ImGuiWindow* shown = editor.window("Hierarchy###window.stage");
    ASSERT_NE(shown, nullptr);
    const DockLayout::Rect left = dock.region(DockLayout::LEFT);
    EXPECT_GE(shown->Pos.x, left.x0);
    EXPECT_LE(shown->Pos.x + shown->Size.x, left.x1);
    EXPECT_GT(shown->Pos.y, left.y0 + ImGui::GetFrameHeight() / 2);
    // The asset window takes the right half of the bottom row.
    ImGuiWindow* asset = editor.window("Asset###window.asset");
    const DockLayout::Rect down = dock.region(DockLayout::DOWN);
    // The row runs from 160 to 640, so its right half starts at 400; the small slack here and in
    // the next check allows for rounding of window positions.
    EXPECT_GT(asset->Pos.x, (down.x0 + down.x1) / 2 - 1);
    EXPECT_LE(asset->Pos.x + asset->Size.x, down.x1 + 0.5f);

    // A click on the second tab shows the table window.
    const float tabWidth = ImGui::CalcTextSize("Hierarchy###window.stage", nullptr, true).x +
                           ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetStyle().ItemInnerSpacing.x;
    // The first tab is as wide as its visible title (the text size leaves out what follows ##)
    // plus padding on both sides and the inner spacing. Starting 4 points into the column and
    // going 6 past that width lands just inside the second tab.
    const ImVec2 tab(left.x0 + 4 + tabWidth + 6, left.y0 + 4 + ImGui::GetFrameHeight() / 2);
    // These frames are drawn without setNextWindowDock, so the windows remain where they are
    // already docked while the click is handled.
    editor.ui.click(tab, [&] {
        editor.global.Render();
        for (auto& entry : editor.windows) {
            entry.open = dock.begin(entry.name);
            dock.end();
        }
    });
    editor.frames(2);
    EXPECT_EQ(dock.selectedWindow(kLeft), table);
    EXPECT_FALSE(editor.windows[0].open);
    EXPECT_TRUE(editor.windows[1].open);

    // A window no longer drawn loses its tab; the other one is shown.
    editor.windows.erase(editor.windows.begin() + 1);
    // After the erase windows[1] is the asset window; the table's tab goes because begin() is no
    // longer called for it.
    editor.frames(3);
    EXPECT_EQ(dock.tabs(kLeft), (std::vector<uint32_t>{hierarchy}));
    EXPECT_TRUE(editor.windows[0].open);

    // Selecting the first tab, and a hidden slot closes what it holds.
    dock.selectFirstTab(kLeft);
    // kLeft lies in slot 0 of the left side, so making slot 1 active hides it.
    editor.global.activeSlots[DockLayout::LEFT] = 1;
    editor.frames(2);
    EXPECT_FALSE(editor.windows[0].open);
    EXPECT_EQ(dock.windowDock(hierarchy), kLeft) << "the window stays docked in the hidden slot";
}

// Drags from `from` by `delta` over a few frames.
void drag(Editor& editor, ImVec2 from, ImVec2 delta) {
    editor.ui.mouse(from, false);
    editor.frame();
    editor.ui.mouse(from, true);
    editor.frame();
    for (int i = 1; i <= 4; ++i) {
        editor.ui.mouse(ImVec2(from.x + delta.x * i / 4, from.y + delta.y * i / 4), true);
        editor.frame();
    }
    editor.ui.mouse(ImVec2(from.x + delta.x, from.y + delta.y), false);
    editor.frame();
}

TEST(DockLayout, HandlesResizeTheRegions) {
    Editor editor;
    editor.frames(2);
    DockLayout& dock = editor.dock();
    // The left column ends at 160, so 158 is on its handle; the size changes by the pointer's
    // delta, 160 + 50 = 210, not to the pointer's position.
    drag(editor, ImVec2(158, 300), ImVec2(50, 0));
    EXPECT_FLOAT_EQ(dock.regionSize(0), 210.0f);
    EXPECT_FLOAT_EQ(dock.region(DockLayout::CENTER).x0, 210.0f);
    // The right column starts at 640 and grows as its handle moves left: 160 + 40 = 200. The
    // bottom row below grows upwards in the same way, 198 + 30 = 228.
    drag(editor, ImVec2(642, 300), ImVec2(-40, 0));
    EXPECT_FLOAT_EQ(dock.regionSize(1), 200.0f);
    const float downTop = dock.region(DockLayout::DOWN).y0;
    drag(editor, ImVec2(400, downTop + 2), ImVec2(0, -30));
    EXPECT_NEAR(dock.regionSize(2), 228.0f, 1e-3);
    // The centre keeps a minimum: a column cannot be dragged over it.
    drag(editor, ImVec2(208, 300), ImVec2(700, 0));
    // The right column now starts at 600, so the left one has to stop at 561 or before, although
    // the pointer went on to 908.
    EXPECT_LE(dock.region(DockLayout::LEFT).x1, dock.region(DockLayout::RIGHT).x0 - 39.0f);
    // A drag on the centre moves nothing.
    const float left = dock.regionSize(0);
    drag(editor, ImVec2(400, 200), ImVec2(50, 0));
    EXPECT_FLOAT_EQ(dock.regionSize(0), left);
}

TEST(DockLayout, ATabDraggedOntoAnotherDockSpaceMovesItsWindow) {
    Editor editor;
    editor.frames(2);
    DockLayout& dock = editor.dock();
    const DockLayout::Rect left = dock.region(DockLayout::LEFT);
    const DockLayout::Rect down = dock.region(DockLayout::DOWN);
    // From the first tab of the left column onto the asset window, which lets the pointer through meanwhile.
    const ImVec2 from(left.x0 + 12, left.y0 + 12);
    // With the row from 160 to 640 and its top at 370 this is (480, 450), inside the right half
    // that belongs to kDown1.
    const ImVec2 to((down.x0 + down.x1) * 0.5f + 80, down.y0 + 80);
    drag(editor, from, ImVec2(to.x - from.x, to.y - from.y));
    editor.frames(3);
    const uint32_t hierarchy = id("Hierarchy###window.stage");
    const uint32_t asset = id("Asset###window.asset");
    EXPECT_EQ(dock.windowDock(hierarchy), kDown1);
    EXPECT_EQ(dock.tabs(kLeft), (std::vector<uint32_t>{id("Table###window.table")}));
    // The moved window becomes the selected tab and closes the asset window, which keeps its own
    // tab behind it.
    EXPECT_EQ(dock.tabs(kDown1), (std::vector<uint32_t>{hierarchy, asset}));
    EXPECT_EQ(dock.selectedWindow(kDown1), hierarchy);
    EXPECT_TRUE(editor.windows[0].open);
    EXPECT_TRUE(editor.windows[1].open) << "the tab left behind is shown";
    EXPECT_FALSE(editor.windows[2].open);
    ImGuiWindow* moved = editor.window("Hierarchy###window.stage");
    EXPECT_GE(moved->Pos.x, (down.x0 + down.x1) / 2 - 1);
    EXPECT_LE(moved->Pos.x + moved->Size.x, down.x1 + 0.5f);
    EXPECT_GT(moved->Pos.y, down.y0);
}

TEST(DockLayout, TheLayoutFileKeepsSizesPlacesAndTabs) {
    std::string saved;
    {
        Editor editor;
        editor.frames(2);
        drag(editor, ImVec2(158, 300), ImVec2(50, 0));
        editor.dock().selectWindow(kLeft, id("Table###window.table"));
        editor.frames(2);
        // ImGui returns a pointer into its own buffer, so the text is copied into saved before
        // this Editor goes away.
        saved = ImGui::SaveIniSettingsToMemory();
    }
    EXPECT_NE(saved.find("[VelmoraDock][Layout]"), std::string::npos) << saved;

    Editor editor;
    // The windows now ask for other places, but only where the layout does not know them yet.
    editor.windows[0].dock = kDown1;
    // Both requests name the opposite of the saved places, so the dock checks below fail if a
    // request overrides the loaded layout.
    editor.windows[2].dock = kLeft;
    ImGui::LoadIniSettingsFromMemory(saved.c_str(), saved.size());
    // Written back as it was read before the first frame has taken it.
    EXPECT_NE(std::string(ImGui::SaveIniSettingsToMemory()).find("Size=210.0,160.0,198.0"), std::string::npos);
    editor.frames(3);
    DockLayout& dock = editor.dock();
    EXPECT_FLOAT_EQ(dock.regionSize(0), 210.0f);
    EXPECT_EQ(dock.windowDock(id("Hierarchy###window.stage")), kLeft);
    EXPECT_EQ(dock.windowDock(id("Asset###window.asset")), kDown1);
    EXPECT_EQ(dock.selectedWindow(kLeft), id("Table###window.table"));
    EXPECT_TRUE(editor.windows[1].open);
    EXPECT_FALSE(editor.windows[0].open);
}

TEST(DockLayout, ALayoutFileOfAnotherShapeGivesTheDefaultLayout) {
    // Builds a window line from the id as eight hex digits, to which each case adds a dock id.
    // Dock 0 means the window floats.
    const std::string place = "Window=0x" + [] {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", id("Hierarchy###window.stage"));
        return std::string(text);
    }();
    const std::string good = "[VelmoraDock][Layout]\nVersion=1\nSize=300.0,100.0,100.0\nActive=0,0,0,0,0,0\n";
    // Most refused cases hold a valid size of 300 ahead of the bad part, so falling back to 160
    // shows that one bad line discards the whole layout, not just itself. The nan case matters
    // because nan compares false with every bound, so a check for "below the minimum or above the
    // maximum" would let it pass. The byte string is given its length because it contains a zero
    // byte.
    struct Case {
        const char* what;
        std::string text;
        bool taken;
    } cases[] = {
        {"our own shape", good + place + ",0x00000000\n", true},
        {"a docking tree",
         "[Docking][Data]\nDockSpace ID=0x8B93E3BD Window=0xA787BDB4 Pos=0,32 Size=1280,736 "
         "Split=X\n  DockNode ID=0x00000001 Parent=0x8B93E3BD SizeRef=256,736\n",
         false},
        {"another version", "[VelmoraDock][Layout]\nVersion=2\nSize=300.0,100.0,100.0\nActive=0,0,0,0,0,0\n", false},
        {"an unknown dock space", good + place + ",0xDEADBEEF\n", false},
        {"an unknown line", good + "Split=X\n", false},
        {"a second section", good + "[VelmoraDock][Other]\n", false},
        {"a slot that does not exist", "[VelmoraDock][Layout]\nVersion=1\nSize=300,100,100\nActive=0,5,0,0,0,0\n",
         false},
        {"a size out of range", "[VelmoraDock][Layout]\nVersion=1\nSize=nan,100,100\nActive=0,0,0,0,0,0\n", false},
        {"a cut line", good + "Window=0x\n", false},
        {"bytes of no text", good + std::string("\x01\xff\x00\x7f]]", 6) + "\n", false},
        {"a long line", good + "Size=" + std::string(100000, '9') + "\n", false},
    };
    for (const Case& c : cases) {
        Editor editor;
        // Loaded after the constructor has installed the handler and before the first frame, which
        // takes the layout. The size is passed explicitly so that text after a zero byte is read
        // too.
        ImGui::LoadIniSettingsFromMemory(c.text.c_str(), c.text.size());
        editor.frames(2);
        DockLayout& dock = editor.dock();
        EXPECT_FLOAT_EQ(dock.regionSize(0), c.taken ? 300.0f : 160.0f) << c.what;
        // Taken from the file, the hierarchy floats as it says; otherwise it gets its default place.
        EXPECT_EQ(dock.windowDock(id("Hierarchy###window.stage")), c.taken ? 0u : kLeft) << c.what;
        EXPECT_NE(editor.global.dockNodeIds[DockLayout::CENTER], 0u) << c.what;
    }
}

TEST(DockLayout, ARestartRestoresTheLayoutFromItsFile) {
    ScratchFolder folder;
    // The slash is needed because the test joins this folder and the file names by plain
    // concatenation below.
    const std::string dir = folder.path().string() + "/";
    {
        Editor editor;
        ASSERT_TRUE(editor.global.LoadINI("velmora.ini", dir)) << "a missing file loads nothing";
        editor.frames(2);
        drag(editor, ImVec2(158, 300), ImVec2(50, 0));
        ASSERT_TRUE(editor.global.SaveINI());
    }
    {
        Editor editor;
        ASSERT_TRUE(editor.global.LoadINI("velmora.ini", dir));
        editor.frames(2);
        EXPECT_FLOAT_EQ(editor.dock().regionSize(0), 210.0f);
    }
    // A link planted in its place is not followed: the default layout, and the next save replaces the link.
    std::filesystem::rename(dir + "velmora.ini", dir + "elsewhere.ini");
    std::filesystem::create_symlink(dir + "elsewhere.ini", dir + "velmora.ini");
    Editor editor;
    // A link is treated like a missing file: loading still reports success and the defaults stay.
    ASSERT_TRUE(editor.global.LoadINI("velmora.ini", dir));
    editor.frames(2);
    EXPECT_FLOAT_EQ(editor.dock().regionSize(0), 160.0f);
    ASSERT_TRUE(editor.global.SaveINI());
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "velmora.ini"));
}

TEST(DockLayout, TheCentreInFramebufferPixels) {
    Editor editor(1000, 600);
    editor.ui.io().DisplayFramebufferScale = ImVec2(2, 2);
    editor.frame();
    // Filled as x, y, width, height in pixels, with y measured from the bottom edge: 600 - 370 =
    // 230 points, doubled to 460 by the framebuffer scale.
    float area[4];
    editor.dock().screenArea(area);
    // Centre from (200, 62) to (800, 370): 600 by 308 points, 230 points above the bottom.
    EXPECT_EQ(std::vector<float>(area, area + 4), (std::vector<float>{400, 460, 1200, 616}));
}

TEST(DockLayout, FirstTabs) {
    Editor editor;
    editor.frames(2);
    editor.dock().selectWindow(kLeft, id("Table###window.table"));
    editor.frames(2);
    ASSERT_EQ(editor.dock().selectedWindow(kLeft), id("Table###window.table"));
    editor.dock().selectFirstTabs();
    editor.frames(2);
    EXPECT_EQ(editor.dock().selectedWindow(kLeft), id("Hierarchy###window.stage"));
    EXPECT_EQ(editor.dock().selectedWindow(kDown1), id("Asset###window.asset"));
    EXPECT_EQ(editor.dock().selectedWindow(DockLayout::WindowDockId(DockLayout::RIGHT, 0, 0)), 0u) << "no tabs";
}

TEST(GlobalContext, RenderDrawsTheBarsAroundTheDockLayout) {
    Editor editor;
    std::vector<std::string> drawn;
    // Each callback notes the window it is called in and that window's top edge, so the one list
    // proves order, parent and position together.
    const auto where = [&drawn](const char* what) {
        return [&drawn, what] {
            const ImGuiWindow* window = ImGui::GetCurrentWindow();
            drawn.push_back(std::string(what) + " in " + window->Name + " at " +
                            std::to_string(static_cast<int>(window->Pos.y)));
        };
    };
    editor.global.menuBarContent = where("menu");
    editor.global.toolBarContent = where("tools");
    editor.global.statusBarContent = where("status");
    // Exactly one frame, since a second would append the three entries again. The status bar sits
    // at 600 - 32 = 568, and both bars are drawn before the tool strip.
    editor.frame();
    EXPECT_EQ(drawn, (std::vector<std::string>{"menu in ##window.bar.menu at 0", "status in ##window.bar.status at 568",
                                               "tools in ##window.layout.up at 32"}));
    EXPECT_FALSE(editor.global.dockLayoutBuilt) << "set only during the frame that builds the default layout";
    EXPECT_FALSE(editor.global.dockFlagsPending);
}

TEST(DockLayout, DefaultSlots) {
    GlobalContext global;
    global.InitializeDockLayout();
    // A second call must not add the slots again; the counts below would double.
    global.InitializeDockLayout();
    ASSERT_EQ(global.dockSlots[DockLayout::LEFT].size(), 2u);
    ASSERT_EQ(global.dockSlots[DockLayout::RIGHT].size(), 1u);
    ASSERT_EQ(global.dockSlots[DockLayout::DOWN].size(), 1u);
    EXPECT_EQ(global.dockSlots[DockLayout::DOWN][0].windows.size(), 2u);
    EXPECT_TRUE(global.dockSlots[DockLayout::UP].empty());
    const GlobalContext::DockSlot& second = global.dockSlots[DockLayout::LEFT][1];
    EXPECT_EQ(second.index, 1);
    // A slot's text ends in its own number, while a dock space's text has its index in the slot
    // before the @ and the slot after it: left$0@1 is the first space of slot 1.
    EXPECT_EQ(static_cast<uint32_t>(second.id), DockLayout::IdOf("dock.window.left$1"));
    EXPECT_EQ(static_cast<uint32_t>(second.windows[0]), DockLayout::IdOf("dock.window.left$0@1"));
    EXPECT_EQ(global.dockNodeIds[DockLayout::ROOT], DockLayout::IdOf("dock.layout.root"));
    // The ids are those the UI library gives the texts as window names.
    EXPECT_EQ(DockLayout::IdOf("Hierarchy###window.stage"), DockLayout::IdOf("Other title###window.stage"));
}

} // namespace
