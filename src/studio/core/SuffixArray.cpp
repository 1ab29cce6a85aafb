#include "studio/core/SuffixArray.h"

#include <algorithm>
#include <numeric>

namespace Tulm::Studio::IntegrationUI {

SuffixArray::SuffixArray(std::string_view source) : text(source), n(static_cast<int32_t>(source.size())), order(source.size()) {
    if (n == 0) {
        return;
    }
    // Ranks start from the bytes taken as signed values; the doubling passes only compare them with each other.
    std::vector<int32_t> rank(text.begin(), text.end());
    std::vector<int32_t> next(order.size());
    std::iota(order.begin(), order.end(), 0);
    for (int32_t k = 1;; k *= 2) {
        auto less = [&](int32_t a, int32_t b) { return compareSuffixes(a, b, rank.data(), k, n); };
        std::sort(order.begin(), order.end(), less);
        next[static_cast<size_t>(order[0])] = 0;
        for (size_t i = 1; i < order.size(); ++i) {
            next[static_cast<size_t>(order[i])] = next[static_cast<size_t>(order[i - 1])] + (less(order[i - 1], order[i]) ? 1 : 0);
        }
        rank.swap(next);
        // A text of equal bytes reaches distinct ranks only once k covers it; k >= n ends the passes either way.
        if (rank[static_cast<size_t>(order.back())] == n - 1 || k >= n) {
            break;
        }
    }
}

std::string_view SuffixArray::suffix(int32_t i) const {
    return std::string_view(text).substr(static_cast<size_t>(order[static_cast<size_t>(i)]));
}

bool SuffixArray::compareSuffixes(int32_t a, int32_t b, const int32_t* rank, int32_t k, int32_t n) {
    if (rank[a] != rank[b]) {
        return rank[a] < rank[b];
    }
    // Compared in 64 bits: a start near the end plus a large k must not wrap.
    const int64_t ak = int64_t{a} + k;
    const int64_t bk = int64_t{b} + k;
    if (ak < n && bk < n) {
        return rank[ak] < rank[bk];
    }
    return a > b;
}

} // namespace Tulm::Studio::IntegrationUI
