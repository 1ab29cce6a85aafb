#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace Tulm {

namespace detail {
// Logs the refused append of a full FixedCapacityVector (kept out of line so the template needs no logger).
void reportCapacityExceeded(size_t requested, size_t capacity);
} // namespace detail

// A growable array whose capacity changes only when asked: `reserve` moves the elements into a block of exactly
// the requested size, and appending never reallocates. Geometry is gathered this way so that its arrays are
// sized once before filling and stay where they are while the renderer reads them. An append past the capacity
// is refused (false, with a log line) rather than growing behind the caller's back.
template <typename T> class FixedCapacityVector {
public:
    using value_type = T;

    FixedCapacityVector() = default;
    FixedCapacityVector(const FixedCapacityVector&) = delete;
    FixedCapacityVector& operator=(const FixedCapacityVector&) = delete;
    FixedCapacityVector(FixedCapacityVector&& other) noexcept { swap(other); }
    FixedCapacityVector& operator=(FixedCapacityVector&& other) noexcept {
        FixedCapacityVector moved(std::move(other));
        swap(moved);
        return *this;
    }

    T* data() { return elements.get(); }
    const T* data() const { return elements.get(); }
    uint32_t size() const { return count; }
    uint32_t capacity() const { return room; }
    bool empty() const { return count == 0; }

    T& operator[](size_t i) { return elements[i]; }
    const T& operator[](size_t i) const { return elements[i]; }
    T* begin() { return data(); }
    T* end() { return data() + count; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + count; }

    // Grows the capacity to exactly `n` when it is smaller, keeping the elements in order; never shrinks. A
    // request that does not fit 32 bits or cannot be allocated leaves the array as it was. Answers the capacity.
    uint32_t reserve(uint64_t n) {
        if (n <= room || n > UINT32_MAX) {
            return room;
        }
        std::unique_ptr<T[]> grown(new (std::nothrow) T[size_t(n)]);
        if (!grown) {
            return room;
        }
        for (uint32_t i = 0; i < count; ++i) {
            grown[i] = std::move(elements[i]);
        }
        elements = std::move(grown);
        room = uint32_t(n);
        return room;
    }

    bool push_back(const T& value) {
        if (count == room) {
            detail::reportCapacityExceeded(size_t(count) + 1, room);
            return false;
        }
        elements[count++] = value;
        return true;
    }

    void clear() { count = 0; }

    void swap(FixedCapacityVector& other) noexcept {
        std::swap(elements, other.elements);
        std::swap(count, other.count);
        std::swap(room, other.room);
    }

private:
    std::unique_ptr<T[]> elements;
    uint32_t count = 0;
    uint32_t room = 0;
};

} // namespace Tulm
