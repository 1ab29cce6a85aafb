// The state word, identity, display name, appendices and destruction of document objects.
#include "studio/document/Identifiable.h"

#include "DocumentTestObjects.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DocumentTest;

namespace Document = Tulm::Studio::IntegrationUI;

namespace {

// Holds an owner created through the project, since an object outside any project gets no
// appendices. The owner is declared after the project and so is destroyed first, while the project
// it is registered in still exists.
class IdentifiableAppendices : public testing::Test {
protected:
    void SetUp() override {
        // Must come first: create() is given only a typeid and needs a factory registered for it.
        registerTestFactories();
        owner.reset(static_cast<TestItem*>(project.create(typeid(TestItem), "owner", -1, Uuid{})));
        ASSERT_NE(owner, nullptr);
    }

    // Gets the owner's appendix of that class, making it if needed, and ties it to the journal.
    // The cast is unchecked, so the type must derive from LoggingAppendix. A refusal comes back as
    // null, and a second call for the same class relabels the existing appendix.
    LoggingAppendix* make(const std::type_info& type, const char* label) {
        auto* appendix = static_cast<LoggingAppendix*>(owner->appendix(type));
        if (appendix) {
            appendix->label = label;
            appendix->journal = &journal;
        }
        return appendix;
    }

    Project project;
    std::unique_ptr<TestItem> owner;
    std::vector<std::string> journal;
};

using Identifiable = IdentifiableAppendices;

TEST(Statable, VisibilityAndRemovalReportOnlyRealChanges) {
    TestItem item;
    const ReferenceInfo* info = item.referenceInfo();
    EXPECT_TRUE(item.isVisible());
    EXPECT_FALSE(item.setVisible(true));
    // The whole state word is compared, so a stray bit set by the call would fail the test as
    // well.
    EXPECT_EQ(item.state, 0u);
    EXPECT_TRUE(item.setVisible(false));
    EXPECT_EQ(item.state, uint32_t(Statable::Hidden));
    EXPECT_FALSE(item.isVisibleInHierarchy());
    EXPECT_FALSE(item.setVisible(false));
    EXPECT_TRUE(item.setVisible(true));
    EXPECT_EQ(info->revision, 0); // visibility is not a revision

    // Removing and restoring each add one revision, but a repeated call adds none: the count goes
    // 0, 1, 1, 2.
    EXPECT_TRUE(item.setRemoved(true));
    EXPECT_FALSE(item.setRemoved(true));
    EXPECT_EQ(info->revision, 1);
    EXPECT_EQ(item.state, uint32_t(Statable::Removed));
    EXPECT_TRUE(item.isRemoved());
    EXPECT_FALSE(item.isPresent());
    EXPECT_FALSE(item.isAlive());
    EXPECT_TRUE(item.isBroken());
    EXPECT_FALSE(Statable::checkAlive(&item));
    EXPECT_FALSE(Statable::checkPresent(&item));
    EXPECT_TRUE(item.setRemoved(false));
    EXPECT_EQ(info->revision, 2);
    EXPECT_TRUE(Statable::checkAlive(&item));
    EXPECT_TRUE(Statable::checkPresent(&item));
}

// Identifiable is here the alias of the fixture, because TEST_F takes the suite's name from its
// class. The document class of that name is written Document::Identifiable in this test.
TEST_F(Identifiable, SelectSetsRevealWhichDeselectLeaves) {
    TestItem item;
    item.select();
    EXPECT_EQ(item.state, uint32_t(Statable::Selected | Statable::Reveal));
    item.deselect();
    EXPECT_EQ(item.state, uint32_t(Statable::Reveal));
}

TEST_F(Identifiable, DisplayNameIsTheNameOrNumberAndLabel) {
    TestItem item;
    EXPECT_EQ(item.id, -1);
    EXPECT_TRUE(item.uuid.isNil());
    // Without a name, the text is made of the number and the type's label, even for the unassigned
    // number -1.
    EXPECT_STREQ(item.displayName(), "#-1 (Geometry)");
    item.id = 7;
    EXPECT_STREQ(item.displayName(), "#7 (Geometry)");
    item.name = "Lobby";
    EXPECT_STREQ(item.displayName(), "Lobby");
    // This compares addresses, not text: the name's own buffer is returned without a copy, so the
    // pointer is good only while the name is unchanged.
    EXPECT_EQ(item.displayName(), item.name.c_str());
    Project project;
    EXPECT_STREQ(project.displayName(), "#0 (Project)");
}

TEST_F(Identifiable, TypeQueriesAnswerWithoutCasts) {
    Project project;
    TestItem item;
    LoggingAppendix appendix;
    EXPECT_EQ(project.asProject(), &project);
    EXPECT_TRUE(project.isProject());
    EXPECT_EQ(project.asIdentifiable(), &project);
    EXPECT_FALSE(project.isAsset());
    EXPECT_EQ(item.asProject(), nullptr);
    EXPECT_EQ(item.asItem(), nullptr);
    EXPECT_TRUE(item.isIdentifiable());
    EXPECT_FALSE(item.isAppendix());
    EXPECT_EQ(appendix.asAppendix(), &appendix);
    EXPECT_EQ(appendix.asIdentifiable(), nullptr);
    // Goes through the const overload, on a base reference.
    const Statable& constant = project;
    EXPECT_EQ(constant.asIdentifiable(), &project);
    EXPECT_EQ(project.project(), &project);
    EXPECT_EQ(project.id, 0);
    EXPECT_EQ(project.typeInfo(), typeid(Project));
    EXPECT_STREQ(project.typeName(), "Project");
    // A concrete class answers its registered factory, whose class is the object's own.
    ASSERT_NE(project.typeFactory(), nullptr);
    EXPECT_EQ(project.typeFactory()->typeInfo(), project.typeInfo());
    EXPECT_EQ(TypeFactoryRegistry::instance().find(typeid(Project)), project.typeFactory());
    // SetUp could create a TestItem from its typeid, yet the object itself answers no factory.
    EXPECT_EQ(item.typeFactory(), nullptr);
}

TEST_F(Identifiable, TouchCountsInTheProjectAndTheTypeOfRegisteredObjects) {
    registerTestFactories();
    // Hides the fixture's project, so the counter and hashes start from this one item.
    Project project;
    std::unique_ptr<Statable> item(project.create(typeid(TestItem), "", -1, Uuid{}));
    ASSERT_NE(item, nullptr);
    const TypeIndex& index = project.typeIndex();
    // Hash values mean nothing by themselves; they are kept to be compared before and after a
    // change.
    const int32_t structure = index.structureHash(typeid(TestItem));
    EXPECT_EQ(index.changeHash(typeid(TestItem)), 0);

    // Each touch counts, even without a change between them: two calls give revision 2 and counter
    // 2.
    item->touch();
    item->touch();
    EXPECT_EQ(item->referenceInfo()->revision, 2);
    EXPECT_EQ(project.changeCounter(), 2);
    const int32_t changed = index.changeHash(typeid(TestItem));
    EXPECT_NE(changed, 0);
    EXPECT_EQ(index.structureHash(typeid(TestItem)), structure);

    // Removal is the mirror case of a touch: it moves the structure hash and leaves the change
    // hash and the project's counter alone.
    item->setRemoved(true);
    EXPECT_NE(index.structureHash(typeid(TestItem)), structure);
    EXPECT_EQ(index.changeHash(typeid(TestItem)), changed);
    EXPECT_EQ(project.changeCounter(), 2);

    // An object of no project changes no counter and no hash.
    TestItem loose;
    loose.touch();
    EXPECT_EQ(loose.referenceInfo()->revision, 1);
    EXPECT_EQ(project.changeCounter(), 2);
    EXPECT_EQ(index.changeHash(typeid(TestItem)), changed);
}

TEST_F(Identifiable, AppendixIsMadeOnceInTheOwnersProject) {
    LoggingAppendix* made = make(typeid(LoggingAppendix), "a");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->owner, owner.get());
    EXPECT_EQ(made->project(), &project);
    EXPECT_TRUE(project.isRegistered(made));
    // appendix() makes the object on the first call and returns the same one afterwards.
    // findAppendix() only looks, so asking it for OtherAppendix leaves the list at one entry.
    EXPECT_EQ(owner->appendix(typeid(LoggingAppendix)), made);
    EXPECT_EQ(owner->findAppendix(typeid(LoggingAppendix)), made);
    EXPECT_EQ(owner->findAppendix(typeid(OtherAppendix)), nullptr);
    EXPECT_EQ(owner->appendices().size(), 1u);
    EXPECT_TRUE(owner->hasAppendix("LoggingAppendix"));
    EXPECT_FALSE(owner->hasAppendix("OtherAppendix"));

    // No factory, a class that is not an appendix, or an owner outside any project: nothing is attached.
    EXPECT_EQ(owner->appendix(typeid(NamedOnly)), nullptr);
    EXPECT_EQ(owner->appendix(typeid(TestItem)), nullptr);
    TestItem loose;
    EXPECT_EQ(loose.appendix(typeid(LoggingAppendix)), nullptr);
    EXPECT_EQ(owner->appendices().size(), 1u);
}

TEST_F(Identifiable, AttachReplacesTheSameClassAndRefusesOwnedOnes) {
    LoggingAppendix* first = make(typeid(LoggingAppendix), "a");
    make(typeid(OtherAppendix), "b");
    EXPECT_EQ(owner->attachAppendix(nullptr), nullptr);
    // An appendix that has an owner is refused even by that same owner, so it cannot enter the
    // list twice.
    EXPECT_EQ(owner->attachAppendix(first), nullptr); // already owned

    // The owner takes over the raw pointer once it is attached, so the test does not delete it.
    auto* replacement = new LoggingAppendix();
    EXPECT_EQ(owner->attachAppendix(replacement), replacement);
    EXPECT_EQ(replacement->owner, owner.get());
    ASSERT_EQ(owner->appendices().size(), 2u);
    // The replacement is added at the end instead of taking the old slot, so OtherAppendix moves
    // up to index 0.
    EXPECT_EQ(owner->appendices()[0]->typeInfo(), typeid(OtherAppendix));
    EXPECT_EQ(owner->appendices()[1], replacement);
    // The replaced one belonged to the owner alone and is gone.
    testing::internal::CaptureStdout();
    // dispose() answers false for an object that is already gone; only the old address is passed,
    // and nothing is read through it here. Whatever it prints is captured and dropped.
    EXPECT_FALSE(ReferenceInfo::dispose(first));
    testing::internal::GetCapturedStdout();
}

TEST_F(Identifiable, RemoveDetachesKeepingTheOthersInOrder) {
    LoggingAppendix* a = make(typeid(LoggingAppendix), "a");
    LoggingAppendix* b = make(typeid(OtherAppendix), "b");
    EXPECT_FALSE(owner->removeAppendix("NoSuchClass"));
    EXPECT_FALSE(owner->removeAppendix(""));
    EXPECT_TRUE(owner->removeAppendix("LoggingAppendix"));
    // The removal by name already took it, so the removal by type finds nothing.
    EXPECT_FALSE(owner->removeAppendix(typeid(LoggingAppendix)));
    ASSERT_EQ(owner->appendices().size(), 1u);
    EXPECT_EQ(owner->appendices()[0], b);
    // Detached, not deleted: the caller holds it and may attach it again (an undo).
    std::unique_ptr<LoggingAppendix> kept(a);
    // True shows that the object is still known. The call does not delete it, as the lines below
    // go on using it.
    EXPECT_TRUE(ReferenceInfo::dispose(a));
    EXPECT_EQ(a->owner, nullptr);
    // release() gives up the test's ownership as the owner takes it; with both holding the object
    // it would be deleted twice.
    EXPECT_EQ(owner->attachAppendix(kept.release()), a);
    // An appendix attached again goes to the end, not back to its former first place.
    EXPECT_EQ(owner->appendices()[1], a);
}

TEST_F(Identifiable, UpdateAndOverlaysRunInListOrder) {
    make(typeid(LoggingAppendix), "a");
    LoggingAppendix* b = make(typeid(OtherAppendix), "b");
    // With false as the second argument both overlays run; with true only the flagged one does.
    // That is why the journal ends with "b:overlay" twice.
    b->state |= Statable::OverlayAlwaysDrawn;
    owner->updateAppendices();
    owner->renderAppendixOverlays(nullptr, false, 0.016f);
    owner->renderAppendixOverlays(nullptr, true, 0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:update", "b:update", "a:overlay", "b:overlay", "b:overlay"}));
}

TEST_F(Identifiable, BrokenAppendixBreaksItsOwner) {
    LoggingAppendix* a = make(typeid(LoggingAppendix), "a");
    EXPECT_FALSE(owner->isBroken());
    // Breakage passes up from the appendix to its owner, but the owner stays alive, since
    // isAlive() depends on its own state.
    a->setRemoved(true);
    EXPECT_TRUE(owner->isBroken());
    EXPECT_TRUE(owner->isAlive());
}

TEST_F(Identifiable, DestructionTellsDependentsAndDeletesTheAppendices) {
    LoggingAppendix* a = make(typeid(LoggingAppendix), "a");
    std::unique_ptr<TestItem> dependent(static_cast<TestItem*>(project.create(typeid(TestItem), "", -1, Uuid{})));
    std::unique_ptr<TestItem> unrelated(static_cast<TestItem*>(project.create(typeid(TestItem), "", -1, Uuid{})));
    // The owner is the target and dependent the one that relies on it, so only dependent hears of
    // the destruction.
    project.linkRegistry().link(owner.get(), dependent.get());
    // Kept for its address alone: after the reset it is compared and looked up, not dereferenced.
    TestItem* target = owner.get();

    owner.reset();
    EXPECT_EQ(dependent->removedTargets, std::vector<Document::Identifiable*>{target});
    EXPECT_TRUE(unrelated->removedTargets.empty());
    // The link registry must forget the object along with its links, or it would keep a dangling
    // address.
    EXPECT_FALSE(project.linkRegistry().isKnown(target));
    testing::internal::CaptureStdout();
    // The owner deleted its appendix with itself, so neither address is known any more.
    EXPECT_FALSE(ReferenceInfo::dispose(a));
    EXPECT_FALSE(ReferenceInfo::dispose(target));
    testing::internal::GetCapturedStdout();
}

} // namespace
