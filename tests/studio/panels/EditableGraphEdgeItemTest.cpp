// The edge panel's direction and weight rules.
#include "studio/panels/EditableGraphEdgeItem.h"

#include "studio/document/GraphEdgeItem.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
using namespace DocumentTree;

using EditableGraphEdge = TreeFixture;

// Checks how an edge's two weights are shown as one direction and one weight, and what a pick in
// the panel writes back. Each row gets a new edge, so the rows do not depend on each other.
TEST_F(EditableGraphEdge, DirectionAndWeightTable) {
    struct Case {
        const char* what;
        // x is the forward weight and y the backward one; -1 closes that way. {5, 3} is shown as
        // direction 2 with weight 5, {-1, 4} as direction 1 with weight 4.
        float2 before;
        int shownDirection;
        float shownWeight;
        int direction; // what the user picks
        float weight;
        float2 after;
        // Set when a way opens or closes, as in {-1, 4} to {4, 4}, but not when {4, -1} becomes
        // {7, -1}.
        bool endsChanged;
    } cases[] = {
        {"both closed stays untouched", {-1, -1}, 0, -1, 2, -1, {-1, -1}, false},
        {"a zero weight writes nothing", {3, 3}, 2, 3, 0, 0, {3, 3}, false},
        {"bidirectional to backward", {5, 3}, 2, 5, 1, 5, {-1, 5}, true},
        {"bidirectional to forward", {2, 2}, 2, 2, 0, 2, {2, -1}, true},
        {"backward to bidirectional", {-1, 4}, 1, 4, 2, 4, {4, 4}, true},
        {"a weight alone marks nothing", {4, -1}, 0, 4, 0, 7, {7, -1}, false},
    };
    Layer* layer = addLayer(addStage(), LayerType::Route);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphEdgeItem* edge = addItem<GraphEdgeItem>(layer);
        edge->weights = c.before;
        edge->pendingFlags = 0;
        EXPECT_EQ(GraphEdgeDirection(edge->weights), c.shownDirection);
        EXPECT_EQ(GraphEdgeShownWeight(edge->weights), c.shownWeight);
        ApplyGraphEdgeSetting(*edge, c.direction, c.weight);
        EXPECT_EQ(edge->weights, c.after);
        EXPECT_EQ((edge->pendingFlags & GraphEdgeItem::EndsChanged) != 0, c.endsChanged);
    }
}
