/*
 * Checks the registry that passes editor questions on to its expansions, and the store of stage
 * templates. The registry keeps one expansion per type and skips disabled ones. A question goes
 * from one expansion to the next until one says yes, while update goes to each enabled expansion.
 * The program-load test works on the shared registry and must leave it enabled; the others build
 * their own, with probes that count calls.
 */
#include "studio/core/ExpansionRegistry.h"

#include "studio/ar/ExpansionAR.h"
#include "studio/core/GlobalContext.h"
#include "studio/windows/HierarchyView.h"
#include "studio/shell/ProgramRegistrations.h"
#include "studio/core/StageTemplateRegistry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

using namespace Tulm::Studio;
using IntegrationUI::ExpansionAR;
using IntegrationUI::ExpansionBase;

namespace {

// Counts its calls and answers as told.
class Probe : public ExpansionBase {
public:
    // Writes the item type only when it answers yes, so a refused question leaves the caller's
    // value as it was.
    bool toolItemType(int32_t tool, int32_t& itemType) override {
        ++calls;
        if (answer) {
            itemType = 7;
        }
        return answer;
    }
    void update() override { ++calls; }
    int calls = 0;
    bool answer = false;
};

// A type of its own, since the registry refuses a second expansion of the same type.
class OtherProbe : public Probe {};

} // namespace

TEST(ExpansionRegistry, ProgramLoadRegistersAROnly) {
    RegisterAtProgramLoad();
    ExpansionRegistry& registry = ExpansionRegistry::instance();
    // The AR expansion carries the state-machine editor's window: nothing else is registered.
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.find("VisualFSM"), nullptr);
    ASSERT_NE(LoadedExpansionAR(), nullptr);
    EXPECT_EQ(registry.find("AR"), LoadedExpansionAR());
    EXPECT_EQ(LoadedGlobalContext(), GlobalContext::Instance());
    EXPECT_EQ(registry.registerExpansion<ExpansionAR>("AR"), nullptr);
    // A new name does not help: the type alone decides, and a refusal gives null.
    EXPECT_EQ(registry.registerExpansion<ExpansionAR>("AR again"), nullptr);
    // Loading a second time adds nothing, so the call may be repeated.
    RegisterAtProgramLoad();
    EXPECT_EQ(registry.size(), 1u);

    int32_t itemType = -1;
    EXPECT_TRUE(registry.toolItemType(101, itemType));
    EXPECT_EQ(itemType, 2);
    // Reset to a value no answer gives, to show that tool 100 leaves it untouched.
    itemType = -1;
    EXPECT_FALSE(registry.toolItemType(100, itemType));
    EXPECT_EQ(itemType, -1);
    LoadedExpansionAR()->setEnabled(false);
    EXPECT_FALSE(registry.toolItemType(101, itemType));
    EXPECT_FALSE(registry.layerAcceptsItemType(2, nullptr));
    // This expansion is shared by the whole process, so it is switched on again for whatever runs
    // next.
    LoadedExpansionAR()->setEnabled(true);
}

TEST(ExpansionRegistry, FanOutsSkipTheDisabledAndStopAtTheFirstTrue) {
    ExpansionRegistry registry;
    Probe* a = registry.registerExpansion<Probe>("A");
    OtherProbe* b = registry.registerExpansion<OtherProbe>("B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(registry.registerExpansion<Probe>("C"), nullptr); // the same type under a second name

    a->answer = b->answer = true;
    int32_t itemType = 0;
    EXPECT_TRUE(registry.toolItemType(5, itemType));
    // The sum is checked, not the single counters, so the test does not fix which probe is asked
    // first.
    EXPECT_EQ(a->calls + b->calls, 1);
    EXPECT_EQ(itemType, 7);

    a->calls = b->calls = 0;
    a->answer = b->answer = false;
    EXPECT_FALSE(registry.toolItemType(5, itemType));
    // With no yes to stop at, both probes are asked.
    EXPECT_EQ(a->calls + b->calls, 2);

    a->calls = b->calls = 0;
    a->enabledChanged = false;
    a->setEnabled(false);
    EXPECT_TRUE(a->enabledChanged);
    registry.update();
    registry.initializeAll();
    EXPECT_FALSE(registry.toolItemType(5, itemType));
    EXPECT_EQ(a->calls, 0);
    // One call from update and one from toolItemType. The probes do not count initializeAll, as
    // they do not override it.
    EXPECT_EQ(b->calls, 2);
}

TEST(StageTemplateRegistry, TheDefaultStageHasElevenLayersAndStaysFirst) {
    ExpansionRegistry registry;
    registry.registerExpansion<Probe>("A");
    const std::string_view* text = StageTemplateRegistry::find(StageTemplateRegistry::kDefaultName);
    ASSERT_NE(text, nullptr);
    StageTemplateRegistry::add(StageTemplateRegistry::kDefaultName, "{}");
    // Comparing the data pointers shows that the first text itself is still stored, and that the
    // "{}" added under its name was ignored.
    EXPECT_EQ(StageTemplateRegistry::find(StageTemplateRegistry::kDefaultName)->data(), text->data());
    EXPECT_EQ(StageTemplateRegistry::find("none"), nullptr);

    const auto stage = nlohmann::json::parse(*text);
    EXPECT_EQ(stage["id"], 1);
    EXPECT_EQ(stage["name"], "Stage");
    EXPECT_EQ(stage["itemType"], 0);
    const auto& layers = stage["layers"];
    ASSERT_EQ(layers.size(), 11u);
    const std::vector<std::string> names = {"Reference", "Ground", "Block",     "Sector",      "Object",  "Facility",
                                            "POI",       "Route",  "3D Object", "Street View", "Labeling"};
    for (size_t i = 0; i < layers.size(); ++i) {
        // Ids run on from the stage's own 1, so the eleven layers take 2 to 12.
        EXPECT_EQ(layers[i]["id"], static_cast<int>(i) + 2);
        EXPECT_EQ(layers[i]["name"], names[i]);
        EXPECT_EQ(layers[i]["itemType"], 1);
        EXPECT_EQ(layers[i]["stage"], 1);
        EXPECT_TRUE(layers[i]["items"].empty());
    }
    // Index 2 is "Block", index 3 "Sector" and index 10 "Labeling", following the list of names
    // above.
    EXPECT_FALSE(layers[2].contains("immutable"));
    EXPECT_EQ(layers[3]["usage"], 1);
    EXPECT_EQ(layers[10]["layerType"], 7);

    IntegrationUI::HierarchyView view;
    EXPECT_EQ(view.newStageTemplate, StageTemplateRegistry::kDefaultName);
    EXPECT_TRUE(view.newStageName.empty() && view.newLayerName.empty() && !view.projectChanged);
}
