/*
 * Drives the editor's main menu bar through a headless ImGui and checks what each choice leaves
 * behind: fired shortcuts, stored preferences, confirm boxes, toasts and open windows. A test
 * describes a menu path as a list of steps; the fixture's driver walks that path while drawing
 * frames with the fixture's render function. The shortcut table, sign-in session, confirm boxes
 * and window registry are shared by the whole process, so set-up and tear-down bring them back to
 * a known state around each test. Choosing an entry for an editor window only queues the change,
 * so those tests must also draw the windows before they look at the result.
 */
#include "studio/account/AuthSession.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/core/DockLayout.h"
#include "studio/shell/EditorWindows.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/core/Preference.h"
#include "studio/core/ShortcutManager.h"
#include "studio/shell/UpdatePopups.h"
#include "studio/shell/WindowMigrator.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"

#include "MenuDriver.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "studio/commands/RecordingCommand.h"

#include "RunningArServer.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using Tulm::Studio::ShortcutManager;
using Tulm::Studio::ShortcutTuple;
using Step = MenuDriver::Step;
using Tulm::Studio::AuthSession;
using Tulm::Studio::CommandManager;
using Tulm::Studio::CommandUndo;
using Tulm::Studio::ConfirmBoxManager;
using Tulm::Studio::Notification;
using Tulm::Studio::Preference;
namespace IntegrationUI = Tulm::Studio::IntegrationUI;

namespace {

// Every chord the menus name, each counting its firings.
std::map<std::string, int>& fired() {
    // One map for the whole run, reached through a function so that the spies and the tests share
    // it. Indexing it with a chord that has not fired adds that chord with a count of zero.
    static std::map<std::string, int> counts;
    return counts;
}

// Runs its registrations once per process, because the main shortcut manager outlives each
// fixture. The tests reset the counts, not the registrations.
void registerSpies() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (const char* chord : {"MOD+N", "MOD+O", "MOD+S", "MOD+SHIFT+S", "MOD+Q", "MOD+Z", "MOD+Y", "MOD+C", "MOD+X",
                              "MOD+V", "MOD+SHIFT+'", "A", "P", "1"}) {
        std::string text = chord;
        // The chord is captured by value, since the callback is called long after the loop's
        // string is gone. It asks for the map at each firing, so clearing the counts between tests
        // does not disturb it.
        ShortcutManager::main().registerShortcut(text, [text](const ShortcutTuple&) { ++fired()[text]; });
    }
}

class MenuBar : public StudioProjectFixture {
protected:
    // The base set-up comes first because it provides the global context used below. The
    // preference marks are cleared after the bars are installed, so a mark seen later comes from
    // the test's own choices.
    void SetUp() override {
        StudioProjectFixture::SetUp();
        registerSpies();
        fired().clear();
        global->InstallBars();
        global->preference->changed = false;
        for (auto& screen : global->preference->screens) {
            screen.changed = false;
        }
        global->ClearFlag("grid.toggle");
        // Erased as well as cleared, so that no entry at all is left under this key.
        global->flags.erase("grid.toggle");
        ui.frame(body);
    }
    // Empties the process-wide boxes, windows and session while the base fixture is still up; left
    // alone, they would carry over into the next test.
    void TearDown() override {
        ConfirmBoxManager::instance().clear();
        IntegrationUI::WindowMigrator::instance().reset();
        if (Tulm::Studio::AuthSession::instance().isSignedIn()) {
            Tulm::Studio::AuthSession::instance().logout();
        }
        StudioProjectFixture::TearDown();
    }

    HeadlessUI ui;
    std::function<void()> body = [this] { global->Render(); };
    // Declared last because its initialiser uses the two members above, and members are
    // initialised in the order of their declaration.
    MenuDriver menus{ui, body};
};

} // namespace


TEST_F(MenuBar, ChordEntriesFireTheEntryRegisteredUnderTheirChord) {
    struct Case {
        std::vector<Step> path;
        const char* chord;
    };
    // Text after ### is what ImGui uses as the identity of an item, so these paths hold whatever
    // the visible, translated label says.
    const Case cases[] = {
        {{{"###menu.file"}, {"###menu.file.new"}}, "MOD+N"},
        {{{"###menu.file"}, {"###menu.file.save-as"}}, "MOD+SHIFT+S"},
        {{{"###menu.file"}, {"###menu.file.quit"}}, "MOD+Q"},
        {{{"###menu.edit"}, {"###menu.edit.cut"}}, "MOD+X"},
        {{{"###menu.view", {"menu.view"}}, {"###toggle"}}, "MOD+SHIFT+'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chord);
        fired().clear();
        ASSERT_TRUE(menus.choose(c.path));
        EXPECT_EQ(fired()[c.chord], 1);
        // The lookup above has already put this chord in the map, so a size of one means that no
        // other spy was called.
        EXPECT_EQ(fired().size(), 1u) << "only the entry's own chord fires";
    }
    ShortcutManager& shortcuts = ShortcutManager::main();
    // The chord is registered with the neutral MOD and shown to the user as Ctrl.
    EXPECT_STREQ(shortcuts.label(shortcuts.indexOf("MOD+SHIFT+S")), "Ctrl+Shift+S");
}

// Walks to entries without choosing them: reach gives false when an entry is disabled or absent.
// The menus are closed between checks so that the next path starts from the bar.
TEST_F(MenuBar, EntriesAreEnabledOnlyWhenTheirRuleHolds) {
    std::vector<std::string> journal;
    CommandManager& manager = IntegrationUI::CommandContext::Instance().manager;
    const std::vector<Step> undo = {{"###menu.edit"}, {"###menu.edit.undo"}};
    const std::vector<Step> redo = {{"###menu.edit"}, {"###menu.edit.redo"}};
    const std::vector<Step> recent = {{"###menu.file"}, {"###menu.file.open.recent"}};
    EXPECT_FALSE(menus.reach(undo)) << "empty history";
    menus.close();
    EXPECT_FALSE(menus.reach(redo));
    menus.close();
    manager.push<RecordingCommand>(&journal, 0);
    // The command is only queued by the push; the flush brings the history up to date before the
    // menu reads it. With one command, a single undo then leaves nothing to undo and one step to
    // redo.
    manager.flush();
    EXPECT_TRUE(menus.reach(undo));
    menus.close();
    EXPECT_FALSE(menus.reach(redo)) << "nothing undone yet";
    menus.close();
    manager.execute<CommandUndo>();
    manager.flush();
    EXPECT_FALSE(menus.reach(undo)) << "fully undone";
    menus.close();
    EXPECT_TRUE(menus.reach(redo));
    menus.close();

    EXPECT_FALSE(menus.reach(recent)) << "no recent projects";
    menus.close();
    // The path is made up: a list that is not empty is enough to enable the entry, and a missing
    // file only matters once it is chosen.
    global->preference->recentProjects = {"/somewhere/a.vproj"};
    EXPECT_TRUE(menus.reach(recent));
    menus.close();

    // A signed-in user outside the organisation has "User" and no "Sync".
    velmoratest::RunningArServer server;
    AuthSession& session = AuthSession::instance();
    session.serverBase = server.url();
    session.credentialPath = (folder.path() / "credential").string();
    // Membership is decided by the domain of the e-mail address: the first login below is outside
    // this domain, the second inside it.
    session.memberDomain = "velmora.dev";
    ASSERT_TRUE(session.login("bo@example.org", "secret"));
    EXPECT_FALSE(menus.reach({{"###menu.sync"}}));
    EXPECT_TRUE(menus.reach({{"###menu.user"}}));
    menus.close();
    ASSERT_TRUE(session.logout());
    ASSERT_TRUE(session.login("ana@velmora.dev", "secret"));
    const std::vector<Step> upload = {{"###menu.sync"}, {"###menu.sync.upload.project"}};
    const std::vector<Step> download = {{"###menu.sync"}, {"###menu.sync.download.project"}};
    ASSERT_NE(makeProject(), nullptr);
    EXPECT_FALSE(menus.reach(upload)) << "never saved";
    menus.close();
    EXPECT_TRUE(menus.reach(download));
    menus.close();
    // Only the path is set and no file is written, so upload depends on the project having a path.
    // Download was already enabled without one.
    global->project->filePath = (folder.path() / "saved.vproj").string();
    EXPECT_TRUE(menus.reach(upload));
    menus.close();
    // Signs out while the test server is still running. The address is then cleared because the
    // session outlives the server, which ends with this test.
    ASSERT_TRUE(session.logout());
    session.serverBase.clear();
}

TEST_F(MenuBar, SteppersClampStoreAndMarkOnlyChanges) {
    const Step view{"###menu.view", {"menu.view"}};
    const std::vector<Step> offStage = {view, {"###menu.stage"}, {"###opacity"}};
    // Works on a copy of the shared prefix, so each case gets its own full path and the prefix
    // stays as it was.
    const auto offStageEntry = [&](Step last) {
        auto path = offStage;
        path.push_back(std::move(last));
        return path;
    };
    struct Case {
        const char* name;
        float start;
        std::vector<Step> path;
        // A pointer to member lets one loop set and read whichever preference the case is about.
        float Preference::*field;
        float expected;
        bool marked;
    };
    // The mark follows a change of value, not the click: one step up from 0.95 ends at 1.0 and
    // marks, while the same step from 1.0 stays at 1.0 and does not. Likewise 10% chosen at 0.1
    // leaves the mark off, and 70% turns it on. The label size stops at 16.
    const Case cases[] = {
        {"increase to the top", 0.95f, offStageEntry({"###increase"}), &Preference::planStageOffAlpha, 1.0f, true},
        {"increase at the top", 1.0f, offStageEntry({"###increase"}), &Preference::planStageOffAlpha, 1.0f, false},
        {"decrease at the bottom", 0.0f, offStageEntry({"###decrease"}), &Preference::planStageOffAlpha, 0.0f, false},
        {"10% at 0.1", 0.1f, offStageEntry({"10%##1"}), &Preference::planStageOffAlpha, 0.1f, false},
        {"70% at 0.1", 0.1f, offStageEntry({"70%##7"}), &Preference::planStageOffAlpha, 0.7f, true},
        {"shape fill 30%", 0.5f, {view, {"###menu.shape"}, {"###opacity"}, {"30%##3"}},
         &Preference::planShapeFillAlpha, 0.3f, true},
        {"size 12 from 10.6", 10.6f, {view, {"###menu.label"}, {"###size"}, {"12.0 px##12"}},
         &Preference::planLabelFontSize, 12.0f, true},
        {"size increase at 16", 16.0f, {view, {"###menu.label"}, {"###size"}, {"###increase"}},
         &Preference::planLabelFontSize, 16.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preference& preference = *global->preference;
        // Written straight to the field, with the mark cleared afterwards, so the mark checked
        // below can only come from the menu.
        preference.*c.field = c.start;
        preference.changed = false;
        ASSERT_TRUE(menus.choose(c.path));
        EXPECT_FLOAT_EQ(preference.*c.field, c.expected);
        EXPECT_EQ(preference.changed, c.marked);
    }
    // Every MSAA choice marks, the stored one too; three samples are offered.
    for (const char* label : {"None", "X 2", "X 3", "X 4", "X 3"}) {
        SCOPED_TRACE(label);
        global->preference->changed = false;
        ASSERT_TRUE(menus.choose({view, {"###menu.antialiasing"}, {"###msaa"}, {label}}));
        EXPECT_TRUE(global->preference->changed);
    }
    // The list above ends on "X 3", so three is the value that must remain.
    EXPECT_EQ(global->preference->msaaSamples, 3);
}

// The label size the menu ticks is the stored size as an int: a size read from the file past the range is the
// default, and one set past it from elsewhere (3e9, NaN) ticks nothing instead of being converted (under UBSan a
// conversion of 3e9 to int stops the test).
TEST_F(MenuBar, TheLabelSizeMenuDrawsForSizesOutsideItsRange) {
    const Step view{"###menu.view", {"menu.view"}};
    const std::vector<Step> size = {view, {"###menu.label"}, {"###size"}, {"12.0 px##12"}};
    Preference& preference = *global->preference;
    // Reading still succeeds with a size out of range; only that value is replaced, here by 10.
    ASSERT_TRUE(preference.fromText(R"({"plan.label.font.size": 3e9})", "menu"));
    EXPECT_EQ(preference.planLabelFontSize, 10.0f);
    for (float stored : {3e9f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 10.0f}) {
        SCOPED_TRACE(stored);
        // Assigned directly, which goes round the range check made when reading text. Reaching the
        // 12 px entry makes the size menu draw with this value; the final 10 is the ordinary case.
        preference.planLabelFontSize = stored;
        ASSERT_TRUE(menus.reach(size));
        menus.close();
    }
    preference.planLabelFontSize = 3e9f;
    // The chosen size replaces the stored one outright, so the menu can bring a value of 3e9 back
    // into range.
    ASSERT_TRUE(menus.choose(size));
    EXPECT_EQ(preference.planLabelFontSize, 12.0f);
}

TEST_F(MenuBar, LocaleEntriesStoreOnlyANewLocale) {
    const std::vector<Step> locale = {{"###menu.title"}, {"###menu.title.locale"}};
    auto choose = [&](const char* label) {
        auto path = locale;
        path.push_back({label});
        return menus.choose(path);
    };
    // -1 stands for "System", the entry ticked at the start. Choosing it again must not mark the
    // preferences, whereas "ko_KR" stores 1 and does.
    ASSERT_EQ(global->preference->localeType, -1);
    ASSERT_TRUE(choose("System"));
    EXPECT_FALSE(global->preference->changed) << "the checked entry changes nothing";
    ASSERT_TRUE(choose("ko_KR"));
    EXPECT_EQ(global->preference->localeType, 1);
    EXPECT_TRUE(global->preference->changed);
}

TEST_F(MenuBar, CheckForUpdateTwiceKeepsTheOneBox) {
    const std::vector<Step> check = {{"###menu.title"}, {"###menu.title.check.for.update"}};
    ASSERT_TRUE(menus.choose(check));
    auto& boxes = ConfirmBoxManager::instance();
    auto* box = boxes.find(ConfirmBoxManager::idOf<IntegrationUI::PopupSoftwareUpdate>());
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(menus.choose(check));
    EXPECT_EQ(boxes.size(), 1u);
    // A count of one would also hold if the second request had replaced the box, so the pointer is
    // compared too.
    EXPECT_EQ(boxes.find(ConfirmBoxManager::idOf<IntegrationUI::PopupSoftwareUpdate>()), box) << "the same box, asked once";
}

TEST_F(MenuBar, ARecentPathThatIsGoneGivesAnErrorToastAndKeepsTheProject) {
    ASSERT_NE(makeProject(), nullptr);
    IntegrationUI::Project* open = global->project;
    ASSERT_NE(open, nullptr);
    const std::string gone = (folder.path() / "gone.vproj").string();
    global->preference->recentProjects = {gone};
    // Recent entries are labelled with their path, so the path itself is the last step. The file
    // was never created in the scratch folder, so opening it fails, and the project already open
    // must survive that.
    ASSERT_TRUE(menus.choose({{"###menu.file"}, {"###menu.file.open.recent"}, {gone}}));
    EXPECT_EQ(global->project, open);
    EXPECT_EQ(lastToast().first, Notification::ERROR);
}

TEST_F(MenuBar, AnUncheckedWindowHidesAtTheNextPass) {
    auto& migrator = IntegrationUI::WindowMigrator::instance();
    migrator.reset();
    global->uiScreen = reinterpret_cast<Tulm::UI::ScreenUI*>(this); // only compared, never used
    IntegrationUI::InitializeComponents();
    // The menu driver draws with the fixture's body, which renders the bars but not the editor
    // windows. The window queue therefore moves on only in frames drawn with this function, which
    // lets the test look at the state between the choice and the pass.
    const auto withWindows = [this] {
        global->Render();
        IntegrationUI::RenderEditorWindows();
    };
    ui.frame(withWindows);
    auto* history = migrator.find(IntegrationUI::EditorWindowId::History);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->isOpen());
    // The window entries share one ID, so the last value picks one by position, counted from zero:
    // 3 is the history window.
    const Step entry{"###menu.windows.migrator", {}, 3};
    ASSERT_TRUE(menus.choose({{"###menu.window"}, entry}));
    EXPECT_TRUE(history->isOpen()) << "not before the queue's next pass";
    ui.frame(withWindows);
    EXPECT_FALSE(history->isOpen());
    EXPECT_TRUE(migrator.find(IntegrationUI::EditorWindowId::Table)->isOpen());
    ASSERT_TRUE(menus.choose({{"###menu.window"}, entry}));
    ui.frame(withWindows);
    EXPECT_TRUE(history->isOpen());
    // The pointer was made from this fixture, so it is dropped before the fixture goes away.
    global->uiScreen = nullptr;
}

TEST_F(MenuBar, AReopenedWindowGoesToItsDockPlaceOrBelowTheMenuBar) {
    auto& migrator = IntegrationUI::WindowMigrator::instance();
    migrator.reset();
    global->uiScreen = reinterpret_cast<Tulm::UI::ScreenUI*>(this); // only compared, never used
    IntegrationUI::InitializeComponents();
    // A window without a dock place, after the seven.
    auto* probe = migrator.registerWindow(
        [](Tulm::UI::ScreenUI*, int64_t) {
            ImGui::Begin("Probe###window.probe");
            ImGui::End();
        },
        "Probe###window.probe", nullptr, nullptr);
    const auto withWindows = [this] {
        global->Render();
        IntegrationUI::RenderEditorWindows();
    };
    ui.frame(withWindows);
    // Moved well away from the expected place, so that finding it below the menu bar later proves
    // that reopening put it there.
    ImGui::SetWindowPos("Probe###window.probe", ImVec2(300, 200));
    ui.frame(withWindows);
    // Closes the window of entry `index` from the menu, then opens it again.
    const auto reopen = [&](int index, IntegrationUI::WindowMigrator::Descriptor* window) {
        const Step entry{"###menu.windows.migrator", {}, index};
        ASSERT_TRUE(menus.choose({{"###menu.window"}, entry}));
        ui.frame(withWindows);
        ASSERT_FALSE(window->isOpen());
        ASSERT_TRUE(menus.choose({{"###menu.window"}, entry}));
        ui.frame(withWindows);
        ui.frame(withWindows);
        ASSERT_TRUE(window->isOpen());
    };
    // The seven built-in windows take positions 0 to 6, so the probe, registered after them, is at
    // 7.
    reopen(7, probe);
    const ImGuiWindow* shown = ImGui::FindWindowByName("Probe###window.probe");
    ASSERT_NE(shown, nullptr);
    EXPECT_FLOAT_EQ(shown->Pos.x, 0.0f);
    // The height is cut to a whole number because ImGui keeps window positions on whole pixels: a
    // bar 22.6 high would give 22.
    EXPECT_FLOAT_EQ(shown->Pos.y, float(int(global->menuBarHeight)));

    auto* history = migrator.find(IntegrationUI::EditorWindowId::History);
    // Checks both that the window has a dock function and that the function yields a dock, since
    // the result is dereferenced below.
    ASSERT_TRUE(history->dockTarget && history->dockTarget());
    reopen(3, history);
    if (global->dockLayout) {
        EXPECT_EQ(global->dockLayout->windowDock(history->id), *history->dockTarget());
    }
    global->uiScreen = nullptr;
}

// The Street Viewer entry reads ticked only while the viewer shows a shot; toggling it while there is none leaves
// every docked window in its dock (the viewer opens no window, and the placement asked for it goes unused).
TEST_F(MenuBar, TheStreetViewerEntryFollowsTheViewerAndLeavesTheDocksAlone) {
    auto& migrator = IntegrationUI::WindowMigrator::instance();
    migrator.reset();
    global->uiScreen = reinterpret_cast<Tulm::UI::ScreenUI*>(this); // only compared, never used
    IntegrationUI::InitializeComponents();
    const auto withWindows = [this] {
        global->Render();
        IntegrationUI::RenderEditorWindows();
    };
    ui.frames(3, withWindows);
    auto* viewer = migrator.find(IntegrationUI::EditorWindowId::StreetViewer);
    auto* hierarchy = migrator.find(IntegrationUI::EditorWindowId::Hierarchy);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(hierarchy, nullptr);
    ASSERT_TRUE(global->dockLayout);
    const uint32_t dock = global->dockLayout->windowDock(hierarchy->id);
    // Zero means not docked. Without this check the comparison in the loop could pass with the
    // window undocked throughout.
    ASSERT_NE(dock, 0u);
    EXPECT_FALSE(viewer->isOpen()) << "no street view to show";
    const Step entry{"###menu.windows.migrator", {}, 6};
    // Four toggles ask for showing and hiding twice each, so both directions are tried, also after
    // an earlier request went unused. Three frames follow each one to let a late change to the
    // docks show up.
    for (int toggle = 0; toggle < 4; ++toggle) {
        SCOPED_TRACE(toggle);
        ASSERT_TRUE(menus.choose({{"###menu.window"}, entry}));
        ui.frames(3, withWindows);
        EXPECT_FALSE(viewer->isOpen());
        EXPECT_EQ(global->dockLayout->windowDock(hierarchy->id), dock);
    }
    global->uiScreen = nullptr;
}
