#pragma once

#include "Tulm/Core/ContextService.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace Tulm {

class Context;
class Base;
class Tween;

// Hands out tween ids, binds each tween to a target engine object, updates every live tween once a frame and
// returns finished or stopped tweens to their pools. Additions and removals are queued and take effect at the
// start of the next update, so callbacks may start and stop tweens while the manager iterates.
//
// Main thread only (the thread that runs the frame).
class TweenManager : public ContextService {
public:
    static constexpr Slot contextSlot = TWEEN_MANAGER_SLOT;
    // The tween manager of `context`, made and installed when it has none.
    static TweenManager* install(Context& context);

    TweenManager();
    // Returns every live and every queued tween to its pool.
    ~TweenManager() override;

    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    uint32_t createId();
    // The tween becomes live at the next update.
    void add(Tween* tween, uint32_t id, int32_t priority, Base* target);
    void stop(uint32_t id);
    void stopTarget(Base* target);
    void releaseTarget(Base* target) override { stopTarget(target); }
    void update(float dt);

    // The live tween with this id, or null.
    Tween* get(uint32_t id) const { return id < slots.size() ? slots[id] : nullptr; }

private:
    struct Entry {
        uint32_t previous;
        uint32_t next;
        uint32_t id;
        uint32_t priority;
    };
    struct Addition {
        Tween* tween;
        uint32_t id;
        int32_t priority;
        Base* target;
    };
    struct Removals {
        std::vector<uint32_t> ids;
        std::vector<Base*> targets;
    };

    void link(uint32_t id, Base* target);
    void remove(uint32_t id);
    static void release(Tween* tween);

    std::vector<Tween*> slots;
    std::vector<Entry> entries;
    std::vector<uint32_t> freeIds;
    tsl::robin_map<Base*, uint32_t> targetHeads;
    tsl::robin_map<uint32_t, Base*> headTargets;
    std::vector<Addition> pendingAdds[2];
    uint8_t addSelector = 1;
    Removals pendingRemovals[2];
    uint8_t removalSelector = 1;
    std::mutex tableMutex;
    std::mutex addMutex;
    std::mutex removalMutex;
};

} // namespace Tulm
