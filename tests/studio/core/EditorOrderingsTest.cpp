/*
 * Checks three comparison functions the editor sorts with: search hits, recently used records and
 * suffixes. Each is called directly or handed to std::sort, which needs a strict order, so equal
 * elements must compare false both ways.
 */
#include "studio/core/POICategoryTable.h"
#include "studio/core/SuffixArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

using Tulm::Studio::IntegrationUI::POICategoryTable;
using Tulm::Studio::IntegrationUI::SuffixArray;

namespace {

POICategoryTable::Record makeRecord(int32_t code, uint16_t bookmark, uint32_t recentStamp) {
    POICategoryTable::Record record;
    record.code = code;
    record.bookmark = bookmark;
    record.recentStamp = recentStamp;
    return record;
}

} // namespace

TEST(POICategoryTable, SearchHitsPutBookmarksThenMatchesThenCodes) {
    const POICategoryTable::Record marked = makeRecord(500, 1, 0), a = makeRecord(100, 0, 0), b = makeRecord(90, 0, 0),
                                   c = makeRecord(80, 0, 0);
    // The bookmarked record leads although it has no matches. Then the higher match count wins,
    // and the tie at 3 goes to the lower code, 90 before 100.
    std::vector<POICategoryTable::SearchHit> hits = {{&a, 3}, {&c, 1}, {&marked, 0}, {&b, 3}};
    std::sort(hits.begin(), hits.end(), POICategoryTable::compareSearchHits);
    std::vector<int32_t> codes;
    for (const auto& hit : hits) {
        codes.push_back(hit.record->code);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{500, 90, 100, 80}));

    // The stamps 3 and 65000 lie far apart on purpose: their difference cut to a signed 16-bit
    // value would be -539 and reverse the order.
    const POICategoryTable::Record old = makeRecord(1, 0, 3), recent = makeRecord(2, 0, 65000), same = makeRecord(3, 0, 3);
    EXPECT_TRUE(POICategoryTable::compareRecent(&recent, &old));
    EXPECT_FALSE(POICategoryTable::compareRecent(&old, &same));
    EXPECT_FALSE(POICategoryTable::compareRecent(&same, &old));
}

TEST(SuffixArray, TheShorterOfTwoEqualSuffixesGoesFirst) {
    // With equal first ranks the ranks one step on decide. Suffix 1 has none, as 1 + 1 reaches the
    // length 2, and so sorts first.
    const int32_t equal[] = {0, 0};
    EXPECT_TRUE(SuffixArray::compareSuffixes(1, 0, equal, 1, 2));
    EXPECT_FALSE(SuffixArray::compareSuffixes(0, 1, equal, 1, 2));

    // Doubling passes with this order sort the suffixes of a text as a plain comparison of the suffixes does.
    const std::string text = "mississippi banana abracadabra";
    const auto n = static_cast<int32_t>(text.size());
    std::vector<int32_t> rank(text.begin(), text.end()), order(text.size()), next(text.size());
    std::iota(order.begin(), order.end(), 0);
    for (int32_t k = 1;; k *= 2) {
        auto less = [&](int32_t a, int32_t b) { return SuffixArray::compareSuffixes(a, b, rank.data(), k, n); };
        std::sort(order.begin(), order.end(), less);
        next[order[0]] = 0;
        for (size_t i = 1; i < order.size(); ++i) {
            // Ranks go into next because less still reads the old rank; equal neighbours share a
            // rank.
            next[order[i]] = next[order[i - 1]] + (less(order[i - 1], order[i]) ? 1 : 0);
        }
        rank = next;
        // A last rank of n - 1 means all ranks differ, so the order is final.
        if (rank[order.back()] == n - 1 || k > n) {
            break;
        }
    }
    std::vector<int32_t> expected(text.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::sort(expected.begin(), expected.end(),
              [&](int32_t a, int32_t b) { return text.compare(a, std::string::npos, text, b) < 0; });
    EXPECT_EQ(order, expected);
}
