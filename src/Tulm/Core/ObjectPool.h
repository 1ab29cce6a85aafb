#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#include <tsl/robin_set.h>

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
        live.max_load_factor(1.0f);
        grow();
    }

    ~ObjectPool() {
        std::lock_guard<std::mutex> lock(mutex);
        if (destroyHook) {
            for (T* slot : live) {
                destroyHook(slot);
            }
        }
        live.clear();
        for (void* block : blocks) {
            if constexpr (!std::is_trivially_destructible_v<T>) {
                T* slots = static_cast<T*>(block);
                for (size_t i = 0; i < kBlockSize; ++i) {
                    std::destroy_at(slots + i);
                }
            }
            ::operator delete(block, std::align_val_t(kAlignment));
        }
        blocks.clear();
        freeList.clear();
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
        live.insert(slot);
        if (takeHook) {
            takeHook(slot);
        }
        return slot;
    }

    // A slot that is not taken (returned twice, or never handed out by this pool) is ignored.
    void release(T* slot) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = live.find(slot);
        if (it == live.end()) {
            return;
        }
        if (releaseHook) {
            releaseHook(slot);
        }
        freeList.push_back(slot);
        live.erase(it);
    }

    void grow() {
        std::lock_guard<std::mutex> lock(mutex);
        growLocked();
    }

    bool isLive(const T* slot) const {
        std::lock_guard<std::mutex> lock(mutex);
        return live.count(const_cast<T*>(slot)) != 0;
    }
    size_t freeCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return freeList.size();
    }
    size_t liveCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return live.size();
    }
    size_t blockCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }

private:
    static constexpr size_t kAlignment = alignof(T) > 64 ? alignof(T) : 64;

    void growLocked() {
        void* block = ::operator new(sizeof(T) * kBlockSize, std::align_val_t(kAlignment));
        std::memset(block, 0, sizeof(T) * kBlockSize);
        blocks.push_back(block);
        freeList.reserve(blocks.size() * kBlockSize);
        T* slots = static_cast<T*>(block);
        for (size_t i = 0; i < kBlockSize; ++i) {
            if (initialiseHook) {
                initialiseHook(slots + i);
            }
            freeList.push_back(slots + i);
        }
    }

    std::vector<void*> blocks;
    std::vector<T*> freeList;
    // Open addressing: taking and returning slots allocates nothing once the table has grown.
    tsl::robin_set<T*> live;
    Hook initialiseHook;
    Hook takeHook;
    Hook releaseHook;
    Hook destroyHook;
    mutable std::mutex mutex;
};

} // namespace Tulm
