#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The suffix array of one short text (a category's search text), built by prefix doubling: the start positions of
// its suffixes in ascending order, bytes taken as signed values. Short-lived: made for one text and dropped once its
// suffixes are indexed.
class SuffixArray {
public:
    explicit SuffixArray(std::string_view text);

    // Whether suffix `a` goes before suffix `b` when `k` characters are compared, by the ranks of the pass over a
    // text of length `n`. Of two equal-ranked suffixes that reach the end, the shorter goes first.
    static bool compareSuffixes(int32_t a, int32_t b, const int32_t* rank, int32_t k, int32_t n);

    int32_t size() const { return n; }
    // The i-th smallest suffix.
    std::string_view suffix(int32_t i) const;
    const std::vector<int32_t>& positions() const { return order; }

private:
    std::string text;
    int32_t n = 0;
    std::vector<int32_t> order;
};

} // namespace Tulm::Studio::IntegrationUI
