#pragma once

#include "Tulm/Core/ContextService.h"
#include "Tulm/Core/ObjectPool.h"
#include "Tulm/Event/Event.h"

#include <tsl/robin_map.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tulm {

class Context;
// Carries notifications between engine parts and the editor. Posters take a pooled event, fill it in and post it;
// once a frame `dispatch` hands every event posted since the previous dispatch to the handlers registered for its
// type, highest priority first (compared unsigned), earlier registrations first among equals. Within one type
// and handler, events go highest event priority first, in posting order among equals. Registrations and
// removals are queued and applied at the start of the next dispatch, so any code, a running handler included, may
// post, register and remove freely.
//
// `post`, `addHandler`, `removeHandler`, `removeTarget` and the pools may be called from any thread; `dispatch`
// (and so every handler) runs on the main thread.
class EventManager : public ContextService {
public:
    static constexpr Slot contextSlot = EVENT_MANAGER_SLOT;
    // The event manager of `context`, made and installed when it has none.
    static EventManager* install(Context& context);

    // One pooled handler: a callable called with (target, event).
    struct EventHandler {
        using Function = std::function<void(Base*, Event*)>;
        static constexpr uint16_t ONE_SHOT = 0x1;
        static constexpr uint16_t OWNS_FUNCTION = 0x8000;

        alignas(Function) unsigned char storage[sizeof(Function)];
        void (*invoke)(EventHandler*, Base*, Event*);
        uint16_t flags;
        Base* target;
        uint16_t type;

        // A stateless callable (a lambda without captures, a plain function) costs nothing; anything else is
        // kept as a std::function that the pool destroys when the handler returns to it.
        template <typename F>
        void setCallable(F&& callable) {
            using C = std::decay_t<F>;
            if (flags & OWNS_FUNCTION) {
                std::destroy_at(std::launder(reinterpret_cast<Function*>(storage)));
                flags &= static_cast<uint16_t>(~OWNS_FUNCTION);
            }
            if constexpr (std::is_empty_v<C> && std::is_default_constructible_v<C>) {
                invoke = [](EventHandler*, Base* t, Event* e) { C{}(t, e); };
            } else if constexpr (std::is_pointer_v<C>) {
                std::memcpy(storage, &callable, sizeof(C));
                invoke = [](EventHandler* h, Base* t, Event* e) {
                    C fn;
                    std::memcpy(&fn, h->storage, sizeof(C));
                    fn(t, e);
                };
            } else {
                new (storage) Function(std::forward<F>(callable));
                flags |= OWNS_FUNCTION;
                invoke = [](EventHandler* h, Base* t, Event* e) {
                    (*std::launder(reinterpret_cast<Function*>(h->storage)))(t, e);
                };
            }
        }
    };

    struct EventPool {
        static ObjectPool<Event>& Get();
        static Event* acquire() { return Get().acquire(); }
    };
    struct EventHandlerPool {
        static ObjectPool<EventHandler>& Get();
        static EventHandler* acquire() { return Get().acquire(); }
    };

    EventManager();
    // Returns every queued event and every handler, registered or waiting, to their pools.
    ~EventManager() override;

    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    Event* post(Event* event);
    // The handler receives nothing before the next dispatch.
    std::pair<EventHandler*, uint32_t> addHandler(EventHandler* handler, uint32_t priority, Base* target,
                                                  uint16_t type);
    void removeHandler(uint32_t id);
    void removeTarget(Base* target);
    void releaseTarget(Base* target) override { removeTarget(target); }

    void dispatch();

    // Applies queued registrations and removals; the first step of every dispatch.
    void flush();

    uint32_t createId();

private:
    struct Entry {
        uint32_t previousByTarget;
        uint32_t nextByTarget;
        uint32_t previousByType;
        uint32_t nextByType;
        uint32_t id;
        uint32_t priority;
        uint64_t serial;
    };
    // `serial` orders registrations against target removals queued in the same frame.
    struct Registration {
        EventHandler* handler;
        uint32_t id;
        uint32_t priority;
        Base* target;
        uint16_t type;
        uint64_t serial;
    };
    struct TargetRemoval {
        Base* target;
        uint64_t serial;
    };
    struct Removals {
        std::vector<uint32_t> ids;
        std::vector<TargetRemoval> targets;
    };

    void apply(const Registration& registration);
    void removeEntry(uint32_t id);
    void linkByType(uint32_t id, uint16_t type);
    void linkByTarget(uint32_t id, Base* target);
    void unlinkByType(uint32_t id);
    void unlinkByTarget(uint32_t id);

    // Ids are handed out from a counter; `entries` and `handlers` grow only on the dispatching thread, so a
    // registration from another thread never moves them under the dispatcher.
    std::vector<Entry> entries;
    // An id is a slot in `entries` (low 24 bits) and the slot's generation (high 8 bits): a freed slot is handed
    // out again newest first, under the next generation. `generations` is guarded by `idMutex`.
    static constexpr uint32_t SLOT_BITS = 24;
    static constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
    std::vector<uint32_t> freeIds;
    std::vector<uint8_t> generations{0};
    uint32_t nextId = 1;
    std::vector<EventHandler*> handlers;
    tsl::robin_map<uint16_t, uint32_t> typeHeads;
    tsl::robin_map<uint32_t, uint16_t> headTypes;
    tsl::robin_map<Base*, uint32_t> targetHeads;
    tsl::robin_map<uint32_t, Base*> headTargets;

    // A destroyed object's removal drops only handlers registered before it, so an object made later at the same
    // address keeps the handlers it registers in the same frame.
    std::atomic<uint64_t> sequence{0};
    std::vector<Registration> pendingAdds[2];
    uint8_t addSelector = 0;
    Removals pendingRemovals[2];
    uint8_t removalSelector = 0;

    std::vector<Event*> queues[2];
    uint8_t queueSelector = 0;
    // The dispatch's sort keys and second halves, kept to spare allocations every frame.
    struct SortScratch {
        std::vector<uint32_t> keys;
        std::vector<uint32_t> otherKeys;
        std::vector<Event*> events;
        std::vector<Base*> targets;
    };
    SortScratch sortScratch;
    static void sortEvents(std::vector<Event*>& events, std::vector<Base*>& targets, SortScratch& spare);
    // The targets of the events being delivered, in delivery order.
    std::vector<Base*> targets;
    std::vector<uint32_t> oneShotIds;

    std::mutex queueMutex;
    std::mutex addMutex;
    std::mutex removalMutex;
    std::mutex idMutex;
    std::mutex oneShotMutex;
};

} // namespace Tulm
