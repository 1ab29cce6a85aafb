// Making objects in a project: identity, initialization, the creation hook and registration.
#include "studio/document/Project.h"

#include "DocumentTestObjects.h"

#include <gtest/gtest.h>

#include <memory>

using namespace DocumentTest;

namespace {

int hookCalls = 0;
void countCreation(Project&, Identifiable& object) {
    // The hook sees the object complete: initialized, with its identity.
    EXPECT_EQ(static_cast<TestItem&>(object).initialized, 1);
    EXPECT_NE(object.id, -1);
    ++hookCalls;
}

} // namespace

TEST(Project, CreateGivesIdentityInitializesAndRegisters) {
    registerTestFactories();
    Project project;
    EXPECT_EQ(project.uidCounter(), 0);
    EXPECT_EQ(project.create(typeid(void), "", -1, Uuid{}), nullptr);
    EXPECT_EQ(project.create(typeid(NamedOnly), "", -1, Uuid{}), nullptr);

    hookCalls = 0;
    Project::setObjectCreatedHook(countCreation);
    std::unique_ptr<TestItem> first(static_cast<TestItem*>(project.create(typeid(TestItem), "first", -1, Uuid{})));
    std::unique_ptr<TestItem> second(static_cast<TestItem*>(project.create(typeid(TestItem), "", -1, Uuid{})));
    Uuid given;
    given.bytes[0] = 42;
    std::unique_ptr<TestItem> third(static_cast<TestItem*>(project.create(typeid(TestItem), "", 42, given)));
    Project::setObjectCreatedHook(nullptr);

    EXPECT_EQ(hookCalls, 3);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    EXPECT_EQ(third->id, 42);
    EXPECT_EQ(project.uidCounter(), 2);
    EXPECT_EQ(first->name, "first");
    EXPECT_EQ(first->project(), &project);
    EXPECT_EQ(first->uuid.bytes[6] >> 4, 4);
    EXPECT_NE(first->uuid, second->uuid);
    EXPECT_EQ(third->uuid, given);

    const auto& objects = project.typeIndex().objectsOf(typeid(TestItem));
    EXPECT_EQ(objects, (std::vector<Statable*>{first.get(), second.get(), third.get()}));
    EXPECT_TRUE(project.isRegistered(second.get()));
    EXPECT_TRUE(project.typeIndex().objectsOf(typeid(LoggingAppendix)).empty());
    EXPECT_EQ(project.typeIndex().structureHash(typeid(LoggingAppendix)), 0);
}

TEST(Project, SecondRegistrationAddsNoEntryButMovesTheStructureHash) {
    registerTestFactories();
    Project project;
    std::unique_ptr<Statable> item(project.create(typeid(TestItem), "", -1, Uuid{}));
    const int32_t hash = project.typeIndex().structureHash(typeid(TestItem));
    project.registerObject(item.get());
    EXPECT_EQ(project.typeIndex().objectsOf(typeid(TestItem)).size(), 1u);
    EXPECT_NE(project.typeIndex().structureHash(typeid(TestItem)), hash);
}

TEST(Project, ObjectAtTheAddressOfADeletedOneIsNotTakenForIt) {
    registerTestFactories();
    Project project;
    alignas(TestItem) unsigned char slot[sizeof(TestItem)];
    auto* registered = new (slot) TestItem();
    project.registerObject(registered);
    registered->~TestItem();
    auto* newcomer = new (slot) TestItem();
    EXPECT_FALSE(project.isRegistered(newcomer));
    project.registerObject(newcomer);
    EXPECT_EQ(project.typeIndex().objectsOf(typeid(TestItem)).size(), 2u);
    newcomer->~TestItem();
}
