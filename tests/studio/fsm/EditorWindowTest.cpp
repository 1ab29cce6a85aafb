// The "Visual FSM" window on a headless UI: the no-document box, the switcher and the preset, shortcuts that act
// only with the window's focus, wheel zoom, loads that drop the history and the boxes, and the pane split kept in
// the UI layout file.
#include "TestPaths.h"

#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/Triggers.h"
#include "Tulm/VisualFSM/ViewOperations.h"
#include "studio/commands/CommandManager.h"
#include "studio/core/ShortcutManager.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/fsm/FSMEditing.h"
#include "studio/fsm/FSMPopups.h"
#include "studio/fsm/SaveLoadEditor.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using namespace Tulm::VisualFSM;
using Tulm::Studio::ConfirmBoxManager;
using Json = nlohmann::json;

namespace {

Json showcase() {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/visualfsm/showcase-v4.json");
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

FSM* named(FSMProject& project, const std::string& name) {
    for (const auto& [uuid, fsm] : project.FSMs) {
        if (fsm->name == name) {
            return fsm;
        }
    }
    return nullptr;
}

class VisualFSMWindow : public ::testing::Test {
protected:
    VisualFSMWindow() {
        ui.io().DisplaySize = ImVec2(1280, 800);
        window.open = true;
    }
    ~VisualFSMWindow() override {
        ConfirmBoxManager::instance().clear();
        commandManager().clear();
        window.open = false;
        window.editor->load(nullptr);
    }

    std::function<void()> body() {
        return [this] {
            Tulm::Studio::ShortcutManager::beginFrame();
            ConfirmBoxManager::instance().renderAll();
            window.update();
            // Another window, to take the focus from the editor.
            ImGui::SetNextWindowPos(ImVec2(1200, 760));
            ImGui::SetNextWindowSize(ImVec2(80, 40));
            ImGui::Begin("elsewhere");
            ImGui::End();
        };
    }
    ImGuiWindow* editorWindow() const { return ImGui::FindWindowByName("Visual FSM###window.fsm"); }
    bool editorShown() const {
        const ImGuiWindow* w = editorWindow();
        return w && w->WasActive;
    }
    // A point of the canvas below the nodes (the window reaches past the display's right edge).
    ImVec2 canvasPoint() const {
        const NodeEditor& canvas = window.canvas;
        return canvas.canvasOrigin() + ImVec2(200, canvas.canvasSize().y - 60);
    }
    void tapKey(char letter) { ui.tap(Tulm::KeyCode::letter(letter), body()); }
    FSMProject& project() { return *window.editor->project; }

    HeadlessUI ui;
    EditorWindow& window = EditorWindow::instance();
};

} // namespace

TEST_F(VisualFSMWindow, WithoutADocumentItShowsTheBoxAndCloses) {
    ASSERT_TRUE(window.loadFSMProject(nullptr));
    ui.frames(3, body());
    EXPECT_FALSE(editorShown());
    ASSERT_NE(ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupLoadVLPROJ>()), nullptr);
    // Either button closes the editor; the mark stays for the next opening.
    ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupLoadVLPROJ>())->onClose(1);
    EXPECT_FALSE(window.open);
    EXPECT_TRUE(project().noDocument);
    EXPECT_FALSE(window.update());
}

TEST_F(VisualFSMWindow, AnEmptyDocumentGivesAProjectToWorkIn) {
    ASSERT_TRUE(window.loadFSMProject(Json::object()));
    EXPECT_FALSE(project().noDocument);
    ui.frames(3, body());
    EXPECT_TRUE(editorShown());
    // The switcher offers a new machine; confirmed with no name it is "(new FSM)", shown, one undo step.
    PopupNewFSM::open(&project(), onNewFSMConfirmed);
    auto* box = static_cast<PopupNewFSM*>(ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupNewFSM>()));
    ASSERT_NE(box, nullptr);
    box->onClose(Tulm::Studio::ConfirmBoxConfirmed);
    ConfirmBoxManager::instance().clear();
    ui.frames(2, body());
    ASSERT_NE(project().current, nullptr);
    EXPECT_EQ(project().current->name, "(new FSM)");
    EXPECT_EQ(window.editor->shown, project().current);
    EXPECT_EQ(commandManager().history().count(), 1);
    // The switcher, seeing one machine of the user's, made the preset: apart, with id -1.
    FSM* preset = project().presetFSM();
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->id, -1);
    EXPECT_EQ(preset->incremental, 111);
    EXPECT_EQ(preset->states.size(), 5u);
    EXPECT_EQ(preset->initialState, preset->findState(101));
    for (int32_t id = 101; id <= 111; ++id) {
        EXPECT_NE(preset->find(id), nullptr) << id;
    }
    EXPECT_EQ(triggerIndex(preset->find(109)->name), triggerIndex("Exited Rendering Range"));
    EXPECT_EQ(project().currentFSM(""), project().current);
    // Undone: the machine goes, nothing is current, the canvas follows.
    commandManager().execute<Tulm::Studio::CommandUndo>();
    ui.frames(2, body());
    EXPECT_EQ(project().current, nullptr);
    EXPECT_EQ(window.editor->shown, nullptr);
}

TEST_F(VisualFSMWindow, ShortcutsActOnlyWhileTheEditorHasTheFocus) {
    ASSERT_TRUE(window.loadFSMProject(showcase()));
    ui.frames(3, body());
    FSM* shown = window.editor->shown;
    ASSERT_NE(shown, nullptr);
    const size_t states = shown->states.size();

    ui.click(canvasPoint(), body());
    ui.mouse(canvasPoint(), false);
    tapKey('Z');
    ui.frame(body());
    EXPECT_EQ(shown->states.size(), states + 1);

    // With another window focused, Z adds nothing.
    ui.click(ImVec2(1240, 780), body());
    ui.mouse(canvasPoint(), false);
    tapKey('Z');
    ui.frame(body());
    EXPECT_EQ(shown->states.size(), states + 1);

    // Ctrl+Z with the focus back undoes the state.
    ui.click(canvasPoint(), body());
    ui.setModifiers(true, false, false, false);
    tapKey('Z');
    ui.setModifiers(false, false, false, false);
    ui.frame(body());
    EXPECT_EQ(shown->states.size(), states);
}

TEST_F(VisualFSMWindow, ALoadDropsTheHistoryAndTheBoxesOfTheOldProject) {
    ASSERT_TRUE(window.loadFSMProject(showcase()));
    ui.frames(2, body());
    ASSERT_NE(project().current, nullptr);
    removeState(commandManager(), project().current->states.back());
    ui.frames(2, body());
    EXPECT_TRUE(commandManager().canUndo());
    PopupNewFSM::open(&project(), onNewFSMConfirmed);
    ui.frames(2, body());
    ASSERT_TRUE(window.loadFSMProject(showcase()));
    EXPECT_FALSE(commandManager().canUndo());
    EXPECT_EQ(ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupNewFSM>()), nullptr);
    ui.frames(2, body());
    // A document that does not read leaves everything, the history included.
    removeState(commandManager(), project().current->states.back());
    ui.frames(2, body());
    const FSMProject* before = window.editor->project.get();
    EXPECT_FALSE(window.loadFSMProject(Json::array({1})));
    EXPECT_EQ(window.editor->project.get(), before);
    EXPECT_TRUE(commandManager().canUndo());
}

TEST_F(VisualFSMWindow, TheWheelZoomsBetweenAQuarterAndTwiceAndFocusFreely) {
    ASSERT_TRUE(window.loadFSMProject(showcase()));
    ui.frames(3, body());
    NodeEditor& canvas = window.canvas;
    resetView(canvas);
    ui.mouse(canvasPoint(), false);
    for (int i = 0; i < 30; ++i) {
        ui.io().MouseWheel = 1.0f;
        ui.frame(body());
    }
    EXPECT_FLOAT_EQ(canvas.zoom(), EditorWindow::kMaxZoomByWheel);
    for (int i = 0; i < 60; ++i) {
        ui.io().MouseWheel = -1.0f;
        ui.frame(body());
    }
    EXPECT_FLOAT_EQ(canvas.zoom(), EditorWindow::kMinZoomByWheel);
    // Fitting one small node into the canvas goes past what the wheel reaches.
    FSM* one = project().createFSM("one", Uuid{}, -1);
    one->addState("only", Uuid{}, 101, nullptr);
    project().current = one;
    ui.frames(3, body());
    focusOnScreen(canvas, *one);
    EXPECT_GT(canvas.zoom(), EditorWindow::kMaxZoomByWheel);
    EXPECT_LE(canvas.zoom(), NodeEditor::kMaxZoom);
    // Focus on Selection with a transition selected leaves the view.
    project().current = window.editor->shown = nullptr;
    const float zoom = canvas.zoom();
    const ImVec2 panning = canvas.panning();
    project().selection.clear();
    project().selection.insert(named(project(), "Door")->transitions.begin()->second);
    focusOnSelection(canvas, project());
    EXPECT_EQ(canvas.zoom(), zoom);
    EXPECT_EQ(canvas.panning().x, panning.x);
}

TEST_F(VisualFSMWindow, ThePaneSplitIsKeptInTheLayoutFile) {
    EditorWindow::installSettingsHandler();
    window.split = 0.25f;
    size_t size = 0;
    EXPECT_NE(std::string(ImGui::SaveIniSettingsToMemory(&size)).find("[VisualFSM][Panes]\nSplit=0.250\n"),
              std::string::npos);
    const char* stored = "[VisualFSM][Panes]\nSplit=0.400\n";
    ImGui::LoadIniSettingsFromMemory(stored);
    EXPECT_FLOAT_EQ(window.split, 0.4f);
    // A split no pane could keep is not taken.
    ImGui::LoadIniSettingsFromMemory("[VisualFSM][Panes]\nSplit=7\n");
    EXPECT_FLOAT_EQ(window.split, 0.4f);
    window.split = 0.25f;
}
