#pragma once

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class POICategoryTable;

// One category of the table: the text lists show, its codes, the visibility and display a POI takes when the
// category is chosen for it, and its place in the "Bookmark" and "Recent" lists.
struct POICategory {
    // The display code as "%c%06d", two blanks, then the non-empty level names joined by " | ".
    std::string label;
    int32_t code = 0;
    int32_t displayCode = 0;
    int32_t visibility = 3;
    int32_t display = 3;
    // 1 while the category is bookmarked.
    uint16_t bookmark = 0;
    // 0 while never chosen in this run; the pick counter at its latest choice. 32 bits, so that a long session
    // never wraps to 0 and drops the category from the list.
    uint32_t recentStamp = 0;
    // Whoever changes `bookmark` or `recentStamp` marks this table's lists stale.
    POICategoryTable* table = nullptr;
};

// The process-wide table of POI categories, read from the category text the program carries (one section per
// language: "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK"), with lookup by code, a ranked substring
// search over the names and the "Bookmark" and "Recent" lists. The name index holds every suffix of every search
// text (the code text and the three names without separators) in one sorted key list, so a query is one prefix
// range of it. Records, and pointers into them, stay valid until the next `clear`. Main thread only; `search`
// works in the table's own lists and must not be re-entered.
class POICategoryTable {
public:
    using Record = POICategory;

    enum Flags : uint32_t {
        Reloaded = 0x1,       // consumers take fresh copies of the lists
        RecentsStale = 0x2,
        BookmarksStale = 0x4,
        AllFlags = 0x7,
    };

    struct SearchHit {
        const Record* record = nullptr;
        // Further matches of the same record after the first.
        int32_t extraHits = 0;
    };

    static POICategoryTable& instance();

    POICategoryTable();

    // Empties every list and index; `flags` keeps its value.
    void clear();
    // Parses one section of category text. False (adding nothing) for a null pointer.
    bool loadFromMemory(const char* text, size_t length, bool reset);
    // Appends the rows of a category text after its header line. Rows without a code or a display code, with
    // another number of fields than eight, or with a code that is not a decimal integer are skipped.
    void parse(std::istream& in, bool reset);
    // What the shell does whenever it applies the preferences: clears the table and loads the embedded section of
    // the UI locale (4, Japanese: the Japanese section; any other: the Korean one). False when the program carries
    // no category text.
    bool loadForLocale(int32_t localeIndex);

    // The last row with the code, or null.
    Record* find(int32_t code);
    // The records whose search text contains the query (bytes, case-sensitive): bookmarked first, then those with
    // more occurrences, then by code.
    void search(const char* query, std::vector<Record*>& out);
    // `bookmarks` when bit 2 is set and `recents` when bit 1 is set; `flags` is left as it is.
    void rebuildLists();

    // A pick of the category: the next value of the process-wide pick counter becomes its stamp.
    static void stampRecent(Record& record);
    static void toggleBookmark(Record& record);

    // Bookmarked first, then the most matched, then ascending code.
    static bool compareSearchHits(const SearchHit& a, const SearchHit& b);
    // Most recently chosen first; equal stamps in any order.
    static bool compareRecent(const Record* a, const Record* b);

    size_t keyCount() const { return nameIndex.size(); }

    std::vector<Record> records;
    std::vector<Record*> bookmarks;
    std::vector<Record*> recents;
    uint32_t flags = AllFlags;

private:
    struct Key {
        std::string text;
        std::vector<int> records;
    };

    bool addRow(const std::string* fields);
    void buildNameIndex();

    std::vector<SearchHit> results;
    tsl::robin_map<int, int> resultPosition;
    tsl::robin_map<int32_t, int> codeIndex;
    // Sorted by byte order; equal suffixes of several records share one key.
    std::vector<Key> nameIndex;
    std::vector<std::string> searchTexts;
};

} // namespace Tulm::Studio::IntegrationUI
