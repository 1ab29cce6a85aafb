#include "Tulm/Scene/NodeManager.h"

#include "CapturedLog.h"
#include "SharedContext.h"
#include "Tulm/Scene/Node.h"

#include <filament/TransformManager.h>
#include <gtest/gtest.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The rows that hold `node` (exactly one while it lives).
std::vector<uint32_t> rowsOf(const Tulm::NodeManager& nodes, const Tulm::Node* node) {
    std::vector<uint32_t> rows;
    for (uint32_t r = 1; r < nodes.getInstanceCount(); ++r) {
        if (nodes.getNode(r) == node) {
            rows.push_back(r);
        }
    }
    return rows;
}

} // namespace

TEST(NodeManager, NodesHaveRowsThatMoveWhenOthersGo) {
    Tulm::Context* context = sharedContext();
    Tulm::NodeManager* nodes = context->getNodeManager();
    const uint32_t before = nodes->getInstanceCount();
    auto* a = new Tulm::Node(context);
    auto* b = new Tulm::Node(context);
    EXPECT_EQ(nodes->getInstanceCount(), before + 2);
    EXPECT_EQ(rowsOf(*nodes, b), std::vector<uint32_t>{before + 1});
    EXPECT_FALSE(a->hasEntities()) << "a row needs no engine entity";
    context->destroy(a);
    EXPECT_EQ(nodes->getInstanceCount(), before + 1);
    // b took a's row, and its parent and children still find it there.
    EXPECT_EQ(rowsOf(*nodes, b), std::vector<uint32_t>{before});
    EXPECT_TRUE(rowsOf(*nodes, a).empty());
    context->destroy(b);
}

// Whichever node goes, every other one is in exactly one row and keeps its parent, children and siblings, the
// node moved into the hole included.
TEST(NodeManager, RowsFollowTheirNodesWhicheverGoes) {
    struct Case {
        const char* what;
        // Parents by index, -1 for a root; made in this order.
        std::vector<int> parents;
        int gone;
    };
    const Case cases[] = {
        {"the first of three roots goes", {-1, -1, -1}, 0},
        {"the last row goes: nothing moves", {-1, -1, -1}, 2},
        {"a parent goes: its children become roots", {-1, 0, 0, 1}, 0},
        {"the head of a child list goes", {-1, 0, 0, 0}, 3},
        {"a middle sibling goes while the last row is a grandchild", {-1, 0, 0, 0, 2}, 2},
        {"the moved last row is the head of its parent's list", {-1, -1, 1, 1}, 0},
    };
    Tulm::Context* context = sharedContext();
    Tulm::NodeManager* nodes = context->getNodeManager();
    for (const Case& c : cases) {
        std::vector<Tulm::Node*> made;
        for (int p : c.parents) {
            made.push_back(new Tulm::Node(context));
            if (p >= 0) {
                made.back()->setParent(made[size_t(p)]);
            }
        }
        context->destroy(made[size_t(c.gone)]);
        for (size_t i = 0; i < made.size(); ++i) {
            if (int(i) == c.gone) {
                continue;
            }
            Tulm::Node* n = made[i];
            EXPECT_EQ(rowsOf(*nodes, n).size(), 1u) << c.what << ", node " << i;
            const int p = c.parents[i];
            Tulm::Node* parent = p >= 0 && p != c.gone ? made[size_t(p)] : nullptr;
            EXPECT_EQ(n->getParent(), parent) << c.what << ", node " << i;
            std::string expected;
            for (size_t k = made.size(); k-- > 0;) {
                if (int(k) != c.gone && c.parents[k] == int(i)) {
                    expected += std::to_string(k);
                }
            }
            std::vector<Tulm::Node*> kids(n->childCount());
            n->getChildren(kids.data(), kids.size());
            std::string got;
            for (Tulm::Node* k : kids) {
                got += std::to_string(std::find(made.begin(), made.end(), k) - made.begin());
            }
            EXPECT_EQ(got, expected) << c.what << ", children of node " << i << ", newest first";
        }
        for (size_t i = 0; i < made.size(); ++i) {
            if (int(i) != c.gone) {
                context->destroy(made[i]);
            }
        }
    }
}

// With every engine entity taken, nodes that need theirs are refused: one log line and one call of the shortage
// handler for the whole shortage, however many nodes it refuses; the nodes are still placed and walked. Once every
// refused node took its entities or went, the next refusal is a new shortage.
TEST(NodeManager, RunningOutOfEntitiesIsToldOnceAndTheNodesStayPlaced) {
    Tulm::Context* context = sharedContext();
    Tulm::NodeManager* nodes = context->getNodeManager();
    utils::EntityManager& entities = *context->getEntityManager();
    // Holds every entity the engine has left, and gives them back however the test ends.
    struct Hoard {
        explicit Hoard(utils::EntityManager& m) : manager(m) {}
        ~Hoard() { release(); }
        void take() {
            for (utils::Entity e = manager.create(); !e.isNull(); e = manager.create()) {
                held.push_back(e);
            }
        }
        void release() {
            manager.destroy(held.size(), held.data());
            held.clear();
        }
        utils::EntityManager& manager;
        std::vector<utils::Entity> held;
    } hoard(entities);
    int told = 0;
    nodes->setShortageHandler([&told] { ++told; });
    CapturedLog log;
    const std::string line = "Node::takeEntities() -> the engine has no entities left";

    auto* root = new Tulm::Node(context);
    root->setTransform(filament::math::mat4::translation(filament::math::double3{5, 0, 0}));
    auto* drawn = new Tulm::Node(context);
    drawn->setTransform(filament::math::mat4::translation(filament::math::double3{0, 1, 0}));
    ASSERT_FALSE(drawn->getEntity().isNull());
    hoard.take();
    ASSERT_FALSE(hoard.held.empty());
    std::vector<Tulm::Node*> refused;
    for (int i = 0; i < 3; ++i) {
        refused.push_back(new Tulm::Node(context));
        refused.back()->setParent(root);
        EXPECT_TRUE(refused.back()->getEntity().isNull());
        EXPECT_TRUE(refused.back()->getEntity().isNull()) << "asked again, still none";
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(log.count(line), 1u);
    EXPECT_EQ(nodes->refusedCount(), 4u) << "the root was refused too, as the first child's ancestor";
    for (Tulm::Node* n : refused) {
        EXPECT_EQ(n->getParent(), root);
        EXPECT_EQ(n->getWorldTransform()[3].x, 5.0);
    }
    EXPECT_EQ(root->childCount(), 3u);
    drawn->setParent(root);
    EXPECT_EQ(nodes->refusedCount(), 4u);

    hoard.release();
    EXPECT_FALSE(refused[0]->getEntity().isNull()) << "with entities free again it takes them, and the root first";
    EXPECT_TRUE(root->hasEntities());
    EXPECT_EQ(nodes->refusedCount(), 2u);
    // What hung under the refused root with entities of its own follows it in Filament now.
    auto& tm = *context->getTransformManager();
    const filament::math::mat4f world = tm.getWorldTransform(tm.getInstance(drawn->getTransformEntity()));
    EXPECT_EQ(world[3].x, 5.0f);
    EXPECT_EQ(world[3].y, 1.0f);
    context->destroy(refused[1]);
    context->destroy(refused[2]);
    EXPECT_EQ(nodes->refusedCount(), 0u) << "the refused nodes that went are no longer counted";

    hoard.take();
    auto* late = new Tulm::Node(context);
    EXPECT_TRUE(late->getEntity().isNull());
    EXPECT_EQ(told, 2) << "a new shortage is told again";
    EXPECT_EQ(log.count(line), 2u);
    hoard.release();
    nodes->setShortageHandler(nullptr);
    context->destroy(late);
    context->destroy(drawn);
    context->destroy(refused[0]);
    context->destroy(root);
    EXPECT_EQ(nodes->refusedCount(), 0u);
}
