#include "Tulm/Scene/NodeManager.h"

#include "SharedContext.h"
#include "Tulm/Scene/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(NodeManager, NodesHaveRowsThatMoveWhenOthersGo) {
    Tulm::Context* context = sharedContext();
    Tulm::NodeManager* nodes = context->getNodeManager();
    const uint32_t before = nodes->getInstanceCount();
    auto* a = new Tulm::Node(context);
    auto* b = new Tulm::Node(context);
    EXPECT_EQ(nodes->getInstanceCount(), before + 2);
    EXPECT_EQ(nodes->getNode(nodes->getInstance(b->getEntity().getId())), b);
    const uint32_t goneEntity = a->getEntity().getId();
    context->destroy(a);
    EXPECT_EQ(nodes->getInstanceCount(), before + 1);
    // b took a's row and is still found by its entity.
    EXPECT_EQ(nodes->getNode(nodes->getInstance(b->getEntity().getId())), b);
    EXPECT_EQ(nodes->getInstance(goneEntity), 0u);
    context->destroy(b);
}

// Rows are found by the entity's index bits; ids that share those bits (not the engine's own) still keep rows of
// their own, whichever of them goes first and whichever row moves into a hole.
TEST(NodeManager, EntitiesSharingIndexBitsKeepTheirOwnRows) {
    constexpr uint32_t Twin = 1u << 17;
    struct Case {
        const char* what;
        std::vector<uint32_t> made;
        uint32_t gone;
    };
    const Case cases[] = {
        {"the first of two twins goes", {7, 7 + Twin}, 7},
        {"the second of two twins goes", {7, 7 + Twin}, 7 + Twin},
        {"a twin's row moves into the hole", {7, 9, 7 + Twin}, 9},
        {"the table's twin goes and the last row moves", {7, 7 + Twin, 7 + 2 * Twin, 11}, 7},
    };
    for (const Case& c : cases) {
        Tulm::NodeManager nodes;
        for (uint32_t entity : c.made) {
            const uint32_t row = nodes.create(entity);
            ASSERT_NE(row, 0u) << c.what;
            EXPECT_EQ(nodes.create(entity), row) << c.what << ": made once";
        }
        nodes.destroy(c.gone);
        EXPECT_EQ(nodes.getInstance(c.gone), 0u) << c.what;
        EXPECT_EQ(nodes.getInstanceCount(), uint32_t(c.made.size())) << c.what;
        std::vector<uint32_t> rows;
        for (uint32_t entity : c.made) {
            if (entity != c.gone) {
                const uint32_t row = nodes.getInstance(entity);
                EXPECT_NE(row, 0u) << c.what << ", entity " << entity;
                EXPECT_LT(row, nodes.getInstanceCount()) << c.what;
                rows.push_back(row);
            }
        }
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end()) << c.what << ": rows apart";
    }
}
