#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tulm::Studio {

// A pool of heap objects that never frees one before the pool goes: it makes `initial` objects up front, doubles
// when a take finds no free one, and hands out the most recently released object first, so that a costly object
// (an OS window) is made once and reused. The take hook runs on every take, the release hook on every release.
// Any thread may take and release.
template <typename T>
class GrowingPool {
public:
    using Make = std::function<std::unique_ptr<T>()>;
    using Hook = std::function<void(T*)>;

    GrowingPool(size_t initial, Make make, Hook take = {}, Hook release = {})
        : make_(std::move(make)), take_(std::move(take)), release_(std::move(release)) {
        grow(initial ? initial : 1);
    }

    T* acquire() {
        T* object = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (free_.empty()) {
                grow(all_.size());
            }
            if (free_.empty()) {
                return nullptr;
            }
            object = free_.back();
            free_.pop_back();
        }
        if (take_) {
            take_(object);
        }
        return object;
    }

    void release(T* object) {
        if (!object) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            for (T* idle : free_) {
                if (idle == object) {
                    return;
                }
            }
            free_.push_back(object);
        }
        if (release_) {
            release_(object);
        }
    }

    size_t capacity() const {
        std::lock_guard lock(mutex_);
        return all_.size();
    }
    size_t freeCount() const {
        std::lock_guard lock(mutex_);
        return free_.size();
    }

private:
    // Under the lock. The free list keeps its order, the new objects go below it so released ones come first.
    void grow(size_t count) {
        std::vector<T*> made;
        for (size_t i = 0; i < count; ++i) {
            std::unique_ptr<T> object = make_ ? make_() : nullptr;
            if (!object) {
                break;
            }
            made.push_back(object.get());
            all_.push_back(std::move(object));
        }
        free_.insert(free_.begin(), made.rbegin(), made.rend());
    }

    Make make_;
    Hook take_;
    Hook release_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<T>> all_;
    std::vector<T*> free_;
};

} // namespace Tulm::Studio
