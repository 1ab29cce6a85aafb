// The panel-stamping tool's panel in the properties window: what a drag does, and why none can stamp here.
#include "studio/ar/ExpansionAR.h"
#include "studio/ar/PanelStampingModeInteractionHandler.h"

#include "ARFixture.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/document/Selection.h"

#include "Tulm/UI/HeadlessUI.h"
#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>

#include <string>

using namespace ARTest;
using Tulm::Studio::ExpansionRegistry;

namespace {

// Sets the tool through the global interaction mode, draws what the registered expansions put in
// the tool panel, and hands it back as plain text to search.
class PanelStampingPanel : public CurrentProjectFixture {
protected:
    // Runs even when a test ends early, so the stamping tool never stays current after it.
    ~PanelStampingPanel() override { global->interactionMode = 0; }
    // The text the expansion's tool panel draws in one frame, and whether it let the selection's panel follow.
    std::string panelText(bool* stopped = nullptr) {
        std::string text;
        bool drew = false;
        ui.frame(HeadlessUI::inWindow("Editable", ImVec2(400, 600), [&] {
            // From here ImGui also writes the text it draws into the context's log buffer. The
            // buffer has to be copied before LogFinish(), which empties it.
            ImGui::LogToBuffer();
            drew = ExpansionRegistry::instance().renderToolPanel();
            text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        }));
        if (stopped) {
            *stopped = drew;
        }
        return text;
    }

    HeadlessUI ui;
};

} // namespace

// Runs the same checks on a stage that can take a panel and on one that cannot; only the warning
// may differ.
TEST_F(PanelStampingPanel, ItSaysWhatADragDoesAndWhyNoneCanStamp) {
    Stage* taking = addStage(nullptr, "taking");
    Layer* objects = addLayer(taking, LayerType::Object, "objects");
    Stage* bare = addStage(nullptr, "bare");
    Layer* tour = addLayer(bare, LayerType::Tour, "tour");
    // This layer is never the current one. It makes the warning a statement about all layers of
    // the stage, not just the selected one.
    addLayer(bare, LayerType::Route, "routes");
    frame();
    const struct {
        const char* name;
        Stage* stage;
        Layer* layer; // the current one, as a click in the hierarchy leaves it
        const char* why; // null: no warning
    } cases[] = {
        {"a stage with a layer for models", taking, objects, nullptr},
        {"only a tour and a route layer", bare, tour, "No layer of this stage takes panels"},
    };
    global->interactionMode = ExpansionAR::kPanelStampingTool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        project->selection().setCurrentStage(c.stage);
        project->selection().setCurrentLayer(c.layer);
        frame();
        // Starts as true, so the false expected below has to come from the call.
        bool stopped = true;
        const std::string text = panelText(&stopped);
        EXPECT_NE(text.find("Mode - Stamp Panel"), std::string::npos) << text;
        EXPECT_NE(text.find("Drag over the floor and let go where the panel goes"), std::string::npos) << text;
        EXPECT_NE(text.find("A click alone makes none"), std::string::npos) << text;
        EXPECT_FALSE(stopped) << "the selection's panel follows, to edit a panel just stamped";
        if (c.why) {
            EXPECT_NE(text.find(std::string(Tulm::Icons::Warning) + " " + c.why), std::string::npos) << text;
        } else {
            // Looks for the icon alone, so a warning with any wording would fail here.
            EXPECT_EQ(text.find(Tulm::Icons::Warning), std::string::npos) << text;
        }
    }
    global->interactionMode = 0;
    // The same project and selection with the mode back at 0: the panel's title must go with the
    // tool.
    EXPECT_EQ(panelText().find("Mode - Stamp Panel"), std::string::npos) << "only while the tool is current";
}
