// The "Editable" window's choice of panel by selection, tool and measure flag, and the tool panels' own rules:
// Tab flips "shape.as.lines" once per press, the stamp templates step and wrap, and a click
// on the current label template leaves none current.
#include "studio/panels/ToolPanels.h"

#include "studio/panels/EditableBase.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/MeasureHelperSettings.h"
#include "studio/panels/PropertyPanelDispatch.h"
#include "studio/document/AnnotationItem.h"
#include "studio/plan/ShapeTemplates.h"

#include "Tulm/Input/KeyCodes.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;

namespace {

// The log is a function-local static, built at its first use and shared by the test's panels and
// the wrapped hooks. Entries stand in the order the draw calls were made, so a case can compare
// the whole list.
std::vector<std::string>& shown() {
    static std::vector<std::string> log;
    return log;
}

// A model kind of this test's own, so that its panels are the ones registered for it.
class PanelModel : public FakeModel {
public:
    const std::type_info& typeInfo() const override { return typeid(PanelModel); }
    TypeFactoryBase* typeFactory() const override;
};
class PanelModelFactory final : public DocumentTypeFactory<PanelModel, PanelModelFactory> {
public:
    const char* typeName() const override { return "PanelModel"; }
    Statable* create() const override { return new PanelModel(); }
};
// Defined after the factory because its body needs the complete PanelModelFactory, while the
// factory itself needs the complete PanelModel to derive from and to create.
TypeFactoryBase* PanelModel::typeFactory() const {
    return &PanelModelFactory::instance();
}
class ModelPanel : public EditableBase {
public:
    void render(TypeBase*, bool) override { shown().push_back("model"); }
};
class ModelsPanel : public EditableMultipleBase {
public:
    // The cast tells what the window hands to a panel for several objects: the project, not one of
    // the selected items. Anything else logs "?" and fails the comparison.
    void render(TypeBase* object, bool) override {
        shown().push_back(dynamic_cast<Project*>(object) ? "models of project" : "?");
    }
};

// The lambda is called on the spot, so the registrations run while the file's globals are
// initialised, before a test draws. The bool has no other use than to give them an initialiser to
// run in.
const bool registeredPanels = [] {
    TypeFactoryRegistry::instance().add(typeid(PanelModel), &PanelModelFactory::instance(), "PanelModel");
    Registerable<EditableBase>::registerType<ModelPanel>(typeid(PanelModel));
    Registerable<EditableMultipleBase>::registerType<ModelsPanel>(typeid(PanelModel));
    return true;
}();

class ToolPanels : public TreeFixture {
protected:
    ToolPanels() {
        // Must come first: the hooks copied below are the ones this call installs, and the
        // wrappers pass on to those copies.
        InstallToolPanels();
        // Record which hook the window chose, then draw the real panel.
        InspectorToolPanels& panels = InspectorToolPanels::instance();
        auto tool = panels.toolPanel;
        auto measure = panels.measurePreferences;
        // The old hook is captured by value. A wrapper that looked up panels.toolPanel when called
        // would find itself there and never stop recursing.
        panels.toolPanel = [tool](int32_t mode) {
            shown().push_back("tool " + std::to_string(mode));
            tool(mode);
        };
        panels.measurePreferences = [measure] {
            shown().push_back("measure");
            measure();
        };
        stage = addStage(nullptr, "floor");
        layer = addLayer(stage, LayerType::General, "general");
        a = addItem<PanelModel>(layer, "a");
        b = addItem<PanelModel>(layer, "b");
        cloud = addItem<FakePointCloud>(layer, "cloud");
        frame();
        project->selection().setCurrentStage(stage);
        GlobalContext::Instance()->SetProject(project);
    }
    // The hooks, the project pointer, the tool and the flags belong to singletons that outlive the
    // fixture, so they are put back for the next test. This body runs before the base fixture is
    // torn down, so the global context has let go of the project by then.
    ~ToolPanels() override {
        InspectorToolPanels::instance() = InspectorToolPanels{};
        GlobalContext* global = GlobalContext::Instance();
        global->SetProject(nullptr);
        global->interactionMode = 0;
        global->ClearFlag("helper.measure");
        global->ClearFlag("shape.as.lines");
    }
    // Sets the selection, the tool and the measure flag anew on each call, so the cases can share
    // one fixture without one leaking into the next. Returns what a single frame of the inspector
    // logged.
    std::vector<std::string> editable(const std::vector<Identifiable*>& selected, int32_t tool, bool measure) {
        // Set before Assign, since one case selects a point cloud between two PanelModels.
        project->selection().mixedSelectionAllowed = true;
        project->selection().Assign(selected);
        frame();
        GlobalContext* global = GlobalContext::Instance();
        global->interactionMode = tool;
        measure ? global->SetFlag("helper.measure") : global->ClearFlag("helper.measure");
        // Cleared after frame(), right before the inspector is drawn, so the result holds nothing
        // from earlier cases or from the tree's own frame.
        shown().clear();
        ui.frame(window([] { RenderInspector(); }));
        return shown();
    }
    static std::function<void()> window(std::function<void()> body) {
        return HeadlessUI::inWindow("Editable", ImVec2(400, 600), std::move(body));
    }

    HeadlessUI ui;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
    Identifiable* a = nullptr;
    Identifiable* b = nullptr;
    Identifiable* cloud = nullptr;
};

using Strings = std::vector<std::string>;

// The rows pin the order of precedence. Tools 1 to 5, 7 and 8 draw their own panel even with an
// object selected, tools 6 and 9 leave the object's panel in place, and tool 8 wins over the
// measure flag. An empty expected list means that neither a panel of this test nor a hook was
// reached.
TEST_F(ToolPanels, TheEditableWindowsChoices) {
    struct Case {
        const char* name;
        std::vector<Identifiable*> selected;
        int32_t tool;
        bool measure;
        Strings expected;
    } cases[] = {
        {"nothing selected, select tool: the project's panel, no tool hook", {}, 0, false, {}},
        {"nothing selected, measure helper on", {}, 0, true, {"measure"}},
        {"one object", {a}, 0, false, {"model"}},
        {"three objects of two types: the first's panel for several", {a, cloud, b}, 0, false, {"models of project"}},
        {"shape drawing", {}, 1, false, {"tool 1"}},
        {"rectangle drawing", {a}, 2, false, {"tool 2"}},
        {"ellipse drawing", {}, 3, false, {"tool 3"}},
        {"stamping replaces the object's panel", {a}, 4, false, {"tool 4"}},
        {"graph drawing", {}, 5, false, {"tool 5"}},
        {"shape editing: the object's panel", {a}, 6, false, {"model"}},
        {"POI stamping", {}, 7, false, {"tool 7"}},
        {"labeling", {a}, 8, true, {"tool 8"}},
        {"link mode: the object's panel", {a}, 9, false, {"model"}},
        {"an expansion tool without a panel, nothing selected", {}, 100, false, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editable(c.selected, c.tool, c.measure), c.expected) << c.name;
    }
}

// The first frame shows that drawing alone leaves the flag off. Holding Tab for 30 frames then
// flips it once, to true, and the frame drawn after the release lets the next tap count as a new
// press, which flips it back to false.
TEST_F(ToolPanels, TabFlipsShapeAsLinesOncePerPress) {
    GlobalContext* global = GlobalContext::Instance();
    const auto body = window([] { RenderDrawShapePanel(1); });
    ui.frame(body);
    EXPECT_FALSE(global->GetFlag("shape.as.lines", false));
    ui.setKey(Tulm::KeyCode::kTab, true);
    ui.frames(30, body); // held: no repeat
    EXPECT_TRUE(global->GetFlag("shape.as.lines", false));
    ui.setKey(Tulm::KeyCode::kTab, false);
    ui.frame(body);
    ui.tap(Tulm::KeyCode::kTab, body);
    EXPECT_FALSE(global->GetFlag("shape.as.lines", false));
}

// Each drawing tool's panel says what its clicks do: the rectangle and ellipse take three, the shape closes on
// its first corner.
TEST_F(ToolPanels, DrawingToolsSayWhatTheirClicksDo) {
    struct Case {
        int32_t tool;
        const char* words;
    };
    const Case cases[] = {
        {1, "first corner again"}, {2, "Three clicks"}, {2, "rectangle"}, {3, "Three clicks"},
        {3, "ellipse"}, {4, "stamps the template"}, {5, "adds a node"},
    };
    for (const Case& c : cases) {
        std::string text;
        const auto body = window([&] {
            // Logging makes ImGui write the text of the widgets drawn into its log buffer. The
            // text has to be copied before LogFinish, which empties that buffer.
            ImGui::LogToBuffer();
            InspectorToolPanels::instance().toolPanel(c.tool);
            text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        ui.frame(body);
        EXPECT_NE(text.find(c.words), std::string::npos) << "tool " << c.tool << " reads: " << text;
    }
}

// The stamp tool's panel tells why its last third click stamped nothing, under what its clicks do.
TEST_F(ToolPanels, TheStampPanelSaysWhyNothingWasStamped) {
    ShapeTemplates templates;
    templates.templates.resize(1);
    std::string text;
    const auto body = window([&] {
        ImGui::LogToBuffer();
        RenderStampShapePanel(templates);
        text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
    });
    ui.frame(body);
    EXPECT_NE(text.find("stamps the template"), std::string::npos) << text;
    // Checked before the refusal is set, so the warning found missing here cannot be a leftover of
    // an earlier frame.
    EXPECT_EQ(text.find(Tulm::Icons::Warning), std::string::npos) << "no warning while nothing was refused: " << text;
    templates.refusal = "Too small for \"Stairs\": a copy needs 1.30 by 1.00, the area is 1.00 by 3.00.";
    ui.frame(body);
    EXPECT_NE(text.find(templates.refusal), std::string::npos) << text;
    // npos is the largest size_t, so this comparison alone would also pass with the refusal
    // missing; the check before it rules that out.
    EXPECT_LT(text.find("stamps the template"), text.find(templates.refusal)) << "under the clicks' hint";
}

// The list is captured by reference, so the resize shows in the next frame. From -1 the four taps
// give 0, 1 and 2, and then 0 again past the last of the three templates.
TEST_F(ToolPanels, TabStepsTheStampTemplatesAndWraps) {
    ShapeTemplates templates;
    const auto body = window([&] { RenderStampShapePanel(templates); });
    ui.tap(Tulm::KeyCode::kTab, body);
    EXPECT_EQ(templates.currentIndex(), -1) << "an empty list keeps no template";
    templates.templates.resize(3);
    for (int expected : {0, 1, 2, 0}) {
        ui.tap(Tulm::KeyCode::kTab, body);
        EXPECT_EQ(templates.currentIndex(), expected);
    }
}

TEST_F(ToolPanels, ClickingTheCurrentTemplateLeavesNoneCurrent) {
    auto* first = project->create<AnnotationItem>("first");
    auto* second = project->create<AnnotationItem>("second");
    project->annotationPrototypes = {first, second};
    // Starts on the second template, so the first click on row 0 is a change from 1 to 0 and the
    // second one is a click on the current row.
    project->currentPrototype = 1;
    std::vector<ImVec2> rows;
    const auto body = window([&] {
        // The body runs once for each frame drawn, so the list is emptied each time; otherwise it
        // would grow by two points a frame and the size check would fail.
        rows.clear();
        for (AnnotationItem* item : project->annotationPrototypes) {
            RenderLabelingTemplateRow(*project, *item);
            // The item rectangle is that of the last widget the row submitted, so it has to be
            // read before the next row is drawn. The point lies just inside its top left corner.
            rows.push_back(ImVec2(ImGui::GetItemRectMin().x + 2, ImGui::GetItemRectMin().y + 4));
        }
    });
    ui.frame(body);
    ASSERT_EQ(rows.size(), 2u);
    ui.click(rows[0], body);
    EXPECT_EQ(project->currentPrototype, 0);
    ui.click(rows[0], body);
    EXPECT_EQ(project->currentPrototype, -1);
}

} // namespace
