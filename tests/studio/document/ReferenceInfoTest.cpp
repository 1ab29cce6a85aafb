// Liveness records and the weak references built on them.
#include "studio/document/ReferenceInfo.h"

#include "DocumentTestObjects.h"
#include "studio/document/Reference.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

using namespace DocumentTest;

namespace {

const char* const DisposedLine = "ReferenceInfo::dispose() -> true\n";

// Room for two objects made one after the other at one address.
struct Slot {
    alignas(TestItem) unsigned char bytes[sizeof(TestItem)];
    TestItem* make() { return new (bytes) TestItem(); }
};

} // namespace

TEST(ReferenceInfo, NewRecordIsZeroAndDeletedObjectTestsDeadWithAMessagePerCall) {
    auto* item = new TestItem();
    const ReferenceInfo* info = item->referenceInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->revision, 0);
    EXPECT_EQ(info->flags, 0);
    EXPECT_EQ(ReferenceInfo::find(item), info);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(ReferenceInfo::dispose(item));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    delete item;
    EXPECT_TRUE(info->isDisposed());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReferenceInfo::dispose(item));
    EXPECT_FALSE(ReferenceInfo::dispose(item));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(DisposedLine) + DisposedLine);
    // The record stays, so the stale pointer is recognised rather than forgotten.
    EXPECT_TRUE(ReferenceInfo::hasEntry(item));

    TestItem* never = nullptr;
    EXPECT_FALSE(ReferenceInfo::dispose(never));
    EXPECT_FALSE(Statable::checkAlive(never));
}

TEST(ReferenceInfo, ObjectAtAReusedAddressGetsAFreshRecord) {
    Slot slot;
    TestItem* first = slot.make();
    const ReferenceInfo* firstInfo = first->referenceInfo();
    Reference reference;
    reference.set(first);
    EXPECT_TRUE(reference.update());
    first->~TestItem();

    TestItem* second = slot.make();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_NE(second->referenceInfo(), firstInfo);
    EXPECT_EQ(second->referenceInfo()->flags, 0);
    EXPECT_TRUE(ReferenceInfo::dispose(second));
    // The reference still watches the first object's record, which says it is gone.
    EXPECT_TRUE(reference.update());
    EXPECT_EQ(reference.target(), nullptr);
    EXPECT_EQ(reference.info(), nullptr);
    EXPECT_EQ(reference.revision(), 0);
    EXPECT_EQ(reference.flags(), 0);
    EXPECT_FALSE(reference.update());
    second->~TestItem();
}

TEST(ReferenceInfo, SuspendedRegistryHandsOutNothingAndResumeForgetsEveryone) {
    auto before = std::make_unique<TestItem>();
    ASSERT_TRUE(ReferenceInfo::dispose(before.get()));

    EXPECT_TRUE(ReferenceInfo::suspend());
    EXPECT_FALSE(ReferenceInfo::suspend());
    EXPECT_TRUE(ReferenceInfo::isSuspended());
    EXPECT_EQ(ReferenceInfo::acquire(before.get()), nullptr);
    auto during = std::make_unique<TestItem>();
    EXPECT_EQ(during->referenceInfo(), nullptr);
    testing::internal::CaptureStdout(); // its address may have held a deleted object
    EXPECT_FALSE(ReferenceInfo::dispose(during.get()));
    testing::internal::GetCapturedStdout();
    // Without a record nothing counts; the mark itself still changes.
    EXPECT_TRUE(during->setRemoved(true));
    during->touch();

    ReferenceInfo::resume();
    EXPECT_FALSE(ReferenceInfo::isSuspended());
    EXPECT_EQ(ReferenceInfoRegistry::instance().count(), 0u);
    EXPECT_FALSE(ReferenceInfo::dispose(before.get()));
    EXPECT_FALSE(Statable::checkAlive(before.get()));
    ReferenceInfo::resume(); // not suspended: nothing happens
    auto after = std::make_unique<TestItem>();
    EXPECT_TRUE(ReferenceInfo::dispose(after.get()));
}

TEST(ReferenceInfo, ObjectOutlivingAClearCannotReachTheRecordHandedOutAgain) {
    ReferenceInfo::suspend();
    ReferenceInfo::resume();
    auto survivor = std::make_unique<TestItem>(); // takes the first record
    const ReferenceInfo* firstRecord = survivor->referenceInfo();

    ReferenceInfo::suspend();
    ReferenceInfo::resume();
    EXPECT_EQ(survivor->referenceInfo(), nullptr);
    auto fresh = std::make_unique<TestItem>();
    ASSERT_EQ(fresh->referenceInfo(), firstRecord);

    survivor->touch();
    survivor->setRemoved(true);
    EXPECT_EQ(fresh->referenceInfo()->revision, 0);
    survivor.reset();
    EXPECT_TRUE(ReferenceInfo::dispose(fresh.get()));
}

TEST(ReferenceInfo, RecordsStayInPlaceWhenTheRegistryGrowsABlock) {
    auto& registry = ReferenceInfoRegistry::instance();
    ReferenceInfo* early = ReferenceInfo::allocate(nullptr);
    early->revision = 5;
    const size_t capacity = registry.capacity();
    ReferenceInfo* last = nullptr;
    while (registry.capacity() == capacity) {
        last = ReferenceInfo::allocate(nullptr);
    }
    EXPECT_EQ(registry.capacity(), capacity + ReferenceInfoRegistry::BlockSize);
    EXPECT_EQ(early->revision, 5);
    EXPECT_EQ(last->revision, 0);
    EXPECT_EQ(last->flags, 0);
    // Records made without an object are not mapped to anything.
    EXPECT_EQ(ReferenceInfo::find(nullptr), nullptr);
}

TEST(Reference, ReportsOnceAfterSetOnceAfterATouchAndClearsWhenTheTargetGoes) {
    auto* item = new TestItem();
    Reference reference;
    EXPECT_FALSE(reference.update()); // empty

    reference.set(item);
    EXPECT_EQ(reference.target(), item);
    EXPECT_TRUE(reference.update()); // even though nothing changed
    EXPECT_FALSE(reference.update());
    item->touch();
    EXPECT_TRUE(reference.update());
    EXPECT_EQ(reference.revision(), 1);
    EXPECT_FALSE(reference.update());
    item->setRemoved(true); // a removal is a change too
    EXPECT_TRUE(reference.update());
    EXPECT_EQ(reference.target(), item);

    delete item;
    EXPECT_TRUE(reference.update());
    EXPECT_EQ(reference.target(), nullptr);
    EXPECT_EQ(reference.info(), nullptr);
    EXPECT_FALSE(reference.update());

    reference.set(nullptr);
    EXPECT_TRUE(reference.update());
    EXPECT_FALSE(reference.update());
}

TEST(Reference, RevisionWrapsAround) {
    TestItem item;
    Reference reference;
    reference.set(&item);
    reference.update();
    for (int i = 0; i < 65536; ++i) {
        item.touch();
    }
    EXPECT_EQ(item.referenceInfo()->revision, 0);
    // The same revision after a full turn reads as no change: two 16-bit numbers are all that is compared.
    EXPECT_FALSE(reference.update());
    item.touch();
    EXPECT_TRUE(reference.update());
}
