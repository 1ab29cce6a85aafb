#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace Tulm {

// A pool of fixed-size slots handed out from blocks of 128, so that signals, events and tweens allocate nothing
// once warmed up. Free slots are reused last in, first out (recently used memory first); blocks are zero-filled
// and cache-line aligned. Four hooks let the owner shape a slot: initialise (once per new slot), take, release
// and destroy (on every slot still taken when the pool goes away). Every hook defaults to doing nothing, so a pool
// with a hook left out neither crashes when it grows nor at process exit.
//
// When T is not trivially destructible, the initialise hook must construct a T in the slot: the pool then runs
// ~T on every slot when it is destroyed.
//
// Any thread may acquire and release slots.
template <typename T>
class ObjectPool {
public:
    using Hook = std::function<void(T*)>;
    static constexpr size_t kBlockSize = 128;

    explicit ObjectPool(Hook initialise = {}, Hook take = {}, Hook release = {}, Hook destroy = {})
        : initialiseHook(std::move(initialise)), takeHook(std::move(take)), releaseHook(std::move(release)),
          destroyHook(std::move(destroy)) {
        grow();
    }

    ~ObjectPool() {
        std::lock_guard<std::mutex> lock(mutex);
        for (Block& block : blocks) {
            for (size_t i = 0; i < kBlockSize; ++i) {
                if (destroyHook && block.isTaken(i)) {
                    destroyHook(block.slots + i);
                }
            }
        }
        for (Block& block : blocks) {
            if constexpr (!std::is_trivially_destructible_v<T>) {
                for (size_t i = 0; i < kBlockSize; ++i) {
                    std::destroy_at(block.slots + i);
                }
            }
            ::operator delete(static_cast<void*>(block.slots), std::align_val_t(kAlignment));
        }
        blocks.clear();
        freeList.clear();
        taken = 0;
    }

    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T* acquire() {
        std::lock_guard<std::mutex> lock(mutex);
        if (freeList.empty()) {
            growLocked();
        }
        T* slot = freeList.back();
        freeList.pop_back();
        Block* block = blockOf(slot);
        block->setTaken(size_t(slot - block->slots), true);
        ++taken;
        if (takeHook) {
            takeHook(slot);
        }
        return slot;
    }

    // A slot that is not taken (returned twice, or never handed out by this pool) is ignored.
    void release(T* slot) {
        std::lock_guard<std::mutex> lock(mutex);
        releaseLocked(slot);
    }

    // Returns many slots under one lock, as `release` does each.
    void release(T* const* slots, size_t count) {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < count; ++i) {
            releaseLocked(slots[i]);
        }
    }

    void grow() {
        std::lock_guard<std::mutex> lock(mutex);
        growLocked();
    }

    bool isLive(const T* slot) const {
        std::lock_guard<std::mutex> lock(mutex);
        const Block* block = blockOf(slot);
        return block && block->isTaken(size_t(slot - block->slots));
    }
    size_t freeCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return freeList.size();
    }
    size_t liveCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return taken;
    }
    size_t blockCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }

private:
    static constexpr size_t kAlignment = alignof(T) > 64 ? alignof(T) : 64;

    // A block of slots and one bit per slot saying whether it is taken. Blocks are kept in address order, so the
    // block of a pointer is found by a binary search, without a table entry per taken slot.
    struct Block {
        T* slots;
        uint64_t takenBits[(kBlockSize + 63) / 64];

        bool isTaken(size_t i) const { return (takenBits[i / 64] >> (i % 64)) & 1u; }
        void setTaken(size_t i, bool on) {
            const uint64_t bit = uint64_t(1) << (i % 64);
            takenBits[i / 64] = on ? takenBits[i / 64] | bit : takenBits[i / 64] & ~bit;
        }
    };

    // The block holding the slot that starts at `slot`, or null for any other address.
    Block* blockOf(const T* slot) const {
        const auto address = reinterpret_cast<uintptr_t>(slot);
        // Slots come and go in runs from one block: try the last block found first.
        if (lastBlock < blocks.size()) {
            const uintptr_t offset = address - reinterpret_cast<uintptr_t>(blocks[lastBlock].slots);
            if (offset < sizeof(T) * kBlockSize && offset % sizeof(T) == 0) {
                return const_cast<Block*>(&blocks[lastBlock]);
            }
        }
        auto it = std::upper_bound(blocks.begin(), blocks.end(), address, [](uintptr_t a, const Block& b) {
            return a < reinterpret_cast<uintptr_t>(b.slots);
        });
        if (it == blocks.begin()) {
            return nullptr;
        }
        --it;
        const uintptr_t offset = address - reinterpret_cast<uintptr_t>(it->slots);
        if (offset >= sizeof(T) * kBlockSize || offset % sizeof(T) != 0) {
            return nullptr;
        }
        lastBlock = size_t(it - blocks.begin());
        return const_cast<Block*>(&*it);
    }

    void releaseLocked(T* slot) {
        Block* block = blockOf(slot);
        const size_t i = block ? size_t(slot - block->slots) : 0;
        if (!block || !block->isTaken(i)) {
            return;
        }
        if (releaseHook) {
            releaseHook(slot);
        }
        freeList.push_back(slot);
        block->setTaken(i, false);
        --taken;
    }

    void growLocked() {
        void* memory = ::operator new(sizeof(T) * kBlockSize, std::align_val_t(kAlignment));
        std::memset(memory, 0, sizeof(T) * kBlockSize);
        T* slots = static_cast<T*>(memory);
        Block block{slots, {}};
        blocks.insert(std::upper_bound(blocks.begin(), blocks.end(), block,
                                       [](const Block& a, const Block& b) { return a.slots < b.slots; }),
                      block);
        freeList.reserve(blocks.size() * kBlockSize);
        for (size_t i = 0; i < kBlockSize; ++i) {
            if (initialiseHook) {
                initialiseHook(slots + i);
            }
            freeList.push_back(slots + i);
        }
    }

    std::vector<Block> blocks; // by address
    mutable size_t lastBlock = 0;
    std::vector<T*> freeList;
    size_t taken = 0;
    Hook initialiseHook;
    Hook takeHook;
    Hook releaseHook;
    Hook destroyHook;
    mutable std::mutex mutex;
};

} // namespace Tulm
