/*
 * Turns embedded comma-separated category text into records that can be found by code, searched by
 * substring and listed as bookmarks or recent picks. `loadForLocale` empties the table, picks a
 * section of the package and passes it through `loadFromMemory` to `parse`, which adds the rows
 * and then builds the suffix index and the lists. The indexes refer to records by position, so
 * they are filled and cleared together with them. `stampRecent` and `toggleBookmark` only change a
 * record and set `flags`; the lists follow at the next `rebuildLists`.
 */
#include "studio/core/POICategoryTable.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Logger.h"
#include "studio/core/MemoryStream.h"
#include "studio/core/SuffixArray.h"
#include "studio/document/ExporterGeoJSON.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string_view>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr int kFields = 8;
// The values are column positions in a row, so their order must follow the columns of the text and
// their number must equal `kFields`.
enum Field { NCODE, SEC1, SEC2, SEC3, DP_CODE, VISIBILITY, DISPLAY, QUICK };

// A signed decimal integer filling the whole field and within 32 bits.
bool readCode(const std::string& field, int32_t& value) {
    const char* begin = field.data();
    const char* end = begin + field.size();
    if (begin == end || (*begin != '-' && (*begin < '0' || *begin > '9'))) {
        return false;
    }
    // Stops at the first character that is no digit and reports overflow: "12a" ends early,
    // 2147483648 is out of range, and both are refused.
    auto [at, error] = std::from_chars(begin, end, value);
    return error == std::errc() && at == end;
}

// 0 to 3 when the field holds one of those numbers, else 3.
int32_t readLevel(const std::string& field) {
    int32_t value = 0;
    auto [at, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // `at` is compared with the end first, so `*at` is read only inside the field. "2" and "2\r"
    // give 2; an empty field, "7" and "-1" give 3.
    const bool whole = error == std::errc() && (at == field.data() + field.size() || *at == '\r');
    return whole && value >= 0 && value <= 3 ? value : 3;
}

bool exportLookup(int32_t category, ExporterGeoJSON::POICategoryCodes& codes) {
    const POICategory* record = POICategoryTable::instance().find(category);
    if (!record) {
        return false;
    }
    codes.displayCode = record->displayCode;
    codes.categoryCode = record->code;
    return true;
}

uint32_t& pickCounter() {
    static uint32_t counter = 0;
    return counter;
}

} // namespace

POICategoryTable& POICategoryTable::instance() {
    static POICategoryTable table;
    return table;
}

POICategoryTable::POICategoryTable() : resultPosition(16), codeIndex(16) {
    resultPosition.max_load_factor(0.5f);
    codeIndex.max_load_factor(0.5f);
}

// `bookmarks`, `recents` and `results` point into `records`, so they are emptied with it. Toggled
// bookmarks and pick stamps live in the records and go too; a reload starts again from the QUICK
// column.
void POICategoryTable::clear() {
    records.clear();
    results.clear();
    resultPosition.clear();
    codeIndex.clear();
    nameIndex.clear();
    searchTexts.clear();
    bookmarks.clear();
    recents.clear();
}

bool POICategoryTable::loadFromMemory(const char* text, size_t length, bool reset) {
    if (!text) {
        return false;
    }
    imemstream in(text, length);
    parse(in, reset);
    return true;
}

void POICategoryTable::parse(std::istream& in, bool reset) {
    if (reset) {
        flags = AllFlags;
    }
    std::string line;
    std::getline(in, line); // the header
    std::string fields[kFields];
    int malformed = 0;
    while (std::getline(in, line)) {
        // `getline` leaves the carriage return of a CRLF text in the line, so a blank line there
        // reads "\r".
        if (line.empty() || line[0] == '#' || line == "\r") {
            continue;
        }
        int count = 0;
        size_t start = 0;
        for (;;) {
            const size_t comma = line.find(',', start);
            const size_t end = comma == std::string::npos ? line.size() : comma;
            // Fields past the eighth are counted but not stored: the write stays inside `fields`,
            // and the row can still be refused below for its count.
            if (count < kFields) {
                fields[count].assign(line, start, end - start);
            }
            ++count;
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
        // The count is tested first: `fields` is reused from line to line, so after a short line
        // its tail still holds values of an earlier row.
        if (count < kFields || fields[NCODE].empty() || fields[DP_CODE].empty()) {
            // Headings carry no display code; a line cut short cannot be read either.
            malformed += count < kFields ? 1 : 0;
            continue;
        }
        if (count > kFields) {
            ++malformed;
            continue;
        }
        if (!addRow(fields)) {
            ++malformed;
        }
    }
    if (malformed > 0) {
        Logger::warn("POICategoryTable::parse() -> rows skipped, not readable : {}", malformed);
    }
    // Index and lists wait until the last row is in, because `records` and `searchTexts` may move
    // their contents as they grow, and both steps take views or pointers into them.
    buildNameIndex();
    rebuildLists();
    flags &= ~(RecentsStale | BookmarksStale);
}

bool POICategoryTable::addRow(const std::string* fields) {
    int32_t code = 0;
    int32_t displayCode = 0;
    // Both codes are read before anything is appended, so a refused row leaves no half-filled
    // record, and `records` and `searchTexts` keep matching positions.
    if (!readCode(fields[NCODE], code) || !readCode(fields[DP_CODE], displayCode)) {
        // Read leniently, such a code would silently name another category.
        return false;
    }
    POICategory& record = records.emplace_back();
    record.table = this;
    record.code = code;
    record.displayCode = displayCode;
    record.visibility = readLevel(fields[VISIBILITY]);
    record.display = readLevel(fields[DISPLAY]);
    record.bookmark = !fields[QUICK].empty() && fields[QUICK][0] == '1' ? 1 : 0;

    char codeText[16];
    // Widened before the negation, as the lowest 32-bit value has no positive counterpart in 32
    // bits. 1203 becomes "+001203" and -42 becomes "-000042".
    const long long magnitude = displayCode < 0 ? -static_cast<long long>(displayCode) : displayCode;
    std::snprintf(codeText, sizeof codeText, "%c%06lld", displayCode < 0 ? '-' : '+', magnitude);
    record.label = codeText;
    record.label += "  ";
    record.label += fields[SEC1];
    // With names A and B the label is "+001203  A | B" but the search text is "+001203AB", so one
    // query can span the code and the names.
    std::string& search = searchTexts.emplace_back(codeText);
    search += fields[SEC1];
    for (int level : {SEC2, SEC3}) {
        if (!fields[level].empty()) {
            record.label += " | ";
            record.label += fields[level];
            search += fields[level];
        }
    }
    // The last row with a code is the one found.
    codeIndex[code] = static_cast<int>(records.size() - 1);
    return true;
}

void POICategoryTable::buildNameIndex() {
    struct Suffix {
        std::string_view text;
        int record;
    };
    std::vector<Suffix> suffixes;
    size_t total = 0;
    for (const std::string& text : searchTexts) {
        total += text.size();
    }
    suffixes.reserve(total);
    for (size_t i = 0; i < searchTexts.size(); ++i) {
        const std::string_view text = searchTexts[i];
        const SuffixArray array(text);
        for (int32_t start : array.positions()) {
            suffixes.push_back({text.substr(static_cast<size_t>(start)), static_cast<int>(i)});
        }
    }
    // Byte order of the keys; a key's records in table order.
    std::sort(suffixes.begin(), suffixes.end(), [](const Suffix& a, const Suffix& b) {
        const int c = a.text.compare(b.text);
        return c != 0 ? c < 0 : a.record < b.record;
    });
    nameIndex.clear();
    for (const Suffix& suffix : suffixes) {
        // Sorting put equal suffixes side by side, so comparing with the last key is enough to
        // merge them. Suffixes of one text differ in length, so a key lists a record at most once.
        if (nameIndex.empty() || nameIndex.back().text != suffix.text) {
            nameIndex.push_back({std::string(suffix.text), {}});
        }
        nameIndex.back().records.push_back(suffix.record);
    }
}

bool POICategoryTable::loadForLocale(int32_t localeIndex) {
    ExporterGeoJSON::setPOICategoryLookup(&exportLookup);
    clear();
    // Set before the checks below: a failed load leaves an empty table, and consumers must drop
    // their copies of the old lists then too.
    flags |= Reloaded;
    const std::span<const uint8_t> package = EmbeddedResources::find("poi/categories.pkg");
    constexpr size_t kSections = 2;
    constexpr size_t kTable = kSections * 2 * sizeof(uint32_t);
    if (package.size() < kTable) {
        Logger::warn("POICategoryTable::loadForLocale() -> no category text : {}", localeIndex);
        return false;
    }
    const size_t section = localeIndex == 4 ? 0 : 1;
    uint32_t record[2];
    // The package ends with an offset and a length for each section. They are copied out bytewise,
    // as that place need not be aligned for 32-bit reads.
    std::memcpy(record, package.data() + package.size() - kTable + section * sizeof record, sizeof record);
    const size_t body = package.size() - kTable;
    // The offset is tested first so that the subtraction cannot wrap. With a body of 1000, offset
    // 900 and length 200 are refused, as only 100 bytes are left.
    if (record[0] > body || record[1] > body - record[0]) {
        Logger::warn("POICategoryTable::loadForLocale() -> category text damaged : {}", localeIndex);
        return false;
    }
    return loadFromMemory(reinterpret_cast<const char*>(package.data()) + record[0], record[1], true);
}

POICategory* POICategoryTable::find(int32_t code) {
    auto it = codeIndex.find(code);
    return it == codeIndex.end() ? nullptr : &records[static_cast<size_t>(it->second)];
}

void POICategoryTable::search(const char* query, std::vector<Record*>& out) {
    resultPosition.clear();
    results.clear();
    // A null query leaves `out` empty, while an empty one is a prefix of every key and returns
    // every record.
    if (query && !nameIndex.empty()) {
        const std::string_view q(query);
        auto it = std::lower_bound(nameIndex.begin(), nameIndex.end(), q,
                                   [](const Key& key, std::string_view value) { return key.text < value; });
        for (; it != nameIndex.end() && std::string_view(it->text).starts_with(q); ++it) {
            for (int index : it->records) {
                // Each matching key that lists the record is one more occurrence: "an" in "banana"
                // meets the suffixes "ana" and "anana", so `extraHits` ends at 1.
                auto [at, added] = resultPosition.try_emplace(index, static_cast<int>(results.size()));
                if (added) {
                    results.push_back({&records[static_cast<size_t>(index)], 0});
                } else {
                    ++results[static_cast<size_t>(at->second)].extraHits;
                }
            }
        }
    }
    // After the sort the positions in `resultPosition` no longer fit `results`; the next search
    // clears the map before using it.
    std::sort(results.begin(), results.end(), compareSearchHits);
    out.resize(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        out[i] = &records[static_cast<size_t>(results[i].record - records.data())];
    }
}

void POICategoryTable::rebuildLists() {
    if (flags & BookmarksStale) {
        bookmarks.clear();
        for (Record& record : records) {
            if (record.bookmark != 0) {
                bookmarks.push_back(&record);
            }
        }
    }
    if (flags & RecentsStale) {
        recents.clear();
        for (Record& record : records) {
            if (record.recentStamp != 0) {
                recents.push_back(&record);
            }
        }
        std::stable_sort(recents.begin(), recents.end(), compareRecent);
    }
}

void POICategoryTable::stampRecent(Record& record) {
    uint32_t& counter = pickCounter();
    // 0 means never picked: the counter skips it when it wraps.
    if (++counter == 0) {
        counter = 1;
    }
    record.recentStamp = counter;
    // Only marks the list: `recents` keeps its old content until `rebuildLists` runs.
    if (record.table) {
        record.table->flags |= RecentsStale;
    }
}

void POICategoryTable::toggleBookmark(Record& record) {
    record.bookmark = record.bookmark ? 0 : 1;
    if (record.table) {
        record.table->flags |= BookmarksStale | Reloaded;
    }
}

// A bookmarked record with one match comes before an unbookmarked one with six. Equal hits compare
// false both ways, as `std::sort` requires.
bool POICategoryTable::compareSearchHits(const SearchHit& a, const SearchHit& b) {
    if (a.record->bookmark != b.record->bookmark) {
        return a.record->bookmark > b.record->bookmark;
    }
    if (a.extraHits != b.extraHits) {
        return a.extraHits > b.extraHits;
    }
    return a.record->code < b.record->code;
}

bool POICategoryTable::compareRecent(const Record* a, const Record* b) {
    return a->recentStamp > b->recentStamp;
}

} // namespace Tulm::Studio::IntegrationUI
