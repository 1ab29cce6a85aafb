// The pick rules: empty space clears the selection, Shift toggles, the layer lock refuses other layers and, while
// a layer is current, stages; gizmos and foreign nodes are ignored.
#include "studio/editing/PickListener.h"

#include "studio/document/DocumentTreeObjects.h"
#include "studio/document/StreetViewItem.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Scene/Node.h"

#include <gtest/gtest.h>

#include <string>

using namespace DocumentTree;
namespace PickListener = Tulm::Studio::PickListener;

namespace {

class PickRules : public TreeFixture {
protected:
    void SetUp() override {
        stage = addStage(nullptr, "S");
        near = addLayer(stage, LayerType::Object, "near");
        far = addLayer(stage, LayerType::Object, "far");
        a = addItem<FakeModel>(near, "a");
        b = addItem<FakeModel>(near, "b");
        c = addItem<FakeModel>(far, "c");
        frame();
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(near);
    }
    void pick(Identifiable* object, bool shift, bool lock) {
        Tulm::Node* node = nullptr;
        if (object && object->asItem()) {
            node = object->asItem()->getNode();
        }
        PickListener::Apply(project, node, shift, lock);
        frame();
    }
    std::string selected() const {
        std::string text;
        for (const Identifiable* object : project->selection().selected()) {
            text += object->name;
        }
        return text;
    }

    Stage* stage = nullptr;
    Layer* near = nullptr;
    Layer* far = nullptr;
    FakeModel* a = nullptr;
    FakeModel* b = nullptr;
    FakeModel* c = nullptr;
};

TEST_F(PickRules, ClicksShiftClicksAndEmptySpace) {
    pick(a, false, true);
    EXPECT_EQ(selected(), "a");
    pick(b, true, true);
    EXPECT_EQ(selected(), "ab");
    pick(a, true, true); // Shift on a selected item deselects it
    EXPECT_EQ(selected(), "b");
    pick(a, false, true); // a plain click selects only the clicked item
    EXPECT_EQ(selected(), "a");
    pick(nullptr, false, true);
    EXPECT_EQ(selected(), "");
}

TEST_F(PickRules, TheLayerLockRefusesOtherLayersAndStages) {
    pick(a, false, true);
    struct Case {
        const char* what;
        Identifiable* object;
        bool lock;
        const char* expected;
    };
    const Case cases[] = {
        {"item of another layer, locked", c, true, "a"},
        {"item of the current layer, locked", b, true, "b"},
        // Without the lock any item goes; the current layer then follows the selection.
        {"item of another layer, unlocked", c, false, "c"},
    };
    EXPECT_FALSE(PickListener::PassesLayerLock(*project, stage)); // a layer is current
    EXPECT_TRUE(PickListener::PassesLayerLock(*project, near));
    EXPECT_FALSE(PickListener::PassesLayerLock(*project, far));
    for (const Case& k : cases) {
        pick(k.object, false, k.lock);
        EXPECT_EQ(selected(), k.expected) << k.what;
    }
    project->selection().Clear();
    project->selection().setCurrentLayer(nullptr);
    EXPECT_TRUE(PickListener::PassesLayerLock(*project, stage));
}

TEST_F(PickRules, NodesThatStandForNoItemAreIgnored) {
    pick(a, false, true);
    auto* plain = new Tulm::Node(sharedContext());
    PickListener::Apply(project, plain, false, false);
    Tulm::Gizmo* gizmo = Tulm::Gizmo::create(sharedContext());
    PickListener::Apply(project, gizmo, false, false);
    frame();
    EXPECT_EQ(selected(), "a");
    EXPECT_EQ(PickListener::CandidateOf(gizmo), nullptr);
    EXPECT_EQ(PickListener::CandidateOf(a->getNode()), a);
    PickListener::Apply(nullptr, nullptr, false, false); // no project: nothing happens
    sharedContext()->destroy(gizmo);
    sharedContext()->destroy(plain);
}

} // namespace

// A street view picks through a node of its own, two levels below its item's node (under the node that turns the
// capture's axes): the tap selects the street-view item, and a node below another kind of item stands for nothing.
TEST_F(PickRules, AStreetViewsOwnNodeStandsForItsItem) {
    Layer* arrows = addLayer(stage, LayerType::Arrow, "arrows");
    auto* streetView = addItem<StreetViewItem>(arrows, "walk");
    frame();
    ASSERT_NE(streetView->getNode(), nullptr);
    auto* axes = new Tulm::Node(sharedContext());
    axes->setParent(streetView->getNode());
    auto* own = new Tulm::Node(sharedContext());
    own->setParent(axes);
    EXPECT_EQ(PickListener::CandidateOf(own), streetView);
    PickListener::Apply(project, own, false, false);
    frame();
    EXPECT_EQ(selected(), "walk");

    auto* underModel = new Tulm::Node(sharedContext());
    underModel->setParent(a->getNode());
    EXPECT_EQ(PickListener::CandidateOf(underModel), nullptr);
    for (Tulm::Node* node : {underModel, own, axes}) {
        sharedContext()->destroy(node);
    }
}
