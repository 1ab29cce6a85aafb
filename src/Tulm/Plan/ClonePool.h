#pragma once

#include "Tulm/Core/PointerHash.h"

#include <tsl/robin_set.h>

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace Tulm::Plan {

class Object;

// The slots the plan's working copies live in: fixed 256-byte slots, 64 to a block, so copying many objects for a
// drag allocates one block per 64 copies at most and clearing reuses every slot. Main thread only.
class ClonePool {
public:
    static constexpr size_t SLOT_SIZE = 256;
    static constexpr size_t SLOTS_PER_BLOCK = 64;

    ClonePool();
    ~ClonePool();
    ClonePool(const ClonePool&) = delete;
    ClonePool& operator=(const ClonePool&) = delete;

    // A plan object of kind T made in a free slot.
    template <typename T, typename... Args> T* make(Args&&... args) {
        static_assert(sizeof(T) <= SLOT_SIZE && alignof(T) <= alignof(std::max_align_t));
        return new (allocate()) T(std::forward<Args>(args)...);
    }
    // Every live copy destroyed in place, its slot zeroed and freed; the blocks stay.
    void clear();
    size_t liveCount() const { return live.size(); }
    size_t blockCount() const { return blocks.size(); }

private:
    void* allocate();
    void addBlock();

    std::vector<void*> blocks;
    std::vector<void*> freeSlots;
    tsl::robin_set<void*, PointerHash> live;
};

} // namespace Tulm::Plan
