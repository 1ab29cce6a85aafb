// The state-machine canvas as the editor draws it, in a real window through the UI screen: the door machine of
// the test data at zoom 0.5, 1 and 2 against reference images (nodes, title bars, pins, tags, the time-based,
// flag and plain links, the grid).
#include "TestPaths.h"
#include "Tulm/Runtime/UIReadback.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FSMProjectFile.h"
#include "Tulm/VisualFSM/NodeEditor.h"
#include "studio/fsm/EditorWindow.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using namespace Tulm::VisualFSM;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

std::unique_ptr<FSMProject> showcase() {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/visualfsm/showcase-v4.json");
    std::stringstream text;
    text << in.rdbuf();
    std::unique_ptr<FSMProject> project;
    EXPECT_TRUE(LoadFSMProject(project, nlohmann::json::parse(text.str())));
    return project;
}

FSM* door(FSMProject& project) {
    for (const auto& [uuid, fsm] : project.FSMs) {
        if (fsm->name == "Door") {
            return fsm;
        }
    }
    return nullptr;
}

using NodeEditorCanvas = UIReadback;

} // namespace

TEST_F(NodeEditorCanvas, TheDoorMachineMatchesItsReferenceAtThreeZooms) {
    std::unique_ptr<FSMProject> project = showcase();
    FSM* fsm = door(*project);
    ASSERT_NE(fsm, nullptr);
    for (const auto& [zoom, name] : {std::pair{0.5f, "canvas-zoom-0.5.png"}, std::pair{1.0f, "canvas-zoom-1.png"},
                                     std::pair{2.0f, "canvas-zoom-2.png"}}) {
        SCOPED_TRACE(name);
        NodeEditor editor;
        editor.style = EditorWindow::canvasStyle();
        editor.makeCurrent();
        fsm->editorFlags |= Component::PlaceNodes;
        int frame = 0;
        const std::vector<uint8_t> pixels = draw(kWidth, kHeight, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
            ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
            fsm->renderNode();
            ImGui::End();
            // After the first frames have placed the nodes, a fixed view: the reference does not depend on the fit.
            if (++frame >= 2) {
                editor.setZoom(zoom);
                editor.setPanning(ImVec2(40, 60));
            }
        });
        expectReference(pixels, kWidth, kHeight, std::string(VELMORA_TEST_DATA) + "/visualfsm/" + name);
    }
}
