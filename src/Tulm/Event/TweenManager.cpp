/*
 * Keeps running tweens in a table indexed by id and steps them on each `update`. `createId`
 * reserves an entry, `add` queues a tween under it, and the next `update` links and stores it;
 * `stop` and `stopTarget` queue removals in the same way. Each queue is a pair of vectors: callers
 * fill one half, and `update` flips the selector and drains that half while new calls go to the
 * other. Entries also form one list per target, highest priority first, with `targetHeads` and
 * `headTargets` mapping between a target and its head id. Stored component and timeline tweens go
 * back to their pools on removal.
 */
#include "Tulm/Event/TweenManager.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Event/Tween.h"

namespace Tulm {

TweenManager* TweenManager::install(Context& context) {
    if (TweenManager* present = context.getTweenManager()) {
        return present;
    }
    return context.install(std::make_unique<TweenManager>());
}

TweenManager::TweenManager() {
    // Index 0 is taken in both tables, so an id of 0 can mean "none" and end the linked lists.
    slots.push_back(nullptr);
    entries.push_back(Entry{});
}

TweenManager::~TweenManager() {
    for (Tween* t : slots) {
        if (t) {
            release(t);
        }
    }
    // Tweens still waiting in either half are not in `slots` yet and have to be released
    // separately.
    for (auto& pending : pendingAdds) {
        for (const Addition& a : pending) {
            release(a.tween);
        }
    }
}

void TweenManager::release(Tween* tween) {
    // The casts are unchecked, so `kind` must match the tween's real class.
    switch (tween->kind) {
    case Tween::COMPONENT: TweenComponent::Pool().release(static_cast<TweenComponent*>(tween)); break;
    case Tween::TIMELINE: TweenTimeline::Pool().release(static_cast<TweenTimeline*>(tween)); break;
    default: break; // a plain tween belongs to whoever made it
    }
}

uint32_t TweenManager::createId() {
    std::lock_guard<std::mutex> lock(tableMutex);
    // Freed ids are reused newest first. The entry stays blank until `update` applies the
    // addition, and `remove` ignores it until then.
    if (!freeIds.empty()) {
        uint32_t id = freeIds.back();
        freeIds.pop_back();
        entries[id] = Entry{};
        return id;
    }
    entries.push_back(Entry{});
    return static_cast<uint32_t>(entries.size() - 1);
}

void TweenManager::add(Tween* tween, uint32_t id, int32_t priority, Base* target) {
    if (!tween || id == 0) {
        return;
    }
    uint8_t selector;
    {
        std::lock_guard<std::mutex> lock(addMutex);
        selector = addSelector;
    }
    pendingAdds[1 - selector].push_back(Addition{tween, id, priority, target});
}

void TweenManager::stop(uint32_t id) {
    uint8_t selector;
    {
        std::lock_guard<std::mutex> lock(removalMutex);
        selector = removalSelector;
    }
    pendingRemovals[1 - selector].ids.push_back(id);
}

void TweenManager::stopTarget(Base* target) {
    uint8_t selector;
    {
        std::lock_guard<std::mutex> lock(removalMutex);
        selector = removalSelector;
    }
    pendingRemovals[1 - selector].targets.push_back(target);
}

void TweenManager::link(uint32_t id, Base* target) {
    std::lock_guard<std::mutex> lock(tableMutex);
    Entry& e = entries[id];
    auto head = targetHeads.find(target);
    if (head == targetHeads.end()) {
        e.previous = e.next = 0;
        targetHeads[target] = id;
        headTargets[id] = target;
        return;
    }
    const uint32_t first = head->second;
    // Only a strictly higher priority replaces the head; an equal one goes behind it.
    if (entries[first].priority < e.priority) {
        e.previous = 0;
        e.next = first;
        entries[first].previous = id;
        // `headTargets` holds head ids only, so the old head must leave it, or removing that entry
        // later would look like removing a head.
        headTargets.erase(first);
        targetHeads[target] = id;
        headTargets[id] = target;
        return;
    }
    uint32_t at = first;
    // Walks past equal priorities, so ties keep the order in which they were added: a new 3 in the
    // list 5, 3, 1 lands between 3 and 1.
    while (entries[at].next && entries[entries[at].next].priority >= e.priority) {
        at = entries[at].next;
    }
    e.previous = at;
    e.next = entries[at].next;
    if (e.next) {
        entries[e.next].previous = id;
    }
    entries[at].next = id;
}

void TweenManager::remove(uint32_t id) {
    if (id == 0 || id >= entries.size()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        Entry& e = entries[id];
        // A blank entry was never linked or is already gone. Stopping an id twice therefore does
        // nothing, and the id enters `freeIds` once.
        if (e.id == 0) {
            return;
        }
        if (e.next) {
            entries[e.next].previous = e.previous;
        }
        if (e.previous) {
            entries[e.previous].next = e.next;
        } else if (auto key = headTargets.find(id); key != headTargets.end()) {
            // Copied out first, because the erase invalidates `key`.
            Base* target = key->second;
            headTargets.erase(key);
            if (e.next) {
                targetHeads[target] = e.next;
                headTargets[e.next] = target;
            } else {
                targetHeads.erase(target);
            }
        }
        e = Entry{};
        freeIds.push_back(id);
    }
    if (id < slots.size() && slots[id]) {
        release(slots[id]);
        slots[id] = nullptr;
    }
}

void TweenManager::update(float dt) {
    std::vector<Addition>* adds;
    {
        std::lock_guard<std::mutex> lock(addMutex);
        addSelector = 1 - addSelector;
        adds = &pendingAdds[addSelector];
    }
    // Additions are applied before removals, so a tween added and then stopped between two updates
    // is linked and removed without ever running.
    for (const Addition& a : *adds) {
        if (a.id >= entries.size()) {
            continue;
        }
        entries[a.id].id = a.id;
        // Priorities are compared unsigned, so a negative one such as -1 sorts ahead of every
        // positive one.
        entries[a.id].priority = static_cast<uint32_t>(a.priority);
        link(a.id, a.target);
        if (a.id >= slots.size()) {
            slots.resize(a.id + 1, nullptr);
        }
        slots[a.id] = a.tween;
    }
    adds->clear();

    Removals* removals;
    {
        std::lock_guard<std::mutex> lock(removalMutex);
        removalSelector = 1 - removalSelector;
        removals = &pendingRemovals[removalSelector];
    }
    for (uint32_t id : removals->ids) {
        remove(id);
    }
    removals->ids.clear();
    for (Base* target : removals->targets) {
        // Each `remove` takes the head and promotes the next entry. Removing the last one erases
        // the target from `targetHeads`, which ends the loop.
        for (;;) {
            auto head = targetHeads.find(target);
            if (head == targetHeads.end()) {
                break;
            }
            remove(head->second);
        }
    }
    removals->targets.clear();

    // Callbacks may add and stop tweens: that lands in the pending vectors, never in `slots` while it is walked.
    const size_t count = slots.size();
    for (size_t id = 1; id < count; ++id) {
        Tween* t = slots[id];
        if (!t) {
            continue;
        }
        t->update(dt);
        // The removal is only queued, so a finished tween stays in its slot until the next update
        // applies it.
        if ((t->flags & Tween::FINISHED) && (t->flags & Tween::RELEASE_WHEN_FINISHED)) {
            stop(static_cast<uint32_t>(id));
        }
    }
}

} // namespace Tulm
