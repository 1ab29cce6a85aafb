/*
 * Supplies strict orders for sorting search hits and recent records; the record pointers are
 * followed unchecked, so none may be null.
 */
#include "studio/POICategoryTable.h"

namespace Tulm::Studio::IntegrationUI {

bool POICategoryTable::compareSearchHits(const SearchHit& a, const SearchHit& b) {
    if (a.record->bookmark != b.record->bookmark) {
        return a.record->bookmark > b.record->bookmark;
    }
    // With equal bookmarks, 3 extra hits go before 1.
    if (a.extraHits != b.extraHits) {
        return a.extraHits > b.extraHits;
    }
    return a.record->code < b.record->code;
}

bool POICategoryTable::compareRecent(const Record* a, const Record* b) {
    return a->recentStamp > b->recentStamp;
}

} // namespace Tulm::Studio::IntegrationUI
