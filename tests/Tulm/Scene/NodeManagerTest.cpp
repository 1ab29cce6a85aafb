#include "Tulm/Scene/NodeManager.h"

#include "SharedContext.h"
#include "Tulm/Scene/Node.h"

#include <gtest/gtest.h>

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
