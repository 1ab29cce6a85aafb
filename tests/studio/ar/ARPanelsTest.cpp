// The AR property panels on a headless UI: "(use global config)" clears a stage's own path-finder configuration and
// leaves the project's; an info panel's rows by its type; a course's Turn Spot taken off takes
// the Next Step with it; a video's
// Looping is set under Properties, its audio section's Looping row disabled; and a model's FSM row drawn over a
// uuid that names no machine leaves the uuid as it is.
#include "ARFixture.h"
#include "studio/ar/ARAppendixPanels.h"
#include "studio/ar/ARTourPanels.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/ARItemPanels.h"
#include "studio/ar/VideoARItem.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/document/ModelItem.h"
#include "studio/fsm/SaveLoadEditor.h"

#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

using namespace ARTest;

namespace {

// Draws property panels in a headless ImGui and works them with a simulated mouse, then checks the
// fields of the edited objects. Each test wraps a panel's render call in a window body that is run
// again on every frame, since ImGui keeps no widgets between frames. To reach a row by name, find
// rebuilds its id from the window name, the object's address, an optional section and the label,
// then has ui.locate search for that id. These four must match what the panel pushes while
// drawing, or a row that is drawn counts as absent.
class ARPanels : public ProjectFixture {
protected:
    // Where the item `label` of the panel drawn for `scope` takes the mouse; (-1, -1) when it is not drawn.
    ImVec2 find(const char* window, const void* scope, const char* label, const std::function<void()>& body,
                const char* section = nullptr) {
        unsigned id = 0;
        // GetID hashes the label onto the current window's id stack, so the id is computed in a
        // frame of its own, inside the same window name. The pushes must nest as the panel nests
        // them: scope first, then section.
        ui.frame([&] {
            ImGui::Begin(window);
            ImGui::PushID(scope);
            if (section) {
                ImGui::PushID(section);
            }
            id = ImGui::GetID(label);
            if (section) {
                ImGui::PopID();
            }
            ImGui::PopID();
            ImGui::End();
        });
        // Rows start at the left edge: a strip of it is enough to find them.
        return ui.locate(id, ImVec2(0, 0), ImVec2(60, ui.io().DisplaySize.y), body, 6.0f);
    }

    // Google Test builds a new fixture object for each test, so a DisplaySize or mouse position
    // set in one test does not reach the next.
    HeadlessUI ui;
};

} // namespace

TEST_F(ARPanels, UseGlobalConfigClearsTheStagesOwnConfigurationAndNotTheProjects) {
    auto* global = project->create<PathFinderConfigAR>("global");
    auto* own = project->create<PathFinderConfigAR>("own");
    auto* projectAppendix = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
    projectAppendix->pathFinderConfig = global;
    Stage* stage = addStage(nullptr, "Ground");
    auto* appendix = static_cast<AppendixARStage*>(stage->appendix(typeid(AppendixARStage)));
    appendix->pathFinderConfig.set(own);
    frame();
    EditableAppendixARStage panel;
    // The body captures by reference and runs on each later frame, so the panel and the appendix
    // must outlive the last ui call.
    const auto body = HeadlessUI::inWindow("Stage", ImVec2(420, 600), [&] { panel.render(appendix, false); });
    ui.frames(2, body);
    // Without this check a panel that cleared the reference merely by being drawn would skip the
    // loop below and still pass the final test.
    ASSERT_EQ(appendix->pathFinderConfig.target(), own) << "drawing the panel keeps the stage's choice";
    // Each combo of the panel opened in turn down its left side, taking the first row of its list: the none row.
    ImGuiContext& g = *ui.context;
    const float row = ImGui::GetFrameHeight();
    // Half a row per step means no combo of full row height is stepped over: with a row of 20 the
    // clicks fall at 10, 20, 30 and so on. The loop ends as soon as the stage's reference is
    // empty.
    for (float y = row / 2; y < 600.0f && appendix->pathFinderConfig.target(); y += row / 2) {
        ui.click(ImVec2(60.0f, y), body);
        ui.frames(2, body);
        if (g.OpenPopupStack.empty()) {
            continue;
        }
        // ImGui fills in a popup's Window only once the popup has been drawn, so it may still be
        // null here. Half a row below its top edge lies its first entry.
        ImGuiWindow* popup = g.OpenPopupStack.back().Window;
        if (popup) {
            ui.click(ImVec2(popup->Pos.x + 30.0f, popup->Pos.y + row * 0.5f), body);
        }
        // Moves the pointer to the far corner and draws again, so the next click does not start on
        // top of the list.
        ui.mouse(ImVec2(410.0f, 590.0f), false);
        ui.frames(2, body);
    }
    EXPECT_EQ(appendix->pathFinderConfig.target(), nullptr) << "the stage's own configuration was cleared";
    EXPECT_EQ(projectAppendix->pathFinderConfig, global) << "the project's stays";
}

TEST_F(ARPanels, AnInfoPanelShowsTheRowsOfItsType) {
    auto* panel = addItem<InfoPanelARItem>(addLayer(addStage(nullptr, "Ground"), LayerType::Object, "Object"));
    frame();
    EditableInfoPanelARItem editor;
    // find searches down to DisplaySize.y, so the display is made as tall as the window; a row
    // below its edge would look like one that is not drawn.
    ui.io().DisplaySize = ImVec2(420, 1400);
    const auto body = HeadlessUI::inWindow("Panel", ImVec2(420, 1400), [&] { editor.render(panel, false); });
    const auto shown = [&](const char* label, const char* section = nullptr) {
        return find("Panel", panel, label, body, section).x >= 0.0f;
    };
    // Type 205 is the only one here with a frame and without text; 206 and 207 combine text with
    // the rounded border. Each column thus has both outcomes, and the one editor must follow the
    // type as it changes.
    const struct {
        int32_t type;
        bool text, frame, rounded;
    } cases[] = {
        {200, true, false, false}, {201, true, false, false}, {202, true, false, false}, {203, true, false, false},
        {204, true, false, false}, {205, false, true, true},  {206, true, false, true},   {207, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        panel->infoPanelType = c.type;
        ui.frames(2, body);
        // ImGui hashes a label only from "###" on, so these rows are found whatever visible text
        // stands before it.
        EXPECT_EQ(shown("###Text #1", "text1"), c.text);
        EXPECT_EQ(shown("###Color", "font.color"), c.text);
        EXPECT_EQ(shown("Use Frame"), c.frame);
        EXPECT_EQ(shown("Use Rounded Border"), c.rounded);
    }
}

TEST_F(ARPanels, TurnSpotTakenOffTakesTheNextStepWithIt) {
    Layer* tours = addLayer(addStage(nullptr, "Ground"), LayerType::Tour, "Tour");
    tours->appendix(typeid(TourAR));
    auto* course = addItem<CourseAR>(tours);
    course->activeTurnspot = true;
    course->activeNextstep = true;
    frame();
    EditableCourseAR panel;
    const auto body = HeadlessUI::inWindow("Course", ImVec2(420, 600), [&] { panel.render(course, false); });
    ui.frames(2, body);

    const ImVec2 nextStep = find("Course", course, "Next Step", body);
    ASSERT_GE(nextStep.x, 0.0f) << "Next Step shows under a turn spot";
    // This position is used again for the second click, which relies on Turn Spot staying in place
    // when the Next Step row goes.
    const ImVec2 turnSpot = find("Course", course, "Turn Spot", body);
    ASSERT_GE(turnSpot.x, 0.0f);
    // Zeroed so that a nonzero value afterwards comes from the click and not from the setup.
    course->pendingFlags = 0;
    ui.click(turnSpot, body);
    EXPECT_FALSE(course->activeTurnspot);
    EXPECT_FALSE(course->activeNextstep);
    EXPECT_NE(course->pendingFlags, 0u);
    EXPECT_LT(find("Course", course, "Next Step", body).x, 0.0f) << "no Next Step without a turn spot";

    // Back on, the next step stays off until it is asked for.
    ui.click(turnSpot, body);
    EXPECT_TRUE(course->activeTurnspot);
    EXPECT_FALSE(course->activeNextstep);
}

TEST_F(ARPanels, AVideoLoopsFromItsPropertiesAndItsAudioLoopingRowIsDisabled) {
    auto* video = addItem<VideoARItem>(addLayer(addStage(nullptr, "Ground"), LayerType::Object, "Object"));
    frame();
    EditableVideoARItem panel;
    const auto body = HeadlessUI::inWindow("Video", ImVec2(420, 1400), [&] { panel.render(video, false); });
    ui.io().DisplaySize = ImVec2(420, 1400);
    ui.frames(2, body);

    const ImVec2 spatial = find("Video", video, "Spatial", body, "audio");
    ASSERT_GE(spatial.x, 0.0f) << "the audio rows are drawn";
    // The flag describes the item now under the mouse, so it must be read straight after find,
    // before another search or click moves the pointer. Spatial serves as the enabled counterpart
    // to Looping.
    EXPECT_FALSE(ui.context->HoveredIdDisabled);
    const ImVec2 audioLooping = find("Video", video, "Looping", body, "audio");
    ASSERT_GE(audioLooping.x, 0.0f);
    EXPECT_TRUE(ui.context->HoveredIdDisabled) << "the audio section's Looping is disabled";
    ui.click(audioLooping, body);
    EXPECT_FALSE(video->audioConfig.isLoop);
    ui.click(spatial, body);
    EXPECT_TRUE(video->audioConfig.isSpatial) << "the audio section's other rows take clicks";

    // Without a section the id is hashed directly under the video's scope, which tells this
    // Looping row from the one in the audio section.
    const ImVec2 looping = find("Video", video, "Looping", body);
    ASSERT_GE(looping.x, 0.0f) << "Looping under Properties takes the mouse";
    ui.click(looping, body);
    EXPECT_TRUE(video->audioConfig.isLoop);
}

TEST_F(ARPanels, TheFSMRowKeepsAUuidThatNamesNoMachine) {
    Tulm::VisualFSM::SaveLoadEditor& editor = Tulm::VisualFSM::SaveLoadEditor::instance();
    // The editor is a shared instance. Loading an empty set ensures that no machine left from
    // elsewhere answers to the uuid made below.
    editor.loadEmpty();
    auto* model = addItem<ModelItem>(addLayer(addStage(nullptr, "Ground"), LayerType::Object, "Object"));
    auto* appendix = static_cast<AppendixARModel*>(model->appendix(typeid(AppendixARModel)));
    ASSERT_NE(appendix, nullptr);
    Uuid gone;
    for (size_t i = 0; i < gone.bytes.size(); ++i) {
        gone.bytes[i] = uint8_t(0x40 + i);
    }
    appendix->fsm = gone;
    // Cleared after the uuid is assigned, so FSMChanged can only be raised by what follows.
    appendix->pendingFlags = 0;
    frame();
    EditableAppendixARModel panel;
    const auto body = HeadlessUI::inWindow("Model", ImVec2(420, 600), [&] { panel.render(appendix, false); });
    ui.frames(3, body);
    EXPECT_EQ(appendix->fsm, gone);
    EXPECT_EQ(appendix->pendingFlags & EditableAppendixARModel::FSMChanged, 0u);
    // The shared editor outlives this test, so its content is replaced before leaving.
    editor.load(nullptr);
}
