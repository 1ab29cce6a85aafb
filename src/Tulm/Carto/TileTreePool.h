#pragma once

#include "Tulm/Carto/TileTree.h"

#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Tulm {

// The tile tree's pool of tiles or upload commands: every object it ever made, a stack of the free ones and the
// set of those in use. It doubles when it runs out and frees nothing until it is destroyed, so objects keep what
// they made (a tile its engine objects) across uses. Main thread only.
template <typename T> class TileTree::Pool {
public:
    struct Callbacks {
        std::function<T*()> create;
        std::function<void(T*)> onAcquire;
        std::function<void(T*)> onRelease;
        std::function<void(T*)> destroy;
    };

    Pool(Callbacks callbacks, size_t count) : callbacks(std::move(callbacks)) { grow(count); }
    ~Pool() {
        for (T* object : all) {
            callbacks.destroy(object);
        }
        all.clear();
        free.clear();
        used.clear();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    T* acquire() {
        if (free.empty()) {
            grow(all.empty() ? 1 : all.size() * 2);
        }
        T* object = free.back();
        free.pop_back();
        used.insert(object);
        if (callbacks.onAcquire) {
            callbacks.onAcquire(object);
        }
        return object;
    }
    // An object not in use is left alone.
    void release(T* object) {
        const auto found = used.find(object);
        if (found == used.end()) {
            return;
        }
        if (callbacks.onRelease) {
            callbacks.onRelease(object);
        }
        free.push_back(object);
        used.erase(found);
    }
    void grow(size_t count) {
        all.reserve(count);
        free.reserve(count);
        while (all.size() < count) {
            T* object = callbacks.create();
            all.push_back(object);
            free.push_back(object);
        }
    }

    size_t size() const { return all.size(); }
    size_t inUse() const { return used.size(); }

private:
    Callbacks callbacks;
    std::vector<T*> all;
    std::vector<T*> free;
    std::unordered_set<T*> used;
};

} // namespace Tulm
