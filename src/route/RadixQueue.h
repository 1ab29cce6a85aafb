#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

// A priority queue of unique 64-bit keys, smallest out first, for searches whose keys seldom go below the last one
// taken out. Keys at or above it go to a radix heap: bucket b holds the keys whose highest bit that differs from the
// last key is bit b - 1, so a key is looked at once per bucket it moves down, not once per level of a tree. Keys
// below it (a search's zero-cost edge to a smaller node number at the same distance) wait in a small binary heap of
// their own, which is always emptied first: each of them is smaller than every key of the buckets. Either way the
// keys come out in exactly ascending order.
class RadixQueue {
public:
    bool empty() const { return size_ == 0; }

    void clear() {
        for (std::vector<uint64_t>& bucket : buckets_) {
            bucket.clear();
        }
        below_.clear();
        filled_ = 0;
        last_ = 0;
        size_ = 0;
    }

    void push(uint64_t key) {
        ++size_;
        if (key < last_) [[unlikely]] {
            pushBelow(key);
            return;
        }
        place(key);
    }

    // Takes the smallest key out of a queue that holds at least one.
    uint64_t pop() {
        --size_;
        if (!below_.empty()) {
            std::pop_heap(below_.begin(), below_.end(), std::greater<>());
            const uint64_t key = below_.back();
            below_.pop_back();
            return key;
        }
        if (buckets_[0].empty()) {
            const size_t b = size_t(std::countr_zero(filled_)) + 1;
            // The bucket's smallest key becomes the last; the others share its bits above b - 1 and so all move
            // to lower buckets.
            std::vector<uint64_t>& from = buckets_[b];
            last_ = *std::min_element(from.begin(), from.end());
            for (const uint64_t key : from) {
                place(key);
            }
            from.clear();
            filled_ &= ~(uint64_t(1) << (b - 1));
        }
        // Keys are unique, so the bucket of the last key holds just that one.
        buckets_[0].pop_back();
        return last_;
    }

private:
    // Out of the way of the common case, so that a search's loop keeps its pushes inline.
    [[gnu::noinline]] void pushBelow(uint64_t key) {
        below_.push_back(key);
        std::push_heap(below_.begin(), below_.end(), std::greater<>());
    }
    void place(uint64_t key) {
        const size_t b = bucketOf(key);
        buckets_[b].push_back(key);
        if (b > 0) {
            filled_ |= uint64_t(1) << (b - 1);
        }
    }
    size_t bucketOf(uint64_t key) const { return key == last_ ? 0 : size_t(64 - std::countl_zero(key ^ last_)); }

    std::array<std::vector<uint64_t>, 65> buckets_;
    std::vector<uint64_t> below_;
    uint64_t filled_ = 0; // bit b - 1 set while bucket b > 0 holds a key
    uint64_t last_ = 0;
    size_t size_ = 0;
};
