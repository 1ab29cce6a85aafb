/*
 * Hands out fixed-size slots from a free list and records the occupied ones, so `clear` can find
 * and destroy the objects itself.
 */
#include "Tulm/Plan/ClonePool.h"

#include "Tulm/Plan/Object.h"

#include <cstdlib>
#include <cstring>

namespace Tulm::Plan {

ClonePool::ClonePool() {
    live.max_load_factor(1.0f);
    addBlock();
}

ClonePool::~ClonePool() {
    // Destructors run on slot memory, so the objects must go before their blocks are freed.
    clear();
    for (void* block : blocks) {
        std::free(block);
    }
}

void ClonePool::addBlock() {
    void* block = std::aligned_alloc(alignof(std::max_align_t), SLOT_SIZE * SLOTS_PER_BLOCK);
    if (!block) {
        throw std::bad_alloc();
    }
    blocks.push_back(block);
    // Pushed in address order: the last slot is handed out first.
    for (size_t i = 0; i < SLOTS_PER_BLOCK; ++i) {
        freeSlots.push_back(static_cast<char*>(block) + i * SLOT_SIZE);
    }
}

void* ClonePool::allocate() {
    if (freeSlots.empty()) {
        addBlock();
    }
    void* slot = freeSlots.back();
    freeSlots.pop_back();
    live.insert(slot);
    return slot;
}

void ClonePool::clear() {
    for (void* slot : live) {
        // A cast from void* adjusts nothing, so the Object part has to start at the slot's first
        // byte.
        static_cast<Object*>(slot)->~Object();
        std::memset(slot, 0, SLOT_SIZE);
        freeSlots.push_back(slot);
    }
    live.clear();
}

} // namespace Tulm::Plan
