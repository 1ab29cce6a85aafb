/*
 * Checks the event manager's delivery rules by registering handlers that write to a log, posting
 * events and comparing the log after a dispatch. Handlers and events are taken from process-wide
 * pools and handed to the manager, which puts them back, so some tests measure a pool's free count
 * instead of the log. Nothing is delivered at the moment of posting: registrations, removals and
 * events wait for a dispatch. The fixture covers one rule at a time, and the last test compares
 * random frames with a simple model of the whole rule.
 */
#include "Tulm/Event/EventManager.h"

#include "SharedContext.h"
#include "Tulm/Core/Base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Handler = Tulm::EventManager::EventHandler;

// Targets are only compared, never touched, by the manager.
Tulm::Base* fakeTarget(uintptr_t n) {
    // Multiples of 64 give distinct, aligned addresses; n must be at least 1, because 0 would give
    // null, which stands for no target.
    return reinterpret_cast<Tulm::Base*>(n * 64);
}

struct Delivery {
    std::string handler;
    uint16_t type;
};

class EventManagerTest : public ::testing::Test {
protected:
    // Takes a handler from the pool, hands it to the manager and returns the second half of
    // addHandler's result, the id that removeHandler expects. The flags are or-ed in, so whatever
    // the pooled handler already carries stays set.
    uint32_t listen(const std::string& name, uint32_t priority, Tulm::Base* target, uint16_t type,
                    uint16_t flags = 0) {
        Handler* h = Tulm::EventManager::EventHandlerPool::acquire();
        h->target = target;
        h->type = type;
        h->flags |= flags;
        // The name is captured by value, since the callback runs long after the caller's string
        // may be gone.
        h->setCallable([this, name](Tulm::Base*, Tulm::Event* e) { log.push_back({name, e->type}); });
        return manager.addHandler(h, priority, target, type).second;
    }
    // The returned event can still be filled in by the test, because delivery waits for the next
    // dispatch.
    Tulm::Event* post(uint16_t type, Tulm::Base* target = nullptr) {
        Tulm::Event* e = Tulm::EventManager::EventPool::acquire();
        e->type = type;
        e->target = target;
        return manager.post(e);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& d : log) {
            out.push_back(d.handler);
        }
        return out;
    }

    Tulm::EventManager manager;
    std::vector<Delivery> log;
};

using EventManager = EventManagerTest;

} // namespace

TEST_F(EventManager, PriorityOrderIsUnsignedAndStableAmongEquals) {
    listen("5a", 5, nullptr, 100);
    listen("5b", 5, nullptr, 100);
    listen("7", 7, nullptr, 100);
    // This is 2^32 - 1; compared as a signed number it would be -1 and come last, after "0".
    listen("max", 4294967295u, nullptr, 100);
    listen("0", 0, nullptr, 100);
    post(100);
    manager.dispatch();
    EXPECT_EQ(names(), (std::vector<std::string>{"max", "7", "5a", "5b", "0"}));
}

TEST_F(EventManager, DeliveryIsHandlerByHandlerAndTypesAscending) {
    listen("a", 2, nullptr, 7);
    listen("b", 1, nullptr, 7);
    listen("c", 0, nullptr, 3);
    // The types are posted as 7, 3, 7, yet "c" comes first because 3 is the lower type. Then "a"
    // gets both events of type 7 before "b" gets its first.
    post(7);
    post(3);
    post(7);
    post(9); // no handler: returned to the pool with the others
    manager.dispatch();
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "a", "b", "b"}));
}

TEST_F(EventManager, TargetsFilterDelivery) {
    Tulm::Base* a = fakeTarget(1);
    Tulm::Base* b = fakeTarget(2);
    listen("onA", 0, a, 5);
    listen("onB", 0, b, 5);
    listen("onNull", 0, nullptr, 5);
    post(5, a);
    manager.dispatch();
    // A handler registered with a null target is no wildcard: an event aimed at a passes "onNull"
    // by. The reverse holds below, where an event without a target reaches all three.
    EXPECT_EQ(names(), (std::vector<std::string>{"onA"}));
    log.clear();
    post(5);
    manager.dispatch();
    EXPECT_EQ(names().size(), 3u);
}

TEST_F(EventManager, ChangesDuringADispatchTakeEffectAtTheNext) {
    uint32_t victim = listen("victim", 0, nullptr, 1);
    Handler* h = Tulm::EventManager::EventHandlerPool::acquire();
    h->setCallable([&](Tulm::Base*, Tulm::Event*) {
        log.push_back({"adder", 1});
        // True only in the adder's very first call, so the changes are made once. In the second
        // dispatch "late" has already logged an entry when the adder runs, which makes the size 2.
        if (log.size() == 1) {
            listen("late", 10, nullptr, 1);
            manager.removeHandler(victim);
            post(1);
        }
    });
    manager.addHandler(h, 5, nullptr, 1);
    post(1);
    manager.dispatch();
    // "victim" still runs in the dispatch that removed it, and "late" does not run in it despite
    // its higher priority.
    EXPECT_EQ(names(), (std::vector<std::string>{"adder", "victim"}));
    log.clear();
    // The event posted during the first dispatch reaches the handler registered during it.
    manager.dispatch();
    EXPECT_EQ(names(), (std::vector<std::string>{"late", "adder"}));
}

TEST_F(EventManager, OneShotRunsForEveryEventOfItsFirstDispatchOnly) {
    listen("once", 0, nullptr, 4, Handler::ONE_SHOT);
    post(4);
    post(4);
    manager.dispatch();
    post(4);
    manager.dispatch();
    manager.dispatch();
    EXPECT_EQ(names(), (std::vector<std::string>{"once", "once"}));
}

TEST_F(EventManager, FreedIdsComeBackNewestFirstUnderANewGeneration) {
    // The low 24 bits of an id are its slot and the bits above them the generation, so a reused
    // slot gives a different id.
    constexpr uint32_t slotMask = (1u << 24) - 1;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(listen("h", 0, nullptr, 1));
    }
    EXPECT_EQ(ids.front(), 1u);
    // Freed slots come back last in, first out: 3 then 5 are freed, so 5 then 3 are handed out.
    // Had the repeated removal freed slot 5 twice, the second createId would return slot 5 again.
    manager.removeHandler(3);
    manager.removeHandler(5);
    manager.removeHandler(5); // twice: returned once
    manager.dispatch();
    uint32_t first = manager.createId();
    uint32_t second = manager.createId();
    EXPECT_EQ(first & slotMask, 5u);
    EXPECT_EQ(second & slotMask, 3u);
    EXPECT_NE(first, 5u);
    EXPECT_NE(second, 3u);
    // With both freed slots taken, numbering goes on after the five ids handed out at the start.
    EXPECT_EQ(manager.createId(), 6u);
}

TEST_F(EventManager, AStaleIdLeavesTheHandlerThatReusedItsSlot) {
    uint32_t old = listen("old", 0, nullptr, 1);
    manager.removeHandler(old);
    manager.dispatch();
    // Slot 1 is the only free one, so this handler takes it and its id differs from the old one by
    // generation alone.
    uint32_t reused = listen("new", 0, nullptr, 1);
    ASSERT_NE(reused, old);
    manager.removeHandler(old); // a second removal with the stale id
    post(1);
    manager.dispatch();
    EXPECT_EQ(names(), (std::vector<std::string>{"new"}));

    // The current id still removes it, and a one-shot handler in a reused slot goes as well.
    manager.removeHandler(reused);
    // The removal asked for just above is carried out before the next dispatch delivers, so "new"
    // is not logged again. The last post then finds no handler, as "once" is gone after its first
    // dispatch.
    uint32_t once = listen("once", 0, nullptr, 1, Handler::ONE_SHOT);
    post(1);
    manager.dispatch();
    post(1);
    manager.dispatch();
    EXPECT_EQ(names(), (std::vector<std::string>{"new", "once"}));
    EXPECT_NE(once, 0u);
}

TEST_F(EventManager, InlineParcelIsDestroyedWhenTheEventReturns) {
    auto& pool = Tulm::EventManager::EventPool::Get();
    // Counted before the event is taken, so that the same count at the end means it came back.
    const size_t freeBefore = pool.freeCount();
    Tulm::Event* e = post(21001);
    e->setParcel(filament::math::double3(1, 2, 3));
    ASSERT_NE(e->parcel(), nullptr);
    EXPECT_EQ(e->parcel()->kind(), 16);
    EXPECT_EQ(static_cast<filament::math::double3*>(e->parcel()->data())->y, 2.0);
    manager.dispatch(); // delivered
    manager.dispatch(); // returned
    EXPECT_EQ(pool.freeCount(), freeBefore);
    // The flags are cleared on the way back, so the next user of this event does not inherit a
    // parcel mark.
    EXPECT_EQ(e->flags, 0);
}

TEST_F(EventManager, DestroyingATargetDropsItsHandlersBeforeDelivery) {
    Tulm::Context* context = sharedContext();
    // Hides the fixture's manager on purpose: destroying an object through the context has to
    // reach the manager installed in that context.
    Tulm::EventManager* manager = context->getEventManager();
    auto* target = new Tulm::Base(context, Tulm::BASE);
    int calls = 0;
    Handler* h = Tulm::EventManager::EventHandlerPool::acquire();
    h->target = target;
    h->setCallable([&calls](Tulm::Base*, Tulm::Event*) { ++calls; });
    manager->addHandler(h, 0, target, 6);
    // Makes the handler live and settles earlier work, so the free count read next is a steady
    // baseline.
    manager->dispatch();
    const size_t freeHandlers = Tulm::EventManager::EventHandlerPool::Get().freeCount();

    Tulm::Event* e = Tulm::EventManager::EventPool::acquire();
    e->type = 6;
    // Posted before the target is destroyed, so the event is already waiting when the handler is
    // dropped.
    manager->post(e);
    context->destroy(target);
    manager->dispatch();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Tulm::EventManager::EventHandlerPool::Get().freeCount(), freeHandlers + 1);
}

TEST_F(EventManager, RemovingATargetSparesHandlersRegisteredAfterIt) {
    // An object destroyed and another made at its address in the same frame: only the old handlers go.
    Tulm::Base* address = fakeTarget(7);
    // No dispatch has happened yet, so removeTarget has to cover a registration that is itself
    // still waiting, and tell it from the one made afterwards.
    listen("old", 0, address, 3);
    manager.removeTarget(address);
    listen("new", 0, address, 3);
    post(3, address);
    manager.dispatch();
    EXPECT_EQ(names(), std::vector<std::string>{"new"});

    log.clear();
    listen("later", 0, address, 3);
    // Makes "new" and "later" live, so this time removeTarget acts on handlers already in use and
    // must drop both.
    manager.dispatch();
    manager.removeTarget(address);
    post(3, address);
    manager.dispatch();
    EXPECT_TRUE(log.empty());
}

// Random frames against the delivery rule written out plainly: types ascending; per type, handlers by priority
// (highest first, earlier registrations first among equals); per handler, the events of the type that reach it,
// by event priority (highest first) and posting order among equals. Large frames take the sort's multi-pass path.
TEST(EventManagerDelivery, RandomFramesMatchThePlainRule) {
    // The model's copy of a registration. The vector holds these in order of registration, which
    // the stable sort below keeps among equal priorities.
    struct Registered {
        int index;
        uint32_t priority;
        Tulm::Base* target;
        uint16_t type;
    };
    struct Posted {
        int index;
        uint16_t type;
        uint16_t priority;
        Tulm::Base* target;
    };
    // The fixed seed makes each run draw the same frames, so a failing round can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        Tulm::EventManager manager;
        std::vector<std::pair<int, int>> log; // (handler, event)
        const int handlerCount = 1 + int(random() % 30);
        // 0x1F0 is 496, so types run up to 535 and cross 512, where the high byte changes; from
        // 100 they end at 139 and share one high byte.
        const uint16_t typeBase = round % 2 ? 0x1F0 : 100; // types across a byte boundary, or within one
        std::vector<Registered> handlers;
        for (int h = 0; h < handlerCount; ++h) {
            // About a quarter of the priorities start at 2^31, which a signed comparison would put
            // below 0. Only three values are drawn in each range, so ties are frequent.
            Registered r{h, uint32_t(random() % 4 == 0 ? 0x80000000u + random() % 3 : random() % 3),
                         random() % 3 ? nullptr : fakeTarget(random() % 4 + 1), uint16_t(typeBase + random() % 40)};
            Handler* handler = Tulm::EventManager::EventHandlerPool::acquire();
            handler->target = r.target;
            handler->setCallable([&log, h](Tulm::Base*, Tulm::Event* e) { log.push_back({h, int(reinterpret_cast<intptr_t>(e->source))}); });
            manager.addHandler(handler, r.priority, r.target, r.type);
            handlers.push_back(r);
        }
        manager.dispatch();
        // The first ten rounds have 0 to 19 events, empty frames included; the later ones have 500
        // to 3499.
        const int eventCount = round < 10 ? int(random() % 20) : 500 + int(random() % 3000);
        std::vector<Posted> events;
        for (int i = 0; i < eventCount; ++i) {
            // About two thirds of the events share priority 0 and test posting order; the others
            // go up to 699, which does not fit in one byte.
            Posted p{i, uint16_t(typeBase + random() % 40), uint16_t(random() % 3 ? 0 : random() % 700),
                     random() % 2 ? nullptr : fakeTarget(random() % 4 + 1)};
            Tulm::Event* e = Tulm::EventManager::EventPool::acquire();
            e->type = p.type;
            e->priority = p.priority;
            e->target = p.target;
            e->source = reinterpret_cast<Tulm::Base*>(intptr_t(i)); // the event's number, for the log
            manager.post(e);
            events.push_back(p);
        }
        manager.dispatch();

        std::vector<std::pair<int, int>> expected;
        std::stable_sort(events.begin(), events.end(), [](const Posted& a, const Posted& b) {
            return a.type != b.type ? a.type < b.type : a.priority > b.priority;
        });
        std::vector<Registered> byPriority = handlers;
        std::stable_sort(byPriority.begin(), byPriority.end(),
                         [](const Registered& a, const Registered& b) { return a.priority > b.priority; });
        // Each pass handles one run of equal type, [begin, end), and the next starts where it
        // ended.
        for (size_t begin = 0; begin < events.size();) {
            size_t end = begin;
            while (end < events.size() && events[end].type == events[begin].type) {
                ++end;
            }
            for (const Registered& r : byPriority) {
                if (r.type != events[begin].type) {
                    continue;
                }
                for (size_t i = begin; i < end; ++i) {
                    // An event without a target reaches each handler of its type, one with a
                    // target only the handlers registered for that same address.
                    if (events[i].target == nullptr || events[i].target == r.target) {
                        expected.push_back({r.index, events[i].index});
                    }
                }
            }
            begin = end;
        }
        ASSERT_EQ(log, expected) << "round " << round;
    }
}
