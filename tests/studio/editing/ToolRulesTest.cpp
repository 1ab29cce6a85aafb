// Which item type each tool makes and whether the current stage lets it be used.
#include "studio/editing/ToolRules.h"

#include "studio/core/GlobalContext.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::IsToolAvailable;
using Tulm::Studio::IntegrationUI::ToolInteractionMode;

namespace {

TEST(ToolRules, EachToolsItemType) {
    // Without an expansion that claims them, the expansion's tools fall to the table: 100 and 101 have no row.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, -1},
        {1, ItemType::Geometry},
        {2, ItemType::Geometry},
        {3, ItemType::Geometry},
        {4, ItemType::Geometry},
        {5, ItemType::GraphNode},
        {6, ItemType::Geometry},
        {7, ItemType::POI},
        {8, ItemType::Annotation},
        {9, -1},
        {10, 0},
        {100, 0},
        {-3, 0},
    };
    for (const auto& [tool, itemType] : cases) {
        EXPECT_EQ(ToolInteractionMode(tool), itemType) << tool;
    }
}

class ToolAvailability : public TreeFixture {
public:
    ToolAvailability() { GlobalContext::Instance()->SetProject(project); }
    ~ToolAvailability() override { GlobalContext::Instance()->SetProject(nullptr); }
};

TEST_F(ToolAvailability, DependsOnTheCurrentStagesLayers) {
    // No current stage: only the tools that make nothing (or that nobody knows) can be used.
    for (int32_t tool : {0, 9, 100, 42}) {
        EXPECT_TRUE(IsToolAvailable(tool)) << tool;
    }
    EXPECT_FALSE(IsToolAvailable(5));
    EXPECT_FALSE(IsToolAvailable(1));

    struct Case {
        std::vector<int32_t> layers;
        std::vector<int32_t> available;
        std::vector<int32_t> unavailable;
    };
    const Case cases[] = {
        {{}, {0, 9, 100}, {1, 5, 7, 8}},
        {{LayerType::Object}, {0, 9, 100}, {1, 5, 7, 8}},
        {{LayerType::Object, LayerType::Route}, {5, 0}, {1, 7, 8}},
        {{LayerType::General}, {1, 2, 3, 4, 5, 6, 7, 8}, {}},
        {{LayerType::Shape, LayerType::Symbol, LayerType::Labeling}, {1, 4, 6, 7, 8}, {5}},
    };
    for (const Case& c : cases) {
        Stage* stage = addStage();
        for (int32_t type : c.layers) {
            addLayer(stage, type);
        }
        project->selection().setCurrentStage(stage);
        for (int32_t tool : c.available) {
            EXPECT_TRUE(IsToolAvailable(tool)) << "tool " << tool << " with " << c.layers.size() << " layers";
        }
        for (int32_t tool : c.unavailable) {
            EXPECT_FALSE(IsToolAvailable(tool)) << "tool " << tool << " with " << c.layers.size() << " layers";
        }
    }
}

} // namespace
