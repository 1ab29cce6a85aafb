// The link mode: what the joint visitor offers as candidates, what a tap on one does to the joints of the
// selected graph nodes (one history entry), when the hoverables are rebuilt, and the topmost pick order.
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/editing/LinkInteractionJointVisitor.h"

#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/GraphNodeItem.h"

#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DocumentTree;
using Tulm::Studio::CommandManager;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::CommandContext;

namespace {

// Runs a LinkInteractionHandler and its joint visitor against a small document tree with one stage
// and one Route layer. A refresh lets the registered visitors fill the candidates and hoverables,
// the pick methods choose among the hoverables, and applyTarget() turns the chosen node into joint
// changes that go through the command manager. The manager and the GlobalContext are shared by the
// whole process, so the fixture clears them at both ends. The tests run frame() after building
// nodes and flush() after a command, before they look at the result.
class LinkInteraction : public TreeFixture {
protected:
    LinkInteraction() : handler(std::make_unique<LinkInteractionHandler>(sharedContext())) {
        manager().clear();
        GlobalContext::Instance()->SetProject(project);
        joints = handler->registerVisitor<LinkInteractionJointVisitor>();
        stage = addStage(nullptr, "stage");
        route = addLayer(stage, LayerType::Route, "route");
        frame();
    }
    // The singletons outlive the fixture, so the project pointer, the history and the interaction
    // mode are put back here; otherwise the next test would start with a project that is gone.
    ~LinkInteraction() override {
        manager().clear();
        GlobalContext::Instance()->SetProject(nullptr);
        GlobalContext::Instance()->interactionMode = 0;
    }
    static CommandManager& manager() { return CommandContext::Instance().manager; }
    void flush() {
        manager().flush();
        frame();
    }
    // Nodes made with the default share transit type 5 and can therefore join each other; tests
    // pass 6 or 0 to get one that cannot.
    GraphNodeItem* node(Layer* layer, const std::string& name, int32_t transit = 5) {
        auto* item = addItem<GraphNodeItem>(layer, name);
        item->transitType = transit;
        return item;
    }
    // A joint is stored on both nodes, each keyed by the other. It is written directly, so the
    // setup leaves no history entry.
    static void join(GraphNodeItem* a, GraphNodeItem* b) {
        a->joints.insert_or_assign(b, 1.0f);
        b->joints.insert_or_assign(a, 1.0f);
    }
    std::vector<std::string> candidateNames() const {
        std::vector<std::string> names;
        for (const GraphNodeItem* candidate : joints->candidates) {
            names.push_back(candidate->name);
        }
        return names;
    }

    std::unique_ptr<LinkInteractionHandler> handler;
    LinkInteractionJointVisitor* joints = nullptr;
    Stage* stage = nullptr;
    Layer* route = nullptr;
    Tulm::PickContext state;
};

TEST_F(LinkInteraction, CandidatesAreJoinableRouteNodesOtherThanTheSelection) {
    GraphNodeItem* selected = node(route, "selected");
    node(route, "same");
    node(route, "otherTransit", 6);
    node(route, "noTransit", 0);
    GraphNodeItem* alsoSelected = node(route, "alsoSelected");
    Layer* shapes = addLayer(stage, LayerType::Shape, "shapes");
    addItem<FakeGeometry>(shapes, "geometry");
    frame();

    // Nothing is selected yet, so no node is offered although the route layer holds five.
    handler->refresh(state);
    EXPECT_TRUE(joints->candidates.empty());

    project->selection().Add(selected);
    project->selection().Add(alsoSelected);
    handler->refresh(state);
    // Of the five nodes two are selected, one has type 6 and one has type 0, which leaves "same";
    // the geometry sits in a Shape layer and is not offered either.
    EXPECT_EQ(candidateNames(), std::vector<std::string>{"same"});
    EXPECT_EQ(handler->hoverables.size(), 1u);

    // A selected node without a transit type joins nothing.
    selected->transitType = 0;
    // The selection is unchanged, so a refresh alone would keep the old list; the reset forces the
    // rebuild. The other selected node still has type 5, yet the list comes out empty.
    handler->reset();
    handler->refresh(state);
    EXPECT_TRUE(joints->candidates.empty());
}

TEST_F(LinkInteraction, TapUnlinksTheJoinedAndLinksTheOthersAsOneEntry) {
    GraphNodeItem* first = node(route, "first");
    GraphNodeItem* second = node(route, "second");
    GraphNodeItem* third = node(route, "third");
    // Only one of the two selected nodes is joined to the target, so a single tap has to unlink
    // one pair and link the other.
    join(first, third);
    frame();
    project->selection().Add(first);
    project->selection().Add(second);
    handler->refresh(state);
    ASSERT_EQ(candidateNames(), std::vector<std::string>{"third"});

    const int32_t before = manager().history().count();
    handler->target = third;
    handler->applyTarget();
    // Target and hoverables are already dropped before the flush.
    EXPECT_EQ(handler->target, nullptr);
    EXPECT_TRUE(handler->hoverables.empty());
    flush();
    EXPECT_EQ(manager().history().count(), before + 1);
    EXPECT_FALSE(LinkInteractionJointVisitor::joinedBothWays(first, third));
    EXPECT_TRUE(LinkInteractionJointVisitor::joinedBothWays(second, third));

    // One undo has to reverse both joint changes, since they share an entry.
    manager().execute<Tulm::Studio::CommandUndo>();
    flush();
    EXPECT_TRUE(LinkInteractionJointVisitor::joinedBothWays(first, third));
    EXPECT_FALSE(LinkInteractionJointVisitor::joinedBothWays(second, third));
}

// Offers a fixed list of hoverables, each hit or not as scripted.
class ScriptedLocatable : public FakeModel {
public:
    bool pickOnScreen(const PickRay&, uint32_t) const override { return hit; }
    bool hit = false;
};

class ScriptedVisitor : public LinkInteractionVisitor {
public:
    using LinkInteractionVisitor::LinkInteractionVisitor;
    bool visitProject(Project&) override {
        // Counts rebuilds: a refresh that finds nothing changed does not get here.
        ++walks;
        for (Locatable* item : offered) {
            handler->hoverables.insert(item);
        }
        return false;
    }
    std::vector<Locatable*> offered;
    int walks = 0;
};

TEST_F(LinkInteraction, RebuildsOnlyOnChangeAndPicksTheLastInsertedHit) {
    auto* scripted = handler->registerVisitor<ScriptedVisitor>();
    // Registering the same visitor type again returns the existing one, so the count is two: the
    // fixture's joint visitor and this one.
    EXPECT_EQ(handler->registerVisitor<ScriptedVisitor>(), scripted);
    EXPECT_EQ(handler->visitors.size(), 2u);
    ScriptedLocatable a, b, c;
    a.hit = c.hit = true;
    scripted->offered = {&a, &b, &c};

    handler->refresh(state);
    handler->refresh(state);
    EXPECT_EQ(scripted->walks, 1);
    EXPECT_EQ(handler->findTopmost(state), &c);
    c.hit = false;
    // With c no longer hit, the search passes over b, which never is, and ends at a.
    EXPECT_EQ(handler->findTopmost(state), &a);

    // A new selection, and a reset, rebuild.
    GraphNodeItem* n = node(route, "n");
    frame();
    project->selection().Add(n);
    // No explicit refresh here: updateHovered() notices the new selection and rebuilds by itself,
    // as updateTarget() does after the reset below.
    handler->updateHovered(state);
    EXPECT_EQ(scripted->walks, 2);
    EXPECT_EQ(handler->hovered, &a);
    handler->reset();
    handler->updateTarget(state);
    EXPECT_EQ(scripted->walks, 3);
    EXPECT_EQ(handler->target, &a);
}

TEST_F(LinkInteraction, CancelResetsAndReturnsToSelect) {
    GlobalContext::Instance()->interactionMode = 9;
    // Serves only as a non-null marker. It is no Locatable, so nothing may dereference it before
    // cancel() clears it.
    handler->hovered = reinterpret_cast<Locatable*>(this);
    LinkInteractionHandler::cancel(handler.get());
    EXPECT_EQ(handler->hovered, nullptr);
    EXPECT_EQ(GlobalContext::Instance()->interactionMode, 0);
}

} // namespace
