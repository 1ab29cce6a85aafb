// The editor's shortcut table on synthetic key states: every chord is registered in order, modifiers match
// exactly, a text field or the sign-in gate stops every chord, and the per-tool rules of escape and enter.
#include "studio/shell/Shortcuts.h"

#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/core/ShortcutManager.h"
#include "studio/editing/StageViewAction.h"
#include "studio/editing/ToolAction.h"
#include "studio/editing/ToolRules.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/plan/PlanInstall.h"

#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Input/KeyCodes.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/StateHandler.h"
#include "Tulm/UI/HeadlessUI.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::ShortcutManager;
namespace Key = Tulm::KeyCode;

namespace {

// Sends key chords to the editor through a headless UI and checks what they leave in the shared
// state. The fixture registers the chords once per process, then builds a stage, a shape layer and
// a plan for each test and hangs the project and plan on the process-wide context. A test calls
// press(), which runs one frame with the key down and one with it up, then reads the interaction
// mode, layout mode, selection, preference or the plan's request bits. In the list below, a
// chord's position is its expected index in the table.
const char* const kChords[] = {"MOD+N",       "MOD+O",  "MOD+S",     "MOD+SHIFT+S", "MOD+Q",
                               "MOD+C",       "MOD+X",  "MOD+V",     "MOD+SHIFT+V", "MOD+Z",
                               "MOD+Y",       "DELETE", "BACKSPACE", "MOD+SHIFT+I", "MOD+ALT+SHIFT+I",
                               "MOD+SHIFT+'", "MOD+1",  "MOD+2",     "MOD+3",       "MOD+4",
                               "MOD+5",       "MOD+-",  "MOD+=",     "1",           "2",
                               "3",           "4",      "5",         "6",           "7",
                               "Q",           "W",      "E",         "R",           "D",
                               "A",           "C",      "P",         "M",           "O",
                               "U",           "T",      "V",         "N",           "L",
                               "\\",          "`",      "'",         ";",           "/",
                               "ENTER",       "ESCAPE", ",",         ".",           "MOD+/",
                               "ALT+/",       "[",      "]",         "F",           "S",
                               "LEFT",        "RIGHT"};

class Shortcuts : public TreeFixture {
protected:
    Shortcuts() {
        // The static runs the registration for the first fixture only: the table is process-wide,
        // while gtest builds a new fixture for each test.
        static const bool registered = [] {
            Tulm::Studio::IntegrationUI::InitializeShortcuts();
            return true;
        }();
        (void)registered;
        context = GlobalContext::Instance();
        // Made once and then kept, so a label size or layer visibility set by one test can carry
        // over into the next.
        if (!context->preference) {
            context->preference = std::make_unique<Tulm::Studio::Preference>();
        }
        context->SetProject(project);
        context->interactionMode = 0;
        stage = addStage(nullptr, "stage");
        shapes = addLayer(stage, LayerType::Shape, "shapes");
        frame();
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(shapes);
        // A plan whose state handler the drawing shortcuts send their requests to.
        plan = Tulm::Plan::Plan::create(sharedContext());
        Tulm::Studio::IntegrationUI::AttachPlanStateHandler(*plan);
        context->plan = plan;
    }
    ~Shortcuts() override {
        // The context outlives the test, so its plan pointer is cleared before the plan is
        // destroyed, and its project pointer before the base fixture goes. Otherwise a later test
        // could reach a dead object.
        context->plan = nullptr;
        sharedContext()->destroy(plan);
        context->SetProject(nullptr);
        context->interactionMode = 0;
    }
    // No test here clears these bits, so a later read can still hold those of an earlier key.
    uint32_t requests() const { return plan->stateHandler->requests; }

    Tulm::Plan::Plan* plan = nullptr;

    // One key press with the modifiers, then its release.
    void press(int key, bool ctrl = false, bool shift = false, bool alt = false, bool gate = true) {
        // The first flag stands for MOD: press(Key::k1, true) is MOD+1, and press(Key::kSlash,
        // false, false, true) is ALT+/.
        ui.setModifiers(ctrl, shift, alt, false);
        ui.setKey(key, true);
        ui.frame([&] {
            ShortcutManager::beginFrame();
            Tulm::Studio::IntegrationUI::UpdateShortcuts(gate);
        });
        // The key goes up and a second frame runs, so that the same key can count as a new press
        // next time. Pressing C twice in a row relies on this.
        ui.releaseAll();
        ui.setModifiers(false, false, false, false);
        ui.frame([] { ShortcutManager::beginFrame(); });
    }

    HeadlessUI ui;
    GlobalContext* context = nullptr;
    Stage* stage = nullptr;
    Layer* shapes = nullptr;
};

TEST_F(Shortcuts, EveryChordRegisteredInOrder) {
    const ShortcutManager& manager = ShortcutManager::main();
    // Only the start of the table is pinned; further chords may follow the 62 listed ones.
    ASSERT_GE(manager.size(), std::size(kChords));
    for (size_t i = 0; i < std::size(kChords); ++i) {
        EXPECT_EQ(manager.indexOf(kChords[i]), int32_t(i)) << kChords[i];
    }
    EXPECT_STREQ(manager.label(manager.indexOf("MOD+ALT+SHIFT+I")), "Ctrl+Alt+Shift+I");
}

TEST_F(Shortcuts, ModifiersMatchExactly) {
    Tulm::Studio::Preference& preference = *context->preference;
    // None of the layout chords pressed here selects mode 3, so the 0 read next must come from
    // MOD+1. The fallback -1 keeps an unset value from passing as mode 0.
    context->SetLayoutMode(3);
    const bool objectVisible = preference.layerVisible[0];

    press(Key::k1, true);
    EXPECT_EQ(context->GetInt("screen.layout.mode", -1), 0);
    EXPECT_EQ(preference.layerVisible[0], objectVisible);

    // SHIFT+1 is not a listed chord, so neither MOD+1 nor plain 1 may answer to it; mode 0 is left
    // over from the press before.
    press(Key::k1, false, true);
    EXPECT_EQ(context->GetInt("screen.layout.mode", -1), 0);
    EXPECT_EQ(preference.layerVisible[0], objectVisible);

    // Reset by hand, so that the true read below belongs to this press.
    preference.changed = false;
    press(Key::k1);
    EXPECT_NE(preference.layerVisible[0], objectVisible);
    EXPECT_TRUE(preference.changed);

    // The modes do not run on with the digits: MOD+2 and MOD+3 give 1 and 2, but MOD+4 and MOD+5
    // give 5 and 6.
    const struct {
        int key;
        int32_t mode;
    } layouts[] = {{Key::k1 + 1, 1}, {Key::k1 + 2, 2}, {Key::k1 + 3, 5}, {Key::k1 + 4, 6}};
    for (const auto& layout : layouts) {
        press(layout.key, true);
        EXPECT_EQ(context->GetInt("screen.layout.mode", -1), layout.mode);
    }
}

TEST_F(Shortcuts, LabelSizeStopsAtItsBounds) {
    Tulm::Studio::Preference& preference = *context->preference;
    // One step is 1.0, so the first press goes from 15 to the upper bound 16 and the second has
    // nothing to add. A press without effect must also leave the changed flag alone.
    preference.planLabelFontSize = 15.0f;
    press(Key::kEquals, true);
    EXPECT_EQ(preference.planLabelFontSize, 16.0f);
    preference.changed = false;
    press(Key::kEquals, true);
    EXPECT_EQ(preference.planLabelFontSize, 16.0f);
    EXPECT_FALSE(preference.changed);
    // The lower bound. Assigning it directly leaves the flag false from above, so the last check
    // covers the minus key as well.
    preference.planLabelFontSize = 4.0f;
    press(Key::kMinus, true);
    EXPECT_EQ(preference.planLabelFontSize, 4.0f);
    EXPECT_FALSE(preference.changed);
}

TEST_F(Shortcuts, NothingFiresBeforeSignInOrWhileTyping) {
    context->SetLayoutMode(3);
    press(Key::k1, true, false, false, false);
    EXPECT_EQ(context->GetInt("screen.layout.mode", -1), 3);

    char text[32] = "";
    auto field = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("editor");
        if (ImGui::IsWindowAppearing()) {
            // Aims at the next widget, so it has to stand before the InputText.
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("name", text, sizeof(text));
        ImGui::End();
    };
    // The focus request needs later frames to take effect. The assertion after the loop makes sure
    // that ImGui claims the keyboard; without that the test would prove nothing.
    for (int i = 0; i < 3; ++i) {
        ui.frame(field);
    }
    ASSERT_TRUE(ui.io().WantCaptureKeyboard);
    // press() does not fit here, because its frame would not draw the field. With the keyboard
    // free, C would switch to mode 9.
    ui.setKey(Key::letter('C'), true);
    ui.frame([&] {
        field();
        ShortcutManager::beginFrame();
        Tulm::Studio::IntegrationUI::UpdateShortcuts(true);
    });
    EXPECT_EQ(context->interactionMode, 0);
}

TEST_F(Shortcuts, ToolKeysAndTheirEscapeAndEnterRules) {
    using Tulm::Plan::StateHandler;
    // L needs a Labeling or General layer: the stage has neither.
    press(Key::letter('L'));
    EXPECT_EQ(context->interactionMode, 0);

    press(Key::letter('C'));
    EXPECT_EQ(context->interactionMode, 9);
    press(Key::letter('C'));
    EXPECT_EQ(context->interactionMode, 0);

    press(Key::letter('V'));
    ASSERT_EQ(context->interactionMode, 6);
    // Enter requests nothing in mode 6 but confirms in mode 1. Because of the zero here, the
    // equality after escape shows that CANCEL is the only bit set.
    press(Key::kEnter);
    EXPECT_EQ(requests(), 0u);
    press(Key::kEscape);
    EXPECT_EQ(requests(), StateHandler::CANCEL);
    press(Key::letter('P'));
    EXPECT_EQ(context->interactionMode, 1);
    press(Key::kEnter);
    // A bit test and not an equality, since the CANCEL of the earlier escape may still be set.
    EXPECT_TRUE(requests() & StateHandler::CONFIRM);
    // C from a drawing tool goes straight to the link tool; escape there returns to select.
    press(Key::letter('C'));
    EXPECT_EQ(context->interactionMode, 9);
    press(Key::kEscape);
    EXPECT_EQ(context->interactionMode, 0);

    // Escape in select mode: a selection is cleared, an empty one collapses the hierarchy.
    context->ClearFlag("view.hierarchy.collapse");
    auto* item = addItem<FakeGeometry>(shapes, "g");
    frame();
    project->selection().Add(item);
    // With an empty selection the first escape would take the collapse branch instead.
    ASSERT_FALSE(project->selection().selected().empty());
    press(Key::kEscape);
    EXPECT_TRUE(project->selection().selected().empty());
    // One press does one thing: the escape that clears the selection leaves the hierarchy to the
    // next one.
    EXPECT_FALSE(context->GetFlag("view.hierarchy.collapse", false));
    press(Key::kEscape);
    EXPECT_TRUE(context->GetFlag("view.hierarchy.collapse", false));
}

TEST_F(Shortcuts, PoiToolMovesTheLayerAndEscapeKeepsItsFilter) {
    Layer* symbols = addLayer(stage, LayerType::Symbol, "symbols");
    frame();
    // The current layer is still shapes here. T finds the Symbol layer by itself and moves the
    // type filter away from -1, the value that A brings back below.
    press(Key::letter('T'));
    ASSERT_EQ(context->interactionMode, 7);
    EXPECT_EQ(project->selection().currentLayer(), symbols);
    const int32_t filter = project->selection().typeFilter;
    EXPECT_NE(filter, -1);
    press(Key::kEscape);
    EXPECT_EQ(context->interactionMode, 0);
    EXPECT_EQ(project->selection().typeFilter, filter);
    press(Key::letter('A'));
    EXPECT_EQ(project->selection().typeFilter, -1);
    EXPECT_EQ(project->selection().currentLayer(), symbols);
}

TEST_F(Shortcuts, OpenAndQuitAskOnlyForAChangedProject) {
    namespace UnsavedWork = Tulm::Studio::IntegrationUI::UnsavedWork;
    Tulm::Studio::ConfirmBoxManager& boxes = Tulm::Studio::ConfirmBoxManager::instance();
    // The manager is shared by the whole process, so a box left by an earlier test would break the
    // empty() checks.
    boxes.clear();
    // The fixture's project may stand where an earlier test's was: it becomes current anew.
    context->SetProject(nullptr);
    // Observing between the two SetProject calls is what lets the null project be noticed.
    UnsavedWork::Observe();
    context->SetProject(project);
    // The project's own first update after it became current changes nothing the user made.
    UnsavedWork::Observe();
    stage->touch();
    UnsavedWork::Settle();
    press(Key::letter('Q'), true);
    EXPECT_TRUE(boxes.empty());

    // Counted changes that leave the bytes a save writes as they were are none; an edit that nothing counted is one.
    stage->touch();
    project->countChange();
    EXPECT_FALSE(UnsavedWork::HasChanges());
    // Kept so that the very same bytes can be put back below.
    const std::string saved = project->syncSnapshot;
    project->syncSnapshot = "edited without a command";
    EXPECT_TRUE(UnsavedWork::HasChanges());
    EXPECT_TRUE(UnsavedWork::Marked()) << "the title shows the change";
    press(Key::letter('Q'), true);
    EXPECT_FALSE(boxes.empty());
    // Removed so that the next check sees only the box that MOD+O puts up.
    boxes.clear();
    press(Key::letter('O'), true);
    EXPECT_FALSE(boxes.empty());
    boxes.clear();

    // Put back as it was, the project is unchanged again, and so is the title.
    project->syncSnapshot = saved;
    EXPECT_FALSE(UnsavedWork::HasChanges());
    EXPECT_FALSE(UnsavedWork::Marked());
    press(Key::letter('Q'), true);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Shortcuts, StageKeysShowOneStageAndStepTheLayer) {
    Stage* other = addStage(nullptr, "other");
    Layer* symbols = addLayer(stage, LayerType::Symbol, "symbols");
    Layer* route = addLayer(stage, LayerType::Route, "route");
    auto* geometry = addItem<FakeGeometry>(shapes, "g");
    auto* poi = addItem<FakePOI>(symbols, "p");
    frame();

    // Without a stage first in the selection neither key does anything.
    project->selection().Add(geometry);
    press(Key::kSlash, false, false, true);
    EXPECT_TRUE(other->isNodeVisible());
    project->selection().Clear();
    // With the stage first in the selection, ALT+/ shows it and hides the other one; MOD+/ then
    // turns both around.
    project->selection().Add(stage);
    press(Key::kSlash, false, false, true);
    EXPECT_TRUE(stage->isNodeVisible());
    EXPECT_FALSE(other->isNodeVisible());
    press(Key::kSlash, true);
    EXPECT_FALSE(stage->isNodeVisible());
    EXPECT_TRUE(other->isNodeVisible());

    // "," and "." clear the selection and step through the stage's layers, wrapping around.
    press(Key::kComma);
    EXPECT_TRUE(project->selection().selected().empty());
    EXPECT_EQ(project->selection().currentLayer(), symbols);
    press(Key::kComma);
    press(Key::kComma);
    EXPECT_EQ(project->selection().currentLayer(), shapes);
    press(Key::kPeriod);
    EXPECT_EQ(project->selection().currentLayer(), route);

    // Called directly, not through a key. The stage holds one item on shapes, one on symbols and
    // none on route, so a count of 2 takes items from both layers although mixedSelectionAllowed
    // reads false.
    Tulm::Studio::IntegrationUI::StageAction::SelectPlannable(stage);
    EXPECT_EQ(project->selection().selected().size(), 2u);
    EXPECT_TRUE(project->selection().selected().count(poi));
    EXPECT_FALSE(project->selection().mixedSelectionAllowed);
}

} // namespace
