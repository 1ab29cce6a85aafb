// What the inspector shows for no, one or several selected objects, and headers that keep their state.
#include "studio/panels/PropertyPanelDispatch.h"

#include "studio/panels/EditableBase.h"
#include "studio/core/ExpansionBase.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DocumentTree;

namespace {

// Which panel or hook drew, in order, for the class it was registered for.
std::vector<std::string>& drawn() {
    // One log shared by the panels and the hook, so it also shows the order in which they drew.
    static std::vector<std::string> log;
    return log;
}

// Class is not used in the body; it gives each registration a panel type of its own. The line
// names the class of the object passed in, not the one registered.
template <typename Class> class SinglePanel : public EditableBase {
public:
    void render(TypeBase* object, bool) override {
        drawn().push_back(std::string("single ") + object->typeFactory()->typeName());
    }
};

// Records the classes of the objects it lists: the selected objects of its class, in selection order.
template <typename Class> class MultiplePanel : public EditableMultipleBase {
public:
    void render(TypeBase* project, bool) override {
        std::string line = "multiple";
        // The panel is given the project, not a list, and picks its objects from the selection
        // itself. With a model, a cloud and a model selected it names two models.
        for (Identifiable* object : static_cast<Project*>(project)->selection().list()) {
            if (object->typeInfo() == typeid(Class)) {
                line += std::string(" ") + object->typeFactory()->typeName();
            }
        }
        drawn().push_back(line);
    }
};

// Logs the number of objects it is handed, whatever their class, so in a mixed selection its count
// can be higher than the number of names the panel lists.
class HookExpansion : public ExpansionBase {
public:
    bool renderEditable(Identifiable*, void*) override {
        drawn().push_back("hook single");
        return false;
    }
    bool renderEditableMultiple(const std::vector<Identifiable*>& objects, void*) override {
        drawn().push_back("hook multiple " + std::to_string(objects.size()));
        return false;
    }
    bool renderToolPanel() override { return toolPanel; }
    bool toolPanel = false;
};

// A constant with an initializer, so that the registration runs before the tests start.
// FakePointCloud gets no panel here, and the cases for a class without one rely on that.
const bool registeredPanels = [] {
    Registerable<EditableBase>::registerType<SinglePanel<Project>>(typeid(Project));
    Registerable<EditableBase>::registerType<SinglePanel<FakeModel>>(typeid(FakeModel));
    Registerable<EditableMultipleBase>::registerType<MultiplePanel<FakeModel>>(typeid(FakeModel));
    return true;
}();

class Inspector : public TreeFixture {
protected:
    Inspector() {
        stage = addStage(nullptr, "stage");
        layer = addLayer(stage);
        models = {addItem<FakeModel>(layer, "m1"), addItem<FakeModel>(layer, "m2")};
        cloud = addItem<FakePointCloud>(layer, "cloud");
        frame();
        // The registry outlives the fixture. From the second test on the name is taken and the
        // result is null, so the existing hook is fetched instead.
        hooks = Tulm::Studio::ExpansionRegistry::instance().registerExpansion<HookExpansion>("test.inspector");
        if (!hooks) {
            hooks = static_cast<HookExpansion*>(Tulm::Studio::ExpansionRegistry::instance().find("test.inspector"));
        }
        // The same hook object serves all tests, so its switch is reset for each.
        hooks->toolPanel = false;
        drawn().clear();
    }
    // Selects the objects, draws one inspector frame and returns what was logged in it.
    std::vector<std::string> show(const std::vector<Identifiable*>& selected, int32_t mode = 0, bool measure = false) {
        project->selection().mixedSelectionAllowed = true;
        project->selection().Assign(selected);
        frame();
        // Cleared after the tree's own frame, so that only RenderInspector adds to the result.
        drawn().clear();
        ui.frame([&] {
            ImGui::Begin("Editable");
            RenderInspector(project, mode, measure);
            ImGui::End();
        });
        return drawn();
    }

    HeadlessUI ui;
    Stage* stage;
    Layer* layer;
    std::vector<Identifiable*> models;
    Identifiable* cloud;
    HookExpansion* hooks = nullptr;
};

using Strings = std::vector<std::string>;

} // namespace

// The first selected object picks the panel, while the hook gets the whole selection. For
// {models[1], cloud, models[0]} the panel lists two models and the hook counts 3; with the cloud
// first, only the hook draws.
TEST_F(Inspector, DispatchTable) {
    struct Case {
        const char* name;
        std::vector<Identifiable*> selected;
        Strings expected;
    } cases[] = {
        {"nothing selected: the project panel", {}, {"single Project"}},
        {"one object: its panel, then the hook", {models[0]}, {"single FakeModel", "hook single"}},
        {"several: the first one's class", {models[0], models[1]}, {"multiple FakeModel FakeModel", "hook multiple 2"}},
        {"mixed, first class decides",
         {models[1], cloud, models[0]},
         {"multiple FakeModel FakeModel", "hook multiple 3"}},
        {"mixed, first class has no multiple panel", {cloud, models[0]}, {"hook multiple 2"}},
        {"a class without panel: hooks still run", {cloud}, {"hook single"}},
        {"a stage and a layer", {stage, layer}, {"hook multiple 2"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(c.selected), c.expected) << c.name;
    }
}

TEST_F(Inspector, ToolModesAndMeasureHelper) {
    int toolPanels = 0;
    int measure = 0;
    auto& panels = InspectorToolPanels::instance();
    // These callbacks hold references to the counters above, so they must be taken out again
    // before the test returns.
    panels.toolPanel = [&](int32_t) { ++toolPanels; };
    panels.measurePreferences = [&] { ++measure; };
    // An empty selection would bring up the project panel; with measure set, the measure callback
    // takes its place.
    EXPECT_EQ(show({}, 0, true), Strings{});
    EXPECT_EQ(measure, 1);
    // In a tool mode the callback runs instead of the object's panel and hook, even though a model
    // is selected.
    EXPECT_EQ(show({models[0]}, 3), Strings{});
    EXPECT_EQ(toolPanels, 1);
    hooks->toolPanel = true; // the expansion's tool panel ends the inspector
    EXPECT_EQ(show({models[0]}, 9), Strings{});
    EXPECT_EQ(show({}, 101), Strings{});
    hooks->toolPanel = false;
    EXPECT_EQ(show({}, 6), Strings{}); // nothing selected outside select mode: empty
    // Puts empty callbacks back into the shared instance.
    panels = InspectorToolPanels{};
}

TEST_F(Inspector, RenderEditableFalseWithoutPanel) {
    ui.frame([&] {
        ImGui::Begin("Editable");
        // Called directly, not through the inspector, so no hook runs and the log holds just the
        // one panel. A class without a panel and a null object both give false.
        EXPECT_TRUE(RenderEditable(models[0], false));
        EXPECT_FALSE(RenderEditable(cloud, false));
        EXPECT_FALSE(RenderEditable(nullptr, false));
        ImGui::End();
    });
    EXPECT_EQ(drawn(), Strings{"single FakeModel"});
}

TEST(TranslatedCollapsingHeader, OpenStateSurvivesALocaleSwitch) {
    HeadlessUI ui;
    // The current table is changed in place; a new text for the same key is what a locale switch
    // looks like to the header.
    auto& texts = *Tulm::Studio::TextTable::instance().current();
    bool open = true;
    ImVec2 header;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("panel");
        open = TranslatedCollapsingHeader("Properties", true);
        // Read straight after the header, while it is still ImGui's last item.
        header = ImVec2(ImGui::GetItemRectMin().x + 40, ImGui::GetItemRectMin().y + 5);
        ImGui::End();
    };
    ui.frame(draw);
    EXPECT_TRUE(open);
    ui.click(header, draw);
    EXPECT_FALSE(open);
    texts["Properties"] = "Eigenschaften";
    // The header is open by default. If its id came from the shown text, the new text would make
    // it a new header, and it would be open again.
    ui.frames(2, draw);
    EXPECT_FALSE(open);
    // The table outlives the test, so the entry must not stay in it.
    texts.erase("Properties");
}

TEST(TranslatedLabel, Scheme) {
    auto& texts = *Tulm::Studio::TextTable::instance().current();
    texts["panel.empty"] = "";
    // A key without a translation is shown as it is. The key is repeated after "###", so the id
    // stays the same whatever text stands in front.
    EXPECT_STREQ(TranslatedLabel("Stage"), "Stage###Stage");
    EXPECT_STREQ(TranslatedLabel("panel.empty"), "##panel.empty");
    EXPECT_STREQ(TranslatedLabel(""), "##");
    // Text, "###" and key would need 600 + 3 + 600 = 1203 characters, far more than the 511 that
    // are kept.
    const std::string longKey(600, 'k');
    EXPECT_EQ(std::string(TranslatedLabel(longKey.c_str())).size(), 511u); // cut to the scratch buffer
    texts.erase("panel.empty");
}
