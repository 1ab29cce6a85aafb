#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The POI category table's records and the orders its search hits and its recent list are sorted in.
class POICategoryTable {
public:
    struct Record {
        int32_t code = 0;
        // 1 while the category is bookmarked.
        uint16_t bookmark = 0;
        // 0 while never chosen; grows with every choice.
        uint16_t recentStamp = 0;
    };

    struct SearchHit {
        const Record* record = nullptr;
        // Further matches of the same record after the first.
        int32_t extraHits = 0;
    };

    // Bookmarked first, then the most matched, then ascending code.
    static bool compareSearchHits(const SearchHit& a, const SearchHit& b);
    // Most recently chosen first; equal stamps in any order.
    static bool compareRecent(const Record* a, const Record* b);
};

} // namespace Tulm::Studio::IntegrationUI
