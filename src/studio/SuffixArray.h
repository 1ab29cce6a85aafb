#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The order of one doubling pass of the suffix sort behind the category search.
class SuffixArray {
public:
    // Whether suffix `a` goes before suffix `b` when `k` characters are compared, by the ranks of the pass over a
    // text of length `n`. Of two equal-ranked suffixes that reach the end, the shorter goes first.
    static bool compareSuffixes(int32_t a, int32_t b, const int32_t* rank, int32_t k, int32_t n);
};

} // namespace Tulm::Studio::IntegrationUI
