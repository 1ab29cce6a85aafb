// Making objects in a project: identity, initialization, the creation hook and registration.
#include "studio/document/Project.h"

#include "DocumentTestObjects.h"
#include "DocumentTreeObjects.h"
#include "studio/document/Asset.h"
#include "studio/document/ReferenceInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace DocumentTest;
namespace Document = Tulm::Studio::IntegrationUI;

namespace {

// Set to 0 by the test before it installs the hook.
int hookCalls = 0;
// The cast is valid because nothing but TestItem objects is created while this hook is installed.
void countCreation(Document::Project&, Identifiable& object) {
    // The hook sees the object complete: initialized, with its identity.
    EXPECT_EQ(static_cast<TestItem&>(object).initialized, 1);
    // -1 is what a caller passes to have an id assigned, so it must be replaced before the hook
    // runs.
    EXPECT_NE(object.id, -1);
    ++hookCalls;
}

// TEST_F takes the name of the fixture class as the suite name. The alias below makes that name
// Project, which is why the document class is written Document::Project throughout.
class ProjectTree : public DocumentTree::TreeFixture {};

using Project = ProjectTree;

TEST_F(Project, CreateGivesIdentityInitializesAndRegisters) {
    registerTestFactories();
    Document::Project project;
    EXPECT_EQ(project.uidCounter(), 0);
    // Neither type can be created. The failed calls use up no id either, since the first object
    // below still gets 1.
    EXPECT_EQ(project.create(typeid(void), "", -1, Uuid{}), nullptr);
    EXPECT_EQ(project.create(typeid(NamedOnly), "", -1, Uuid{}), nullptr);

    hookCalls = 0;
    Document::Project::setObjectCreatedHook(countCreation);
    // Declared after the project, so the objects are deleted before the project is destroyed.
    std::unique_ptr<TestItem> first(static_cast<TestItem*>(project.create(typeid(TestItem), "first", -1, Uuid{})));
    std::unique_ptr<TestItem> second(static_cast<TestItem*>(project.create(typeid(TestItem), "", -1, Uuid{})));
    Uuid given;
    given.bytes[0] = 42;
    std::unique_ptr<TestItem> third(static_cast<TestItem*>(project.create(typeid(TestItem), "", 42, given)));
    // The hook is static and outlives this project. Left in place, it would run for the objects of
    // later tests, which need not be TestItem.
    Document::Project::setObjectCreatedHook(nullptr);

    EXPECT_EQ(hookCalls, 3);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    EXPECT_EQ(third->id, 42);
    // An id given by the caller does not move the counter: after 1, 2 and 42 it stands at 2.
    EXPECT_EQ(project.uidCounter(), 2);
    EXPECT_EQ(first->name, "first");
    EXPECT_EQ(first->project(), &project);
    // The upper half of byte 6 holds the version of a UUID; 4 marks a random one.
    EXPECT_EQ(first->uuid.bytes[6] >> 4, 4);
    EXPECT_NE(first->uuid, second->uuid);
    EXPECT_EQ(third->uuid, given);

    const auto& objects = project.typeIndex().objectsOf(typeid(TestItem));
    // Objects are listed in the order they were registered.
    EXPECT_EQ(objects, (std::vector<Statable*>{first.get(), second.get(), third.get()}));
    EXPECT_TRUE(project.isRegistered(second.get()));
    EXPECT_TRUE(project.typeIndex().objectsOf(typeid(LoggingAppendix)).empty());
    // A type with no objects answers with an empty list and hash 0.
    EXPECT_EQ(project.typeIndex().structureHash(typeid(LoggingAppendix)), 0);
}

TEST_F(Project, SecondRegistrationAddsNoEntryButMovesTheStructureHash) {
    registerTestFactories();
    Document::Project project;
    std::unique_ptr<Statable> item(project.create(typeid(TestItem), "", -1, Uuid{}));
    // create has already registered the item, so the call below is the second registration.
    const int32_t hash = project.typeIndex().structureHash(typeid(TestItem));
    project.registerObject(item.get());
    EXPECT_EQ(project.typeIndex().objectsOf(typeid(TestItem)).size(), 1u);
    EXPECT_NE(project.typeIndex().structureHash(typeid(TestItem)), hash);
}

TEST_F(Project, ObjectAtTheAddressOfADeletedOneIsNotTakenForIt) {
    registerTestFactories();
    Document::Project project;
    // Raw storage with placement new puts both objects at the same address for certain, which the
    // heap would not promise.
    alignas(TestItem) unsigned char slot[sizeof(TestItem)];
    auto* registered = new (slot) TestItem();
    project.registerObject(registered);
    registered->~TestItem();
    auto* newcomer = new (slot) TestItem();
    EXPECT_FALSE(project.isRegistered(newcomer));
    project.registerObject(newcomer);
    // The entry of the dead object stays, so the list now holds the same address twice.
    EXPECT_EQ(project.typeIndex().objectsOf(typeid(TestItem)).size(), 2u);
    // The storage is not a TestItem to the compiler, so no destructor runs unless it is called
    // here.
    newcomer->~TestItem();
}

// Random makes, deletions and (repeated) registrations of objects that often take a deleted one's address, against
// a plain account: registered once per object, in order, and an object at a reused address starts unregistered.
TEST_F(Project, RegistrationsFollowAPlainAccountOnRandomSequences) {
    registerTestFactories();
    Document::Project project;
    constexpr int Slots = 4;
    alignas(TestItem) unsigned char slots[Slots][sizeof(TestItem)];
    TestItem* live[Slots] = {};
    bool registered[Slots] = {};
    std::vector<const Statable*> expected;
    // A fixed seed gives the same engine output on each run, so a failing step can be reached
    // again.
    std::mt19937 random(3);
    for (int step = 0; step < 600; ++step) {
        const int i = std::uniform_int_distribution<int>(0, Slots - 1)(random);
        const int what = std::uniform_int_distribution<int>(0, 2)(random);
        // An empty slot gets a new object. In a filled slot, 0 deletes the object, while 1 and 2
        // register it, so repeated registrations are common.
        if (!live[i]) {
            live[i] = new (slots[i]) TestItem();
            registered[i] = false;
        } else if (what == 0) {
            live[i]->~TestItem();
            live[i] = nullptr;
        } else {
            project.registerObject(live[i]);
            if (!registered[i]) {
                // Deleting an object takes nothing out of this list, just as the type index keeps
                // its entries. An address reused by a newly registered object appears again.
                expected.push_back(live[i]);
                registered[i] = true;
            }
        }
        const std::vector<Statable*>& objects = project.typeIndex().objectsOf(typeid(TestItem));
        ASSERT_EQ(std::vector<const Statable*>(objects.begin(), objects.end()), expected) << "step " << step;
        for (int k = 0; k < Slots; ++k) {
            // Empty slots are passed over, since there is no object to ask about.
            if (live[k]) {
                ASSERT_EQ(project.isRegistered(live[k]), registered[k]) << "step " << step << ", slot " << k;
            }
        }
    }
    // The objects still alive sit in raw storage and have to be destroyed by hand.
    for (TestItem* item : live) {
        if (item) {
            item->~TestItem();
        }
    }
}

TEST_F(Project, SecondObjectWithTheSameUuidTakesTheIndexEntry) {
    using namespace DocumentTree;
    Stage* stage = addStage();
    Layer* layer = addLayer(stage);
    Uuid shared;
    shared.bytes[3] = 9;
    auto* first = static_cast<FakeModel*>(project->create(typeid(FakeModel), "first", -1, shared));
    EXPECT_EQ(project->findByUuid(shared), first);
    EXPECT_EQ(project->findItemByUuid(shared), first);
    auto* second = static_cast<FakeModel*>(project->create(typeid(FakeModel), "second", -1, shared));
    EXPECT_EQ(project->findByUuid(shared), second);
    // The item lookup moves to the newer object as well, as both objects are items. The older one
    // can no longer be found by uuid.
    EXPECT_EQ(project->findItemByUuid(shared), second);
    // A layer counts as an item for this lookup. The entries of the layer and the root are
    // untouched by the clash.
    EXPECT_EQ(project->findItemByUuid(layer->uuid), layer);
    EXPECT_EQ(project->findByUuid(project->root->uuid), project->root);
    EXPECT_EQ(project->findItemByUuid(Uuid{}), nullptr);
    // Both stay registered, and both go with the project.
    EXPECT_EQ(project->typeIndex().objectsOf(typeid(FakeModel)).size(), 2u);
    EXPECT_TRUE(project->isRegistered(first));
}

// Items and other objects made at random under a few shared uuids: each find answers the last object, and the last
// item, made under the uuid, as separate accounts of both would.
TEST_F(Project, UuidFindsFollowPlainAccountsOnRandomSequences) {
    using namespace DocumentTree;
    registerTestFactories();
    std::mt19937 random(5);
    // Two accounts are needed because an object that is not an item replaces the answer of
    // findByUuid but not that of findItemByUuid.
    std::map<int, Identifiable*> lastObject;
    std::map<int, Item*> lastItem;
    auto uuidOf = [](int k) {
        Uuid u;
        // Byte 0 runs from 1 to 8 for k from 0 to 7, so the eight uuids differ in that byte alone.
        u.bytes[0] = uint8_t(k + 1);
        u.bytes[15] = 0x40;
        return u;
    };
    for (int step = 0; step < 300; ++step) {
        const int k = std::uniform_int_distribution<int>(0, 7)(random);
        if (std::uniform_int_distribution<int>(0, 1)(random)) {
            auto* model = static_cast<FakeModel*>(project->create(typeid(FakeModel), "m", -1, uuidOf(k)));
            lastObject[k] = model;
            lastItem[k] = model;
        } else {
            // A TestItem is no item, so lastItem keeps its value. If a model and then a TestItem
            // are made under one uuid, findByUuid gives the TestItem and findItemByUuid still
            // gives the model.
            lastObject[k] = static_cast<Identifiable*>(project->create(typeid(TestItem), "t", -1, uuidOf(k)));
        }
        // All eight uuids are checked after each step, so a change that disturbs another uuid is
        // caught at once.
        for (int j = 0; j < 8; ++j) {
            ASSERT_EQ(project->findByUuid(uuidOf(j)), lastObject.count(j) ? lastObject[j] : nullptr) << step;
            ASSERT_EQ(project->findItemByUuid(uuidOf(j)), lastItem.count(j) ? lastItem[j] : nullptr) << step;
        }
    }
}

TEST_F(Project, DeletesEveryObjectItsAppendicesAndItself) {
    using namespace DocumentTree;
    registerTestFactories();
    // Hides the fixture's project, because this test disposes of its own.
    auto* project = new Document::Project();
    project->root = project->create<StageGroup>("root");
    auto* stage = project->create<Stage>("stage");
    auto* asset = project->create<Asset>("asset");
    project->assets.push_back(asset);
    Uuid shared;
    shared.bytes[0] = 1;
    auto* hidden = static_cast<FakeModel*>(project->create(typeid(FakeModel), "", -1, shared));
    // Takes the uuid entry from the object above, which must still be deleted although no lookup
    // by uuid finds it.
    auto* replacing = static_cast<FakeModel*>(project->create(typeid(FakeModel), "", -1, shared));
    auto* appendix = stage->appendix(typeid(LoggingAppendix));
    ASSERT_NE(appendix, nullptr);
    // The stage is still selected when the project goes, so disposal has to cope with a selection
    // that is not empty.
    project->selection().Add(stage);
    const std::vector<const Statable*> all{project, project->root, stage, asset, hidden, replacing, appendix};
    for (const Statable* object : all) {
        // The call answers true for an object that is alive. After the project is disposed of, the
        // same pointers name deleted objects and the answer has to be false.
        EXPECT_TRUE(ReferenceInfo::dispose(object));
    }
    Document::Project::dispose(project);
    // Anything the calls below print to stdout is captured and dropped.
    testing::internal::CaptureStdout();
    for (const Statable* object : all) {
        EXPECT_FALSE(ReferenceInfo::dispose(object));
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(Project, DependentsComeFromTheLinkRegistryInScratchLists) {
    using namespace DocumentTree;
    auto* target = project->create<FakeGeometry>("shape");
    auto* poi = project->create<FakePOI>("poi");
    auto* node = project->create<FakePOI>("node");
    EXPECT_TRUE(project->dependentsOf(target).empty());
    project->linkRegistry().link(target, poi);
    project->linkRegistry().link(target, node);
    // This is a reference to a scratch list and not a copy. Code that needs the dependents beyond
    // a few more lookups has to copy them.
    const std::vector<Identifiable*>& list = project->dependentsOf(target);
    // Compared as sets, so the test does not depend on the order of the dependents.
    EXPECT_EQ(std::set<Identifiable*>(list.begin(), list.end()), (std::set<Identifiable*>{poi, node}));
    // The list stays valid while fifteen further look-ups use the other lists of the ring.
    for (int i = 0; i < 15; ++i) {
        project->dependentsOf(poi);
    }
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(project->dependentsOf(poi).empty());
    EXPECT_TRUE(list.empty()); // the sixteenth came round
}

TEST_F(Project, UpdateAttachesTheRootUnderTheSceneAndVisitsTheTree) {
    using namespace DocumentTree;
    // This node lives on the stack while the project belongs to the fixture, so the last two lines
    // of the test detach the root before the node is destroyed.
    Tulm::Node sceneRoot(sharedContext());
    project->sceneRoot = &sceneRoot;
    Stage* stage = addStage();
    Layer* layer = addLayer(stage);
    auto* item = addItem<FakeModel>(layer);
    auto* removed = addItem<FakeModel>(layer);
    // A removed item stays in its layer, but the update passes over it.
    removed->setRemoved(true);
    frame();
    EXPECT_EQ(project->root->getNode()->getParent(), &sceneRoot);
    EXPECT_EQ(item->updates, 1);
    EXPECT_EQ(removed->updates, 0);

    struct Counter : ProjectVisitor {
        // The comma expression counts the call and then returns true, which lets the walk go on to
        // the layers.
        bool visitStage(Stage&) override { return ++stages, true; }
        bool visitLayer(Layer&) override { return ++layers, false; }
        void visitItem(Item&) override { ++items; }
        int stages = 0, layers = 0, items = 0;
    } counter;
    project->visitTree(counter);
    EXPECT_EQ(counter.stages, 1);
    EXPECT_EQ(counter.layers, 1);
    EXPECT_EQ(counter.items, 0); // the layer callback said no
    project->sceneRoot = nullptr;
    project->root->getNode()->setParent(nullptr);
}

TEST_F(Project, RenumberingGivesOneToNInTheOrderOfTheOldIds) {
    using namespace DocumentTree;
    // In the last case the old ids sort as -1, 2, 5, 5. The stage gets 1, the item 2, and the root
    // and the layer share 3 and 4 in either order, so both are listed with 3.
    struct Case {
        const char* what;
        std::vector<int32_t> before; // root, stage, layer, then items
        std::vector<int32_t> after;  // the same objects; a tie may come out either way
    } cases[] = {
        {"gaps", {3, 7, 12, 40}, {1, 2, 3, 4}},
        {"reverse order", {9, 8, 7, 6, 5}, {5, 4, 3, 2, 1}},
        {"already dense", {1, 2, 3}, {1, 2, 3}},
        {"duplicates and negatives", {5, -1, 5, 2}, {3, 1, 3, 2}},
    };
    for (const Case& c : cases) {
        // The new project is swapped into the fixture's member because addStage, addLayer and
        // addItem build there. The swap at the end restores the fixture's own project and leaves
        // this one to be disposed of.
        Document::Project* fresh = new Document::Project();
        fresh->context = sharedContext();
        std::swap(project, fresh);
        project->root = project->create<StageGroup>("root");
        std::vector<Identifiable*> objects{project->root};
        Stage* stage = addStage();
        objects.push_back(stage);
        if (c.before.size() > 2) {
            Layer* layer = addLayer(stage);
            objects.push_back(layer);
            while (objects.size() < c.before.size()) {
                objects.push_back(addItem<FakeModel>(layer));
            }
        }
        // Ids are overwritten after creation, so the counter no longer matches them until
        // RenumberIds sets it.
        for (size_t i = 0; i < objects.size(); ++i) {
            objects[i]->id = c.before[i];
        }
        // Selecting the stage makes the selection hash depend on an id that most of the cases
        // change.
        project->selection().SelectOnly(stage);
        const uint32_t hashBefore = project->selection().hash();
        const int32_t changes = project->changeCounter();

        project->RenumberIds();
        const int32_t n = int32_t(objects.size());
        std::set<int32_t> seen;
        for (size_t i = 0; i < objects.size(); ++i) {
            seen.insert(objects[i]->id);
            // An old id that occurs once has one correct new id. A tied pair may take the listed
            // value or the next one.
            if (std::count(c.before.begin(), c.before.end(), c.before[i]) == 1) {
                EXPECT_EQ(objects[i]->id, c.after[i]) << c.what << ", object " << i;
            } else {
                EXPECT_GE(objects[i]->id, c.after[i]) << c.what << ", tied object " << i;
                EXPECT_LT(objects[i]->id, c.after[i] + 2) << c.what << ", tied object " << i;
            }
        }
        // Unique ids with lowest 1 and highest n can only be the numbers 1 to n without a gap.
        EXPECT_EQ(seen.size(), objects.size()) << c.what << ": ids unique";
        EXPECT_EQ(*seen.begin(), 1) << c.what;
        EXPECT_EQ(*seen.rbegin(), n) << c.what;
        EXPECT_EQ(project->uidCounter(), n) << c.what;
        EXPECT_EQ(project->create<Layer>("next")->id, n + 1) << c.what;
        EXPECT_EQ(project->findByUuid(stage->uuid), stage) << c.what << ": found by uuid as before";
        EXPECT_GT(project->changeCounter(), changes) << c.what << ": the new ids are unsaved work";
        // In the dense case the stage keeps id 2, so the hash has no reason to change there.
        if (stage->id != c.before[1]) {
            EXPECT_NE(project->selection().hash(), hashBefore) << c.what << ": the summary follows the ids";
        }
        project->selection().Clear();
        std::swap(project, fresh);
        Document::Project::dispose(fresh);
    }
}

TEST_F(Project, FocusAimsTheCameraAtTheCentreAndTheStageElevation) {
    using namespace DocumentTree;
    // Calls are recorded as text in one list, so a single comparison checks both their values and
    // their order.
    struct Camera : FocusCamera {
        void setElevation(double e) override { calls.push_back("elevation " + std::to_string(e)); }
        void setCenter(const double3& c) override { calls.push_back("center " + std::to_string(c.x)); }
        void apply() override { calls.push_back("apply"); }
        std::vector<std::string> calls;
    } camera;
    // The pointer is static and leads to a local object, so it is reset below before the camera
    // goes out of scope.
    Locatable::setFocusCamera(&camera);
    Stage* stage = addStage();
    stage->setElevation(2.0f);
    Layer* layer = addLayer(stage);
    auto* model = addItem<FakeModel>(layer);
    frame();
    model->setPosition(double3(4.0, 0.0, 0.0));
    model->focus(); // a model is not on the stage plane
    stage->focus(); // a stage is, at its own elevation; its centre is its layers' mean
    model->focusable = false;
    model->focus(); // cannot be focused: nothing happens
    Locatable::setFocusCamera(nullptr);
    // Two of the three focus calls reach the camera, with three entries each. The stage's centre
    // is 4 because its one layer holds just the model at x = 4.
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"elevation 0.000000", "center 4.000000", "apply",
                                                      "elevation 2.000000", "center 4.000000", "apply"}));
}

// Loading the same project again and again gives its objects the records the last load's objects gave back: the
// liveness registry does not grow with every load.
TEST_F(Project, RepeatedLoadsKeepTheLivenessRegistryFlat) {
    using namespace DocumentTree;
    registerTestFactories();
    // One load makes a root, 5 stages, 5 * 200 = 1,000 models and 5 appendices, then disposes of
    // them all with the project.
    const auto load = [] {
        auto* project = new Document::Project();
        project->root = project->create<StageGroup>("root");
        for (int s = 0; s < 5; ++s) {
            auto* stage = project->create<Stage>("stage");
            for (int i = 0; i < 200; ++i) {
                // The result is not kept: the project deletes the models when it is disposed of.
                project->create(typeid(FakeModel), "", -1, Uuid{});
            }
            EXPECT_NE(stage->appendix(typeid(LoggingAppendix)), nullptr);
        }
        Document::Project::dispose(project);
    };
    auto& registry = ReferenceInfoRegistry::instance();
    load();
    // Taken after the first load, which may still add records. The nine loads that follow must
    // manage with the records it gave back.
    const size_t afterFirst = registry.count();
    for (int k = 0; k < 9; ++k) {
        load();
    }
    EXPECT_EQ(registry.count(), afterFirst);
}

} // namespace
