// Scenes on the no-op back end: two views over one tree, updates once a frame, layers, type order, checksums.
#include "SharedContext.h"

#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/Scene/RenderableInstanceCollector.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Box.h>
#include <filament/Camera.h>
#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/Scene.h>
#include <math/mat4.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace filament::math;

namespace {

// Keeps a record of what the walks do to it: accept() calls counted per screen, update() calls
// counted in total, since update() receives no visitor to tell the views apart. The log is
// borrowed and may be null; when given, several probes share it, so the order of its entries is
// the order of updates across nodes. It has to outlive the last frame, not the probe.
struct Probe : Tulm::Node {
    Probe(Tulm::Context* context, uint8_t typeId, std::vector<Probe*>* updateLog) : Node(context), log(updateLog) {
        type = typeId;
    }
    void accept(Tulm::SceneVisitor& visitor, float) override {
        // operator[] creates a zero entry on first use, so an empty map means no screen has called
        // accept(). Reading accepts[screen] in a test inserts an entry too, which is why a check
        // for "never visited" uses size().
        ++accepts[visitor.screen()];
        if (pruneChildren) {
            visitor.prune = 1;
        }
    }
    void update() override {
        ++updates;
        if (log) {
            log->push_back(this);
        }
    }
    // Asked of the vector on each call because a push_back between frames may move its storage.
    const utils::Entity* renderables() const override { return drawn.data(); }
    size_t renderableCount() const override { return drawn.size(); }

    std::vector<Probe*>* log;
    std::map<Tulm::Screen*, int> accepts;
    int updates = 0;
    bool pruneChildren = false;
    std::vector<utils::Entity> drawn;
};

// What the frame driver does for the scene graph: every node's end of frame, then the screens' preparation.
void frame(Tulm::Context* context, Tulm::Screen* screen) {
    // endFrame() runs before prepare() rather than after it, so the flags and counters that
    // prepare() leaves behind can still be read once this returns. Preparing the first screen of
    // the share group prepares the second one as well.
    Tulm::NodeManager* nodes = context->getNodeManager();
    for (uint32_t i = 1; i < nodes->getInstanceCount(); ++i) {
        nodes->getNode(i)->endFrame();
    }
    screen->prepare();
}

utils::Entity makeRenderable(Tulm::Context* context) {
    utils::Entity e = context->getEntityManager()->create();
    // No geometry is set: the tests count and flag renderables but never draw them. The box is a
    // centre and a half extent, so the half extent of 1 is what the collector test reads back
    // through bounds().
    filament::RenderableManager::Builder(1)
        .boundingBox({{0, 0, 0}, {1, 1, 1}})
        .culling(false)
        .build(*context->getEngine(), e);
    return e;
}

// The context is shared between tests, so whatever a test creates has to be gone after TearDown.
// Nodes go through make() and entities through renderable(), which register them for that; the
// pointers they return stay usable until the test body ends.
struct SceneFixture : ::testing::Test {
    void SetUp() override {
        main = new Tulm::Screen(context);
        second = main->createShared();
        root = main->getScene()->getRoot();
    }
    void TearDown() override {
        for (Tulm::Node* n : made) {
            context->destroy(n);
        }
        for (utils::Entity e : entities) {
            // The engine drops the renderable component first, while the entity is still alive;
            // then the entity itself is given back.
            context->getEngine()->destroy(e);
            context->getEntityManager()->destroy(e);
        }
        // The shared screen goes before its root, because destroying a root screen also destroys
        // the screens of its group, and second would then be destroyed twice.
        context->destroy(second);
        context->destroy(main);
    }
    Probe* make(uint8_t type, Tulm::Node* parent, std::vector<Probe*>* log = nullptr) {
        auto* p = new Probe(context, type, log);
        p->setParent(parent);
        made.push_back(p);
        return p;
    }
    utils::Entity renderable() {
        entities.push_back(makeRenderable(context));
        return entities.back();
    }

    Tulm::Context* context = sharedContext();
    Tulm::Screen* main = nullptr;
    Tulm::Screen* second = nullptr;
    Tulm::Node* root = nullptr;
    std::vector<Tulm::Node*> made;
    std::vector<utils::Entity> entities;
};

using Scene = SceneFixture;

} // namespace

// Runs two frames, so something done once a frame counts 2 and something done by both views would
// count 4 in total. The walk of main comes first, which makes it the first visit for nodes that
// both views can reach.
TEST_F(Scene, TwoViewsShareOneTree) {
    ASSERT_EQ(second->getScene()->getRoot(), root);
    EXPECT_EQ(second->contextIndex, main->contextIndex);
    EXPECT_EQ(second->groupIndex, 1);
    Probe* plain = make(16, root);
    Probe* everyVisit = make(16, root);
    everyVisit->flags |= Tulm::Node::ACCEPT_EVERY_VISIT;
    Probe* pruning = make(16, root);
    pruning->pruneChildren = true;
    Probe* pruned = make(16, pruning);
    Probe* pruningEverywhere = make(16, root);
    pruningEverywhere->pruneChildren = true;
    pruningEverywhere->flags |= Tulm::Node::ACCEPT_EVERY_VISIT;
    Probe* prunedEverywhere = make(16, pruningEverywhere);

    for (int f = 0; f < 2; ++f) {
        frame(context, main);
    }
    EXPECT_EQ(plain->updates, 2) << "update once a frame, however many views walk the tree";
    EXPECT_EQ(plain->accepts[main], 2);
    EXPECT_EQ(plain->accepts[second], 0) << "accept only on the first visit of a frame";
    EXPECT_EQ(everyVisit->accepts[main], 2);
    EXPECT_EQ(everyVisit->accepts[second], 2);
    EXPECT_EQ(everyVisit->updates, 2);
    // Pruning keeps the children out of that view's walk; another walk may still reach them.
    EXPECT_EQ(pruned->accepts[main], 0);
    // In the second walk the parent has already been accepted this frame, so its accept() is not
    // called and nothing sets prune: the child is reached there, once in each of the two frames.
    EXPECT_EQ(pruned->accepts[second], 2);
    EXPECT_EQ(pruned->updates, 2);
    // Here the parent asks for accept() on every visit, so it prunes in both walks and its child
    // is reached by neither.
    EXPECT_EQ(prunedEverywhere->updates, 0);
    EXPECT_EQ(prunedEverywhere->accepts.size(), 0u);
    EXPECT_NE(plain->flags & Tulm::Base::UPDATED, 0u);
}

TEST_F(Scene, LayersSwitchedOffHideTheirSubtree) {
    constexpr uint32_t layer1 = 0x02000000u;
    Probe* layered = make(16, root);
    // The top byte holds the layers and the lower bits are kept, since they include the view bits:
    // 0xFFFFFFFF would become 0x02FFFFFF, a node on that single layer.
    layered->visibilityMask = (layered->visibilityMask & 0x00FFFFFFu) | layer1;
    Probe* below = make(16, layered);
    Probe* other = make(16, root);

    // Off in the first view only: the second view is then the first to reach the subtree.
    main->getScene()->setVisibleLayers(0, layer1);
    frame(context, main);
    EXPECT_EQ(layered->accepts[main], 0);
    EXPECT_EQ(layered->accepts[second], 1);
    EXPECT_EQ(below->accepts[second], 1);
    EXPECT_EQ(layered->updates, 1);
    EXPECT_EQ(other->accepts[main], 1);

    // The second argument selects the bits to change and the first gives their values. Now both
    // views hide the layer, and the counters, which add up over frames, must stay where the
    // previous frame left them.
    second->getScene()->setVisibleLayers(0, layer1);
    frame(context, main);
    EXPECT_EQ(layered->updates, 1) << "hidden in every view: neither visited nor updated";
    EXPECT_EQ(below->updates, 1);
    EXPECT_EQ(other->updates, 2);

    // Only the selected layer bit is switched on, although the first argument has the whole top
    // byte set. The second view still hides the layer, so the new update comes from the first
    // view's walk alone.
    main->getScene()->setVisibleLayers(0xFF000000u, layer1);
    frame(context, main);
    EXPECT_EQ(layered->accepts[main], 1);
    EXPECT_EQ(below->updates, 2);

    // A view's mask bit: a node shown only in view 1 is not walked by view 0.
    Probe* viewOne = make(16, root);
    // Bits 16 to 23 are the view bits: 0x02 is 1 << 1, the second screen's group index. The layer
    // byte stays full, so layers play no part in the result.
    viewOne->visibilityMask = 0xFF02FFFFu;
    frame(context, main);
    EXPECT_EQ(viewOne->accepts[main], 0);
    EXPECT_EQ(viewOne->accepts[second], 1);
}

// The parent has type 30 and children of types 16 and 17, so updating in tree order would log 30
// before 16 and fail. The expected types are 16, 16, 17, 17, 30, 30, 31, 31, with ties in either
// order. The probes keep a pointer to the local log until TearDown, so no frame may run after the
// body ends.
TEST_F(Scene, UpdatesRunInAscendingTypeOrder) {
    std::vector<Probe*> log;
    const uint8_t types[] = {31, 17, 30, 16, 31, 17, 16};
    Probe* parent = make(30, root, &log);
    for (uint8_t t : types) {
        make(t, parent, &log);
    }
    frame(context, main);
    // The parent plus seven children, one entry each; without this check a short or empty log
    // would pass the loop.
    ASSERT_EQ(log.size(), 8u);
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_LE(log[i - 1]->getType(), log[i]->getType()) << "at " << i;
    }
}

TEST_F(Scene, ChecksumFollowsCameraAndContent) {
    Probe* drawn = make(16, root);
    drawn->drawn.push_back(renderable());
    Tulm::Camera* camera = main->getCamera();
    camera->getCamera()->setProjection(60.0, 1.0, 0.1, 100.0, filament::Camera::Fov::VERTICAL);
    main->setViewport(0, 0, 64, 64);
    second->setViewport(0, 0, 64, 64);

    frame(context, main);
    const uint32_t first = main->getScene()->getChecksum();
    EXPECT_TRUE(main->getScene()->getVisitor()->cameraChanged());
    EXPECT_EQ(main->changeSignature(), first);
    frame(context, main);
    EXPECT_EQ(main->getScene()->getChecksum(), first) << "nothing changed";
    EXPECT_FALSE(main->getScene()->getVisitor()->cameraChanged());

    // A millimetre is enough: small camera moves must not be lost in the checksum.
    camera->setModelMatrix(mat4::translation(double3{0, 0, 0.001}));
    frame(context, main);
    const uint32_t moved = main->getScene()->getChecksum();
    EXPECT_NE(moved, first) << "the camera moved";
    EXPECT_TRUE(main->getScene()->getVisitor()->cameraChanged());

    main->setViewport(0, 0, 64, 32);
    frame(context, main);
    EXPECT_NE(main->getScene()->getChecksum(), moved) << "the viewport changed";
    // Going back to the old rectangle must give the old value again, so the checksum depends on
    // the current state and not on the number of changes so far.
    main->setViewport(0, 0, 64, 64);
    frame(context, main);
    EXPECT_EQ(main->getScene()->getChecksum(), moved);

    drawn->drawn.push_back(renderable());
    frame(context, main);
    EXPECT_NE(main->getScene()->getChecksum(), moved) << "the content changed";

    // The Filament scene holds exactly what was collected, refilled every frame.
    EXPECT_EQ(main->getScene()->getScene()->getRenderableCount(), 2u);
    drawn->drawn.pop_back();
    frame(context, main);
    EXPECT_EQ(main->getScene()->getScene()->getRenderableCount(), 1u);
    EXPECT_EQ(main->getScene()->getChecksum(), moved);
    drawn->setActive(false);
    frame(context, main);
    EXPECT_EQ(main->getScene()->getScene()->getRenderableCount(), 0u) << "an inactive node hides its subtree";
}

// The child sits one unit along the board's +Z, so its world position shows which way the board
// faces. A turn of 90 degrees about Y takes (0, 0, 1) to (1, 0, 0), and -90 degrees takes it to
// (-1, 0, 0).
TEST_F(Scene, BillboardsTurnOnChangeOnly) {
    Probe* board = make(16, root);
    Probe* above = make(16, board);
    above->setTransform(mat4::translation(double3{0, 0, 1}));
    board->setBillboard(1);
    main->getCamera()->setModelMatrix(mat4::rotation(M_PI / 2, double3{0, 1, 0}));
    frame(context, main);
    EXPECT_EQ(board->flags & Tulm::Node::BILLBOARD_CHANGED, 0u);
    EXPECT_NEAR(above->getWorldTransform()[3].x, 1.0, 1e-9) << "turned toward the camera on +X";

    // The node's own turn stays until the camera moves or a refresh is asked for.
    board->setTransform(mat4{});
    frame(context, main);
    EXPECT_NEAR(above->getWorldTransform()[3].x, 1.0, 1e-9);
    main->getCamera()->setModelMatrix(mat4::rotation(-M_PI / 2, double3{0, 1, 0}));
    frame(context, main);
    EXPECT_NEAR(above->getWorldTransform()[3].x, -1.0, 1e-9);
}

TEST_F(Scene, RenderableInstanceCollector) {
    Probe* parent = make(16, root);
    parent->drawn = {renderable(), renderable()};
    Probe* child = make(16, parent);
    child->drawn = {renderable()};
    child->setActive(false); // not consulted
    Tulm::RenderableInstanceCollector collector(context->getRenderableManager());
    // Walks the nodes directly, with no frame needed: two entities from the parent and one from
    // the child, or the parent's two without descending.
    Tulm::RenderableInstanceList all = collector.collect(parent, true);
    EXPECT_EQ(all.instances.size(), 3u);
    EXPECT_EQ(collector.collect(parent, false).instances.size(), 2u);

    all.setCastShadows(true);
    all.setPriority(5);
    // Wraps the child's entity separately from the list, so reading the flag here proves that the
    // list wrote to the renderable itself and not to a copy.
    Tulm::RenderableInstance one(child->drawn[0], context->getRenderableManager());
    EXPECT_TRUE(one.isShadowCaster());
    one.setCastShadows(false);
    EXPECT_FALSE(one.isShadowCaster());
    const Tulm::Node::Bounds b = one.bounds();
    EXPECT_EQ(b.halfExtent[0], 1.0);
    Tulm::RenderableInstanceList empty;
    empty.setPriority(1); // nothing to do, and no manager needed
}
