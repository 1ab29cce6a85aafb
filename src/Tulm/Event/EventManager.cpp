/*
 * Queues events and delivers them in batches to the handlers registered for their type. Posts,
 * registrations and removals each go into one half of a double buffer under a mutex of their own;
 * dispatch swaps the halves and works on the other one. Registered handlers sit in tables indexed
 * by slot, and the entries are linked into one list per type and one per target, highest priority
 * first. Dispatch walks these tables without a lock, so it has to run on one thread at a time and
 * not from inside a handler, where it would recycle the events being walked.
 */
#include "Tulm/Event/EventManager.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include <algorithm>

namespace Tulm {

EventManager* EventManager::install(Context& context) {
    // A second call returns the manager already there, so its handlers and queued events are kept.
    if (EventManager* present = context.getEventManager()) {
        return present;
    }
    return context.install(std::make_unique<EventManager>());
}

ObjectPool<Event>& EventManager::EventPool::Get() {
    static ObjectPool<Event> pool(
        [](Event* e) { std::memset(static_cast<void*>(e), 0, sizeof(Event)); }, {},
        [](Event* e) {
            e->source = nullptr;
            e->target = nullptr;
            e->type = 0;
            e->priority = 0;
            // Has to come before the flags are cleared, since destroyParcel reads INLINE_PARCEL to
            // know whether the storage holds an object.
            e->destroyParcel();
            e->flags = 0;
            e->payload = nullptr;
        },
        [](Event* e) { e->destroyParcel(); });
    return pool;
}

namespace {
void destroyHandlerFunction(EventManager::EventHandler* h) {
    if (h->flags & EventManager::EventHandler::OWNS_FUNCTION) {
        std::destroy_at(std::launder(reinterpret_cast<EventManager::EventHandler::Function*>(h->storage)));
    }
}
} // namespace

ObjectPool<EventManager::EventHandler>& EventManager::EventHandlerPool::Get() {
    static ObjectPool<EventHandler> pool(
        [](EventHandler* h) { std::memset(static_cast<void*>(h), 0, sizeof(EventHandler)); }, {},
        [](EventHandler* h) {
            h->type = 0;
            // The callable is destroyed while OWNS_FUNCTION and its bytes are still intact;
            // zeroing either first would skip or break its destructor.
            destroyHandlerFunction(h);
            std::memset(h->storage, 0, sizeof(h->storage));
            h->invoke = nullptr;
            h->flags = 0;
            h->target = nullptr;
        },
        [](EventHandler* h) { destroyHandlerFunction(h); });
    return pool;
}

EventManager::EventManager() {
    // Slot 0 is never given to a handler: a link of 0 ends a list, and an id of 0 means that
    // registration failed.
    entries.resize(1, Entry{});
    handlers.resize(1, nullptr);
    queues[0].reserve(32);
    queues[1].reserve(32);
    oneShotIds.reserve(32);
}

EventManager::~EventManager() {
    auto& eventPool = EventPool::Get();
    // One queue can hold events already delivered but not yet recycled, the other events posted
    // since; both go back to the pool.
    for (auto& queue : queues) {
        for (Event* e : queue) {
            eventPool.release(e);
        }
    }
    auto& handlerPool = EventHandlerPool::Get();
    for (EventHandler* h : handlers) {
        if (h) {
            handlerPool.release(h);
        }
    }
    // Handlers still waiting for a flush are in no slot yet, so the loop above has not seen them.
    for (auto& pending : pendingAdds) {
        for (const Registration& r : pending) {
            handlerPool.release(r.handler);
        }
    }
}

Event* EventManager::post(Event* event) {
    if (!event) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    // This is the half dispatch is not reading, so an event posted by a handler waits for the next
    // dispatch and does not disturb the vector being walked.
    queues[1 - queueSelector].push_back(event);
    return event;
}

uint32_t EventManager::createId() {
    std::lock_guard<std::mutex> lock(idMutex);
    if (!freeIds.empty()) {
        uint32_t slot = freeIds.back();
        freeIds.pop_back();
        // A reused slot comes back under a new generation, so a stale id no longer names it.
        uint32_t generation = ++generations[slot];
        return slot | (generation << SLOT_BITS);
    }
    if (nextId > SLOT_MASK) {
        Logger::warn("EventManager::createId() -> no free handler id : {} handlers registered", SLOT_MASK);
        return 0;
    }
    // A new slot starts at generation 0, so its first id is the bare slot number. Slot 5 has id 5
    // at first, and 5 | (1 << SLOT_BITS) after its first reuse.
    generations.push_back(0);
    return nextId++;
}

// Takes over the handler: when no id is free it goes back to the pool, and the caller must not use
// it again. Otherwise it starts receiving events after the next flush, though its id can be passed
// to removeHandler at once.
std::pair<EventManager::EventHandler*, uint32_t> EventManager::addHandler(EventHandler* handler, uint32_t priority,
                                                                          Base* target, uint16_t type) {
    if (!handler) {
        return {nullptr, 0};
    }
    uint32_t id = createId();
    if (id == 0) {
        EventHandlerPool::Get().release(handler);
        return {nullptr, 0};
    }
    std::lock_guard<std::mutex> lock(addMutex);
    pendingAdds[addSelector].push_back(Registration{handler, id, priority, target, type, ++sequence});
    return {handler, id};
}

void EventManager::removeHandler(uint32_t id) {
    std::lock_guard<std::mutex> lock(removalMutex);
    pendingRemovals[removalSelector].ids.push_back(id);
}

// The serial number limits the removal to handlers registered before this call. With registrations
// numbered 7 and 9 for one target and a removal numbered 8, the flush links both and then removes
// only 7.
void EventManager::removeTarget(Base* target) {
    std::lock_guard<std::mutex> lock(removalMutex);
    pendingRemovals[removalSelector].targets.push_back({target, ++sequence});
}

// Takes a slot, not a full id. The entry's priority must be set already, as it decides the
// position. An entry does not record its type, so headTypes maps the head's slot back to it for
// unlinkByType, and has to follow each change of head.
void EventManager::linkByType(uint32_t id, uint16_t type) {
    Entry& e = entries[id];
    auto head = typeHeads.find(type);
    if (head == typeHeads.end()) {
        e.previousByType = e.nextByType = 0;
        typeHeads[type] = id;
        headTypes[id] = type;
        return;
    }
    uint32_t first = head->second;
    if (entries[first].priority < e.priority) {
        e.previousByType = 0;
        e.nextByType = first;
        entries[first].previousByType = id;
        headTypes.erase(first);
        typeHeads[type] = id;
        headTypes[id] = type;
        return;
    }
    uint32_t at = first;
    // Passing entries of equal priority keeps them in registration order: a new 5 put into 5, 5, 1
    // lands just before the 1.
    while (entries[at].nextByType && entries[entries[at].nextByType].priority >= e.priority) {
        at = entries[at].nextByType;
    }
    e.previousByType = at;
    e.nextByType = entries[at].nextByType;
    if (e.nextByType) {
        entries[e.nextByType].previousByType = id;
    }
    entries[at].nextByType = id;
}

// Works as linkByType does, keyed by target. Dispatch does not walk these lists; they let flush
// find the handlers of a removed target without scanning the whole table.
void EventManager::linkByTarget(uint32_t id, Base* target) {
    Entry& e = entries[id];
    auto head = targetHeads.find(target);
    if (head == targetHeads.end()) {
        e.previousByTarget = e.nextByTarget = 0;
        targetHeads[target] = id;
        headTargets[id] = target;
        return;
    }
    uint32_t first = head->second;
    if (entries[first].priority < e.priority) {
        e.previousByTarget = 0;
        e.nextByTarget = first;
        entries[first].previousByTarget = id;
        headTargets.erase(first);
        targetHeads[target] = id;
        headTargets[id] = target;
        return;
    }
    uint32_t at = first;
    while (entries[at].nextByTarget && entries[entries[at].nextByTarget].priority >= e.priority) {
        at = entries[at].nextByTarget;
    }
    e.previousByTarget = at;
    e.nextByTarget = entries[at].nextByTarget;
    if (e.nextByTarget) {
        entries[e.nextByTarget].previousByTarget = id;
    }
    entries[at].nextByTarget = id;
}

// Joins the neighbours to each other but leaves the entry's own links as they were; removeEntry
// clears those once both lists are done.
void EventManager::unlinkByType(uint32_t id) {
    Entry& e = entries[id];
    if (e.nextByType) {
        entries[e.nextByType].previousByType = e.previousByType;
    }
    if (e.previousByType) {
        entries[e.previousByType].nextByType = e.nextByType;
        return;
    }
    // With no previous entry the slot is either a list's head or not linked at all, and only a
    // head is found here. The next entry then becomes the head, or the list's key is erased when
    // none is left.
    auto key = headTypes.find(id);
    if (key == headTypes.end()) {
        return;
    }
    uint16_t type = key->second;
    headTypes.erase(key);
    if (e.nextByType) {
        typeHeads[type] = e.nextByType;
        headTypes[e.nextByType] = type;
    } else {
        typeHeads.erase(type);
    }
}

void EventManager::unlinkByTarget(uint32_t id) {
    Entry& e = entries[id];
    if (e.nextByTarget) {
        entries[e.nextByTarget].previousByTarget = e.previousByTarget;
    }
    if (e.previousByTarget) {
        entries[e.previousByTarget].nextByTarget = e.nextByTarget;
        return;
    }
    auto key = headTargets.find(id);
    if (key == headTargets.end()) {
        return;
    }
    Base* target = key->second;
    headTargets.erase(key);
    if (e.nextByTarget) {
        targetHeads[target] = e.nextByTarget;
        headTargets[e.nextByTarget] = target;
    } else {
        targetHeads.erase(target);
    }
}

void EventManager::apply(const Registration& r) {
    uint32_t slot = r.id & SLOT_MASK;
    // Slots are handed out under a different lock from the one that queues registrations, so they
    // can arrive out of order and the tables grow to whatever slot comes. The reference to the
    // entry is taken after that, because growing moves the entries.
    if (slot >= entries.size()) {
        entries.resize(slot + 1, Entry{});
    }
    if (slot >= handlers.size()) {
        handlers.resize(slot + 1, nullptr);
    }
    Entry& e = entries[slot];
    e = Entry{};
    e.id = r.id;
    e.priority = r.priority;
    e.serial = r.serial;
    linkByTarget(slot, r.target);
    linkByType(slot, r.type);
    handlers[slot] = r.handler;
}

void EventManager::removeEntry(uint32_t id) {
    uint32_t slot = id & SLOT_MASK;
    // An id whose generation has moved on names a handler that is already gone: it removes nothing.
    if (slot == 0 || slot >= entries.size() || entries[slot].id != id) {
        return;
    }
    {
        // Other threads take slots from freeIds in createId, hence the lock. The handler can be
        // released after it, because a reused slot is filled only by a later flush.
        std::lock_guard<std::mutex> lock(idMutex);
        unlinkByTarget(slot);
        unlinkByType(slot);
        entries[slot] = Entry{};
        freeIds.push_back(slot);
    }
    if (EventHandler* h = handlers[slot]) {
        EventHandlerPool::Get().release(h);
        handlers[slot] = nullptr;
    }
}

void EventManager::flush() {
    std::vector<Registration>* adds;
    {
        std::lock_guard<std::mutex> lock(addMutex);
        adds = &pendingAdds[addSelector];
        addSelector = 1 - addSelector;
    }
    // Additions come before removals, so a handler added and removed between two dispatches is
    // gone before it is called. In the other order its removal would find no entry and the handler
    // would stay.
    for (const Registration& r : *adds) {
        apply(r);
    }
    adds->clear();

    Removals* removals;
    {
        std::lock_guard<std::mutex> lock(removalMutex);
        removals = &pendingRemovals[removalSelector];
        removalSelector = 1 - removalSelector;
    }
    for (uint32_t id : removals->ids) {
        removeEntry(id);
    }
    std::vector<uint32_t> doomed;
    for (const TargetRemoval& removal : removals->targets) {
        auto head = targetHeads.find(removal.target);
        if (head == targetHeads.end()) {
            continue;
        }
        doomed.clear();
        // The ids are collected first because removeEntry clears the links this walk follows.
        for (uint32_t slot = head->second; slot != 0; slot = entries[slot].nextByTarget) {
            if (entries[slot].serial < removal.serial) {
                doomed.push_back(entries[slot].id);
            }
        }
        for (uint32_t id : doomed) {
            removeEntry(id);
        }
    }
    removals->ids.clear();
    removals->targets.clear();
}

// Puts the events in type order, then priority order (highest first), keeping the posting order among equals: a
// stable least-significant-digit radix sort over a 32-bit key, one byte a pass. The keys are read from the events
// once; a pass in which every event has the same byte is skipped (most frames post few types at one priority).
// The events' targets come out in the same order, in `targets`.
void EventManager::sortEvents(std::vector<Event*>& events, std::vector<Base*>& targets, SortScratch& spare) {
    const size_t n = events.size();
    targets.resize(n);
    // A single event needs no sorting, but dispatch still reads its target from the array.
    if (n == 1) {
        targets[0] = events[0]->target;
    }
    if (n < 2) {
        return;
    }
    std::vector<uint32_t>& keys = spare.keys;
    keys.resize(n);
    spare.otherKeys.resize(n);
    spare.events.resize(n);
    spare.targets.resize(n);
    size_t counts[4][256] = {};
    for (size_t i = 0; i < n; ++i) {
        // The events are scattered over the pool: ask for the ones a little ahead while this one is read.
        if (i + 8 < n) {
            __builtin_prefetch(&events[i + 8]->type);
        }
        const Event* e = events[i];
        // The priority is inverted so that ascending keys put the highest first: for type 3,
        // priority 1 gives 0x0003FFFE and priority 0 gives 0x0003FFFF.
        const uint32_t key = (uint32_t(e->type) << 16) | uint32_t(0xFFFFu - e->priority);
        keys[i] = key;
        targets[i] = e->target;
        for (int d = 0; d < 4; ++d) {
            // All four histograms can be taken in one read, since moving the keys about does not
            // change how often each byte occurs.
            ++counts[d][(key >> (8 * d)) & 0xFFu];
        }
    }
    for (int d = 0; d < 4; ++d) {
        const int shift = 8 * d;
        if (counts[d][(keys[0] >> shift) & 0xFFu] == n) {
            continue;
        }
        // Turns the counts into the first output position of each byte value: counts 2, 0, 3
        // become 0, 2, 2.
        size_t offset = 0;
        for (size_t& count : counts[d]) {
            const size_t c = count;
            count = offset;
            offset += c;
        }
        // Going forwards keeps events with the same byte in their present order, which is what
        // preserves the work of the earlier passes.
        for (size_t i = 0; i < n; ++i) {
            const size_t to = counts[d][(keys[i] >> shift) & 0xFFu]++;
            spare.events[to] = events[i];
            spare.targets[to] = targets[i];
            spare.otherKeys[to] = keys[i];
        }
        // After the swap the newest order is back in the caller's vectors, so the result is there
        // however many passes were skipped.
        events.swap(spare.events);
        targets.swap(spare.targets);
        keys.swap(spare.otherKeys);
    }
}

void EventManager::dispatch() {
    flush();

    // Still the previous dispatch's events. They are recycled and the vector emptied before the
    // selector flips, because from then on post appends to this vector.
    std::vector<Event*>& delivered = queues[queueSelector];
    EventPool::Get().release(delivered.data(), delivered.size());
    delivered.clear();
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queueSelector = 1 - queueSelector;
    }
    std::vector<Event*>& events = queues[queueSelector];
    // The targets side by side, so that each handler's pass over its type's events reads one dense array.
    sortEvents(events, targets, sortScratch);

    for (size_t begin = 0; begin < events.size();) {
        const uint16_t type = events[begin]->type;
        size_t end = begin;
        while (end < events.size() && events[end]->type == type) {
            ++end;
        }
        auto head = typeHeads.find(type);
        if (head != typeHeads.end()) {
            // Walk by id: a handler may register others, which grows the tables only at the next flush.
            for (uint32_t id = head->second; id != 0; id = entries[id].nextByType) {
                EventHandler* handler = handlers[id];
                if (!handler) {
                    continue;
                }
                // The handler gets all its events of this type before the next handler gets any,
                // so handler priority outranks event priority within a type.
                for (size_t i = begin; i < end; ++i) {
                    if (targets[i] == nullptr || targets[i] == handler->target) {
                        Event* e = events[i];
                        handler->invoke(handler, handler->target, e);
                        // A handler may retarget the event it was given; later handlers see the new target.
                        targets[i] = e->target;
                        if (handler->flags & EventHandler::ONE_SHOT) {
                            oneShotIds.push_back(entries[id].id);
                        }
                    }
                }
            }
        }
        begin = end;
    }

    if (!oneShotIds.empty()) {
        std::lock_guard<std::mutex> lock(oneShotMutex);
        for (uint32_t id : oneShotIds) {
            // This only queues the removal; the next dispatch's flush carries it out, so no entry
            // is unlinked while the lists above are being walked.
            removeHandler(id);
        }
        oneShotIds.clear();
    }
}

} // namespace Tulm
