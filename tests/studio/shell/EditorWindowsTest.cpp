/*
 * Checks the editor's window shell and the interface pieces around it by drawing real ImGui frames
 * without a display. The fixture registers the editor windows through the WindowMigrator and draws
 * them in one frame function. Its tests change state, draw a frame, then read the views, menus or
 * draw lists back. Much of that state sits in process-wide instances (texts, confirm boxes, file
 * browser, shortcuts), so what one test leaves there reaches the next unless it is reset. The
 * tests at the end need no project and set up their own folder or interface.
 */
#include "studio/widgets/ButtonBar.h"
#include "studio/editing/CameraAction.h"
#include "studio/widgets/ConfirmBoxDelegatorTranslation.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/shell/EditorWindows.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/MainMenuActions.h"
#include "studio/core/Preference.h"
#include "studio/core/ShortcutManager.h"
#include "studio/core/TypeTables.h"
#include "studio/shell/WindowMigrator.h"

#include "MenuDriver.h"
#include "ScratchFolder.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

using Tulm::Studio::ButtonBar;
using Tulm::Studio::ConfirmBoxManager;
using Tulm::Studio::Preference;
using Tulm::Studio::ShortcutManager;
using Tulm::Studio::ShortcutTuple;
using Tulm::Studio::TextTable;
namespace IntegrationUI = Tulm::Studio::IntegrationUI;

TEST(TypeTables, TheFirstRegistrationStaysAndUnknownIdsGiveNothing) {
    IntegrationUI::RegisterAssetTypes();
    // Id 3 is already taken by RegisterAssetTypes, so this call must change neither its name nor
    // its icon: "Model" stays and "Mesh" is dropped.
    IntegrationUI::RegisterAssetType(3, "Mesh", "\uE000");
    EXPECT_STREQ(IntegrationUI::GetAssetTypeName(3), "Model");
    EXPECT_STREQ(IntegrationUI::GetAssetTypeIcon(3), Tulm::Icons::Model);
    IntegrationUI::RegisterLayerTypes();
    IntegrationUI::RegisterItemTypes();
    EXPECT_STREQ(IntegrationUI::GetLayerTypeIcon(7), Tulm::Icons::Annotation);
    EXPECT_STREQ(IntegrationUI::GetItemTypeName(13), "Invalid");
    // An unknown id gives an empty string and not null, as EXPECT_STREQ tells the two apart. Id 13
    // above differs: it is registered, and "Invalid" is its name.
    EXPECT_STREQ(IntegrationUI::GetLayerTypeIcon(42), "");
    EXPECT_STREQ(IntegrationUI::GetItemTypeName(-1), "");
}

class EditorWindows : public StudioProjectFixture {
protected:
    void SetUp() override {
        StudioProjectFixture::SetUp();
        // The migrator outlives each test, so it is emptied before InitializeComponents fills it.
        // Windows left from an earlier test would upset the count of seven.
        IntegrationUI::WindowMigrator::instance().reset();
        global->uiScreen = reinterpret_cast<Tulm::UI::ScreenUI*>(this); // only compared, never used
        IntegrationUI::InitializeComponents();
    }
    void TearDown() override {
        // The locale belongs to the shared text table. A test that ends in locale 1 would
        // otherwise hand its translated titles to the next one.
        TextTable::instance().setCurrentLocale(0);
        IntegrationUI::WindowMigrator::instance().reset();
        ConfirmBoxManager::instance().clear();
        // The pointer holds this fixture's address and not a real screen, so it must be gone
        // before the fixture is torn down.
        global->uiScreen = nullptr;
        StudioProjectFixture::TearDown();
    }
    // Draws one editor frame: the global render first, then the windows, then the overlays.
    // Changes to the project reach the views in here, so a test must call it before reading them.
    void frame() {
        ui.frame([this] {
            global->Render();
            IntegrationUI::RenderEditorWindows();
            IntegrationUI::RenderFrameOverlays();
        });
    }

    HeadlessUI ui;
};

TEST_F(EditorWindows, TheSevenIdsStayInEveryLocaleWhileTheTitlesFollowIt) {
    const char* ids[] = {"window.stage",   "window.table", "window.editable",     "window.history",
                         "window.message", "window.asset", "window.viewer.street"};
    auto& migrator = IntegrationUI::WindowMigrator::instance();
    ASSERT_EQ(migrator.windows().size(), 7u);
    TextTable& texts = TextTable::instance();
    (*texts.dictionary(1))["Hierarchy"] = "\uACC4\uCE35";
    for (int locale : {0, 1}) {
        SCOPED_TRACE(TextTable::kLocales[size_t(locale)]);
        texts.setCurrentLocale(locale);
        for (size_t i = 0; i < 7; ++i) {
            const std::string label = IntegrationUI::EditorWindowLabel(ids[i]);
            // ImGui restarts its hash at "###", so only the part from there on makes the id. The
            // title before it may change with the locale while the window keeps its identity, and
            // with it its docking and saved layout.
            EXPECT_EQ(ImHashStr(label.c_str(), 0, 0), migrator.windows()[i]->id) << label;
            EXPECT_EQ(migrator.find(ids[i]), migrator.windows()[i].get());
        }
    }
    // The loop ended in locale 1, so the label now carries the translation entered above.
    EXPECT_NE(IntegrationUI::EditorWindowLabel("window.stage").find("\uACC4\uCE35"), std::string::npos);
    EXPECT_EQ(IntegrationUI::EditorWindowLabel("window.viewer.street"),
              std::string(Tulm::Icons::StreetView) + "   Street Viewer###window.viewer.street");
}

TEST_F(EditorWindows, ANewProjectReachesTheViewsAtTheirNextDraw) {
    auto& hierarchy = IntegrationUI::HierarchyViewState();
    auto& asset = IntegrationUI::AssetViewState();
    // One frame with no new project lets the views settle, so that the reset counted below comes
    // from the project alone.
    frame();
    IntegrationUI::Project* first = makeProject();
    ASSERT_NE(first, nullptr);
    first->filePath = (folder.path() / "maps" / "first.vproj").string();
    EXPECT_NE(hierarchy.project, first) << "not before the draw";
    // Taken before the draw that picks up the project. Two frames follow, and the count may rise
    // by one only.
    const int resets = hierarchy.resets;
    frame();
    EXPECT_EQ(hierarchy.project, first);
    EXPECT_EQ(IntegrationUI::TableViewState().project, first);
    EXPECT_EQ(asset.project, first);
    // The asset view opens the folder that holds the project file: for maps/first.vproj that is
    // maps.
    EXPECT_EQ(asset.folder, (folder.path() / "maps").string());
    EXPECT_TRUE(asset.refresh);
    frame();
    EXPECT_EQ(hierarchy.resets, resets + 1) << "the same project does not reset the views";
}

TEST_F(EditorWindows, AFileDialogAskedForOrOpenDimsTheWholeDisplay) {
    const auto dimmed = [] {
        // The foreground list is drawn over every window. Its vertices are rebuilt each frame, so
        // this has to be asked inside the frame that drew the cover.
        const ImDrawList* cover = ImGui::GetForegroundDrawList();
        for (const ImDrawVert& v : cover->VtxBuffer) {
            // The colour is black with alpha 0xC0, which is 192 of 255 or about 75 percent opaque.
            if (v.col == 0xC0000000u) {
                return true;
            }
        }
        return false;
    };
    // A panel that stays on screen until `answered`.
    struct Panel : NFD::FileBrowser::Backend {
        bool* answered = nullptr;
        NFD::FileBrowser::Result show(uint32_t, const NFD::FileBrowser::Options&, std::vector<std::string>&) override {
            return NFD::FileBrowser::CANCELLED;
        }
        // Returning false means the dialog is still open, and the browser asks again on the next
        // run. The result counts only once this returns true.
        bool answer(NFD::FileBrowser::Result& result, std::vector<std::string>&) override {
            result = NFD::FileBrowser::CANCELLED;
            return *answered;
        }
    };
    bool answered = false;
    auto panel = std::make_unique<Panel>();
    // The browser takes the panel over below, so the test steers it through this pointer to its
    // own local.
    panel->answered = &answered;
    auto& browser = NFD::FileBrowser::instance();
    browser.setBackend(std::move(panel));
    const auto cover = [&](bool expected, const char* when) {
        ui.frame([&] {
            IntegrationUI::RenderFrameOverlays();
            IntegrationUI::RenderFileDialogCover();
            EXPECT_EQ(dimmed(), expected) << when;
        });
    };
    cover(false, "no dialog");
    // Dimmed from the frame that asks for the dialog (the cover comes last) until the dialog has its answer.
    ui.frame([&] {
        IntegrationUI::RenderFrameOverlays();
        // The request only queues the dialog. The cover drawn after it in the same frame must
        // already dim, although no panel is open yet.
        browser.request(NFD::FileBrowser::OPEN, {}, [](auto, const auto&) {});
        IntegrationUI::RenderFileDialogCover();
        EXPECT_TRUE(dimmed()) << "asked for";
    });
    // Runs between frames, as in the calls further down: the first call opens the requested
    // dialog, and later ones poll the panel for its answer.
    IntegrationUI::RunPendingFileDialog();
    EXPECT_TRUE(browser.isShowing());
    cover(true, "open");
    IntegrationUI::RunPendingFileDialog();
    cover(true, "still open");
    answered = true;
    IntegrationUI::RunPendingFileDialog();
    EXPECT_FALSE(browser.isShowing());
    cover(false, "answered");
    // The browser outlives this test while the panel points at a local of it, so the panel is
    // taken out before returning.
    browser.setBackend(nullptr);
}

TEST_F(EditorWindows, HideGridTurnsIntoShowGridAndSkyColoursAreKept) {
    MenuDriver menus(ui, [this] { global->Render(); });
    ui.frame(menus.body);
    // Cleared so that a flag set afterwards can only come from the menu choice.
    for (auto& screen : global->preference->screens) {
        screen.changed = false;
    }
    auto& top = global->preference->screens[1];
    const MenuDriver::Step view{"###menu.view", {"menu.view"}};
    // The steps name entries by their "###" ids, which do not depend on the visible text. The same
    // path therefore works twice, though the entry changes from hiding to showing the grid after
    // the first choice.
    const std::vector<MenuDriver::Step> grid = {view, {"###screen"}, {"###screen1"}, {"###grid.visible", {"Top"}}};
    ASSERT_TRUE(top.gridVisible);
    ASSERT_TRUE(menus.choose(grid));
    EXPECT_FALSE(top.gridVisible);
    EXPECT_TRUE(top.changed);
    EXPECT_FALSE(global->preference->screens[0].changed) << "only the chosen view";
    ASSERT_TRUE(menus.choose(grid));
    EXPECT_TRUE(top.gridVisible);

    // A colour the swatch set is in the preference file after close.
    ASSERT_TRUE(global->LoadPreference("menus.json", folder.path().string()));
    // The preference is fetched through global again after each load, rather than through the
    // reference taken before it.
    global->preference->screens[1].skyboxColor = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_TRUE(global->SavePreference());
    ASSERT_TRUE(global->LoadPreference("menus.json", folder.path().string()));
    const auto& kept = global->preference->screens[1].skyboxColor;
    EXPECT_FLOAT_EQ(kept[0], 0.25f);
    EXPECT_FLOAT_EQ(kept[2], 0.75f);
}

TEST_F(EditorWindows, JumpToKeepsItsPositionAndCancelChangesNothing) {
    auto& boxes = ConfirmBoxManager::instance();
    IntegrationUI::CameraAction::OpenJumpToBox("Jump To..", Tulm::Icons::JumpTo);
    // The box is looked up by the id of this very type, which is what makes the static_cast valid.
    auto* box = static_cast<IntegrationUI::ConfirmBoxDelegatorTranslation*>(
        boxes.find(ConfirmBoxManager::idOf<IntegrationUI::ConfirmBoxDelegatorTranslation>()));
    ASSERT_NE(box, nullptr);
    box->translation[0] = 10;
    box->translation[2] = -5;
    box->onClose(Tulm::Studio::ConfirmBoxCancelled); // no main screen: nothing to move, nothing breaks
    // Cleared by hand, as no frame runs here to take the request. Otherwise the check below could
    // not tell that the second opening set it again.
    box->flags &= ~uint32_t(Tulm::Studio::OpenRequest);
    IntegrationUI::CameraAction::OpenJumpToBox("Jump To..", Tulm::Icons::JumpTo);
    EXPECT_EQ(boxes.size(), 1u);
    // The second opening reuses the box that is there instead of making another, which is why 10
    // and -5 survive both the cancel and the reopening.
    EXPECT_EQ(boxes.find(ConfirmBoxManager::idOf<IntegrationUI::ConfirmBoxDelegatorTranslation>()), box);
    EXPECT_TRUE(box->flags & Tulm::Studio::OpenRequest);
    EXPECT_DOUBLE_EQ(box->translation[0], 10.0);
    EXPECT_DOUBLE_EQ(box->translation[1], 0.0);
    EXPECT_DOUBLE_EQ(box->translation[2], -5.0);
}

TEST(HelpLinks, TheAddressReachesTheOpenerAsOneArgument) {
    ScratchFolder folder;
    const auto script = folder / "xdg-open";
    const auto record = folder / "record";
    // Stands in for the desktop's opener: it writes its argument count and its first argument on
    // separate lines, which are read back below.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    // Copied into a string, since setenv may invalidate what getenv returned. The folder goes in
    // front of the old value so that this script is found first.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.path().string() + ":" + path).c_str(), 1);
    ::setenv("VELMORA_DOCUMENTATION_URL", "https://docs.example.org/a b;touch x/", 1);
    // The record is read right after this, so the test relies on the opener having finished when
    // the call returns.
    EXPECT_TRUE(IntegrationUI::OpenDocumentation("ko_KR"));
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("VELMORA_DOCUMENTATION_URL");
    std::ifstream in(record);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    // The address holds a space and a semicolon. Split at the space, the opener would count 2 and
    // see only the part before it.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, "https://docs.example.org/a b;touch x/Velmora/Velmora-ko_KR.html");
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(ToolButtons, ADisabledButtonReportsNoClickWhileItsKeyStillFires) {
    HeadlessUI ui;
    // Static because the shortcuts registered below stay in the shared manager after the test
    // ends, and their callbacks still refer to this counter.
    static int toggled = 0;
    // Keeps a repeated run in the same process from registering the keys a second time.
    static bool registered = false;
    if (!registered) {
        registered = true;
        ShortcutManager::main().registerShortcut("P", [](const ShortcutTuple&) { ++toggled; });
        ShortcutManager::main().registerShortcut("A", [](const ShortcutTuple&) { ++toggled; });
    }
    bool enabled = false;
    ButtonBar* bar = nullptr;
    const auto body = HeadlessUI::inWindow("bar", ImVec2(300, 100), [&] {
        // The bar lives across frames, as a click takes several of them. The body captures
        // `enabled` by reference, so each frame adds the button in its current state.
        static ButtonBar shared("bar.test");
        bar = &shared;
        shared.buttonSize[0] = shared.buttonSize[1] = 24;
        shared.cursorY = 40; // below the test window's title bar
        // Emptied each frame so that hits[0] is always the button just drawn.
        shared.hits.clear();
        shared.addButton("\uE975", false, enabled);
        shared.render();
        shared.renderTooltip(0, "Shape Drawing Mode", "P");
    });
    ui.frame(body);
    ui.tap(Tulm::KeyCode::letter('P'), [&] {
        // The key is handled before the bar is drawn, and nothing in this path looks at the
        // button's enabled state.
        ShortcutManager::beginFrame();
        ShortcutManager::main().update();
        body();
    });
    EXPECT_EQ(toggled, 1) << "the key reaches the tool toggle while the button is disabled";
    // Half of the 24 pixel button size, so the click lands in its middle.
    const ImVec2 centre(bar->hits[0].position[0] + 12, bar->hits[0].position[1] + 12);
    ui.click(centre, body);
    EXPECT_EQ(toggled, 1) << "a disabled button fires nothing";
    enabled = true;
    ui.click(centre, body);
    EXPECT_EQ(toggled, 2);
}
