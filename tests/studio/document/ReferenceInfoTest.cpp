// Liveness records and the weak references built on them.
#include "studio/document/ReferenceInfo.h"

#include "DocumentTestObjects.h"
#include "studio/document/Reference.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <random>
#include <vector>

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

// Objects made and deleted at random in a few reused addresses, with references set, touched and updated at
// random, against the plain rule that holds when no record is ever handed out twice: a reference reports a change
// exactly when its object was touched or went since the last update (or it was just set), empties once the object
// is gone, and an address tests alive exactly while an object lives there. The registry grows with the most
// objects alive at once, not with every object made.
TEST(ReferenceInfo, RecycledRecordsKeepStaleReferencesAndAddressesDead) {
    constexpr int Slots = 6;
    constexpr int References = 12;
    struct Model {
        int object = -1;          // the instance it was set to, -1 when empty
        bool resync = false;
        int seenRevision = 0;
    };
    std::vector<Slot> slots(Slots);
    std::vector<int> alive(Slots, -1); // instance number living in each slot
    std::vector<int> revisions;        // per instance, touches so far
    std::vector<bool> gone;            // per instance
    std::vector<Reference> references(References);
    std::vector<Model> models(References);
    std::mt19937 random(8);
    const size_t countBefore = ReferenceInfoRegistry::instance().count();
    for (int step = 0; step < 20000; ++step) {
        const int s = int(random() % Slots);
        const unsigned what = random() % 6;
        if (what == 0 && alive[s] < 0) {
            slots[size_t(s)].make();
            alive[s] = int(revisions.size());
            revisions.push_back(0);
            gone.push_back(false);
        } else if (what == 1 && alive[s] >= 0) {
            reinterpret_cast<TestItem*>(slots[size_t(s)].bytes)->~TestItem();
            gone[size_t(alive[s])] = true;
            alive[s] = -1;
        } else if (what == 2 && alive[s] >= 0) {
            reinterpret_cast<TestItem*>(slots[size_t(s)].bytes)->touch();
            ++revisions[size_t(alive[s])];
        } else if (what == 3) {
            const size_t r = random() % References;
            TestItem* target = alive[s] >= 0 ? reinterpret_cast<TestItem*>(slots[size_t(s)].bytes) : nullptr;
            references[r].set(target);
            models[r].object = alive[s];
            models[r].resync = true;
            models[r].seenRevision = alive[s] >= 0 ? revisions[size_t(alive[s])] : 0;
        } else if (what == 4) {
            const size_t r = random() % References;
            Model& m = models[r];
            bool expected = m.resync; // a reference just set reports once, even an empty one
            if (m.object >= 0) {
                const bool dead = gone[size_t(m.object)];
                expected = expected || dead || revisions[size_t(m.object)] != m.seenRevision;
                m.seenRevision = revisions[size_t(m.object)];
                if (dead) {
                    m.object = -1;
                }
            }
            m.resync = false;
            ASSERT_EQ(references[r].update(), expected) << "step " << step;
            ASSERT_EQ(references[r].target() != nullptr, m.object >= 0) << "step " << step;
            ASSERT_EQ(references[r].info() != nullptr, m.object >= 0) << "step " << step;
        } else {
            testing::internal::CaptureStdout(); // a dead address prints its line
            const bool live = ReferenceInfo::dispose(reinterpret_cast<TestItem*>(slots[size_t(s)].bytes));
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(live, alive[s] >= 0) << "step " << step;
        }
    }
    for (int s = 0; s < Slots; ++s) {
        if (alive[s] >= 0) {
            reinterpret_cast<TestItem*>(slots[size_t(s)].bytes)->~TestItem();
        }
    }
    EXPECT_GT(revisions.size(), 1000u);
    EXPECT_LE(ReferenceInfoRegistry::instance().count() - countBefore, size_t(2 * Slots));
}
