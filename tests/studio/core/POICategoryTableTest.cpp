/*
 * Tests a table of place categories read from comma-separated text, either a built-in section
 * chosen by locale or lines given by the test. Each usable row becomes a record, reached by code
 * through find() or by text through search(). Bookmark and pick changes go to the record at once,
 * while the bookmarks and recents lists catch up with them in rebuildLists(). The search results
 * for Korean are also compared with a second, simpler reading of the same source rows.
 */
#include "studio/core/POICategoryTable.h"
#include "TestPaths.h"

#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Tulm::Studio::IntegrationUI::POICategory;
using Tulm::Studio::IntegrationUI::POICategoryTable;

namespace {

// Keeps the order of the list, so callers can check ranking as well as membership.
std::vector<int32_t> codesOf(const std::vector<POICategory*>& list) {
    std::vector<int32_t> codes;
    for (const POICategory* record : list) {
        codes.push_back(record->code);
    }
    return codes;
}

std::vector<int32_t> searchCodes(POICategoryTable& table, const char* query) {
    std::vector<POICategory*> found;
    table.search(query, found);
    return codesOf(found);
}

void parseText(POICategoryTable& table, const std::string& text) {
    std::istringstream in(text);
    table.parse(in, true);
}

// The Korean section as the program carries it, read again by plain splitting: the rows that have a code and a
// display code, each with its search text (display code text and names without separators).
struct SourceRow {
    int32_t code;
    std::string search;
};
// Reads the Korean rows without the table's own parser, so that a mistake there cannot hide in
// both sides of the comparison. Rows without a code or display code are left out, as the table
// does with headings.
std::vector<SourceRow> sourceRows() {
    std::ifstream in(VELMORA_POI_CATEGORIES_KO, std::ios::binary);
    std::vector<SourceRow> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) {
            f.push_back(field);
        }
        if (f.size() < 5 || f[0].empty() || f[4].empty()) {
            continue;
        }
        const int dp = std::stoi(f[4]);
        char code[16];
        // A sign and at least six digits: 10200 gives "+010200" and -400527 gives "-400527", the
        // same text that opens a label.
        std::snprintf(code, sizeof code, "%c%06d", dp < 0 ? '-' : '+', dp < 0 ? -dp : dp);
        rows.push_back({std::stoi(f[0]), code + f[1] + f[2] + f[3]});
    }
    return rows;
}

class KoreanTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(table.loadForLocale(1)); }
    POICategoryTable table;
};

} // namespace

TEST_F(KoreanTable, FindsTheLastRowOfACodeAndNothingForHeadingsOrUnknownCodes) {
    const POICategory* river = table.find(10202);
    ASSERT_NE(river, nullptr);
    EXPECT_EQ(river->displayCode, 10200);
    EXPECT_EQ(river->label, "+010200  지명 | 하천 | 권역하천");
    ASSERT_NE(table.find(10701), nullptr);
    EXPECT_EQ(table.find(10701)->displayCode, 300900);
    EXPECT_EQ(table.find(10000), nullptr); // a heading without a display code
    EXPECT_EQ(table.find(11900), nullptr);
    EXPECT_EQ(table.find(424242), nullptr);
    ASSERT_NE(table.find(-100027), nullptr);
    EXPECT_EQ(table.find(-100027)->label.rfind("-400527  ", 0), 0u);

    const POICategory* walk = table.find(163017);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->visibility, 1);
    EXPECT_EQ(walk->display, 1);
    EXPECT_EQ(walk->bookmark, 1);
    EXPECT_NE(std::find(table.bookmarks.begin(), table.bookmarks.end(), walk), table.bookmarks.end());
    EXPECT_EQ(table.flags, uint32_t{POICategoryTable::Reloaded});

    // The doubled row gives two records; both are found by name, the second by code.
    std::vector<const POICategory*> doubled;
    for (const POICategory& record : table.records) {
        if (record.code == 180101) {
            doubled.push_back(&record);
        }
    }
    ASSERT_EQ(doubled.size(), 2u);
    EXPECT_EQ(table.find(180101), doubled[1]);
    EXPECT_EQ(searchCodes(table, "주요기업건물"), (std::vector<int32_t>{180101, 180101}));
}

TEST_F(KoreanTable, SearchFindsSubstringsAcrossNamesAndRanksByCode) {
    // The names are searched as one run of text, 지명하천권역하천, so a query may start in one level and
    // end in the next. The " | " belongs to the label only and matches nothing.
    EXPECT_EQ(searchCodes(table, "하천권역"), (std::vector<int32_t>{10202}));
    EXPECT_TRUE(searchCodes(table, " | ").empty());
    EXPECT_EQ(searchCodes(table, "+0102"), (std::vector<int32_t>{10200, 10201, 10202}));
    EXPECT_TRUE(searchCodes(table, "없는이름").empty());

    // Against a plain scan of the source rows: the same records for every query.
    const std::vector<SourceRow> rows = sourceRows();
    ASSERT_EQ(rows.size(), table.records.size());
    for (const char* query : {"지명", "역", "화장실", "+01", "0", "카페", "교통시설부속", "기업/빌딩"}) {
        // A multiset counts the doubled row twice and ignores rank, which the plain scan does not
        // work out.
        std::multiset<int32_t> expected;
        for (const SourceRow& row : rows) {
            if (row.search.find(query) != std::string::npos) {
                expected.insert(row.code);
            }
        }
        const std::vector<int32_t> found = searchCodes(table, query);
        EXPECT_EQ(std::multiset<int32_t>(found.begin(), found.end()), expected) << query;
    }
}

// Bookmarks come first, then the number of matches, then the lower code. For "abc", 40 is
// bookmarked by its QUICK field, 20 holds the text twice, and 25 and 30 hold it once and fall back
// to their codes; 10 has no match.
TEST(POICategoryTable, RanksBookmarksThenOccurrencesThenCodes) {
    POICategoryTable table;
    parseText(table, "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\r\n"
                     "30,abc,x,,30,3,3,0\r\n"
                     "20,abc,abc,,20,3,3,0\r\n"
                     "10,x,y,,10,3,3,0\r\n"
                     "40,y,abc,,40,3,3,1\r\n"
                     "25,abc,,,25,3,3,0\r\n");
    EXPECT_EQ(searchCodes(table, "abc"), (std::vector<int32_t>{40, 20, 25, 30}));
    EXPECT_TRUE(searchCodes(table, "").size() == table.records.size());
}

// Picking 1 again moves it ahead of 2 without listing it twice. A pick only stamps the record and
// raises RecentsStale; the list changes in rebuildLists().
TEST(POICategoryTable, RecentListsTheLatestPickFirst) {
    POICategoryTable table;
    parseText(table, "h\n1,a,,,1,3,3,0\n2,b,,,2,3,3,0\n3,c,,,3,3,3,0\n");
    POICategoryTable::stampRecent(*table.find(1));
    POICategoryTable::stampRecent(*table.find(2));
    POICategoryTable::stampRecent(*table.find(1));
    EXPECT_EQ(table.flags & POICategoryTable::RecentsStale, uint32_t{POICategoryTable::RecentsStale});
    table.rebuildLists();
    EXPECT_EQ(codesOf(table.recents), (std::vector<int32_t>{1, 2}));

    POICategoryTable::toggleBookmark(*table.find(3));
    EXPECT_TRUE(table.bookmarks.empty()); // stale until rebuilt
    table.rebuildLists();
    EXPECT_EQ(codesOf(table.bookmarks), (std::vector<int32_t>{3}));
}

// A reload for another locale keeps the records' codes and order but takes bookmarks from the
// QUICK fields again and drops the picks. One bookmark is switched off and another on, so the
// total would match even without the reset; the checks on the two records show it happened.
TEST_F(KoreanTable, AJapaneseReloadKeepsTheCodesAndResetsBookmarksAndPicks) {
    std::vector<int32_t> codes;
    for (const POICategory& record : table.records) {
        codes.push_back(record.code);
    }
    const size_t quick = table.bookmarks.size();
    POICategoryTable::toggleBookmark(*table.find(163017));
    POICategoryTable::toggleBookmark(*table.find(10202));
    POICategoryTable::stampRecent(*table.find(10100));
    table.rebuildLists();
    ASSERT_EQ(table.recents.size(), 1u);

    ASSERT_TRUE(table.loadForLocale(4));
    std::vector<int32_t> reloaded;
    for (const POICategory& record : table.records) {
        reloaded.push_back(record.code);
    }
    EXPECT_EQ(reloaded, codes);
    EXPECT_EQ(table.find(10202)->label, "+010200  地名 | 河川 | 圏域河川");
    EXPECT_EQ(table.bookmarks.size(), quick);
    EXPECT_EQ(table.find(163017)->bookmark, 1);
    EXPECT_EQ(table.find(10202)->bookmark, 0);
    EXPECT_TRUE(table.recents.empty());
    EXPECT_EQ(table.find(10100)->recentStamp, 0u);
    EXPECT_EQ(searchCodes(table, "圏域"), (std::vector<int32_t>{10202}));
    // The search text follows the loaded language, so the Korean name is gone.
    EXPECT_TRUE(searchCodes(table, "하천").empty());
}

// A bad code, display code or field count drops the row, while a bad or empty level falls back to
// 3 and keeps it.
TEST(POICategoryTable, SkipsRowsItCannotReadWithoutFailing) {
    struct Case {
        const char* row;
        bool kept;
        int32_t visibility;
    };
    const Case cases[] = {
        {"5,a,b,c,5,1,1,0", true, 1},
        {"6,a,b,c,6,x,1,0", true, 3},   // not a number: the default
        {"7,a,b,c,7,9,1,0", true, 3},   // out of range
        {"8,a,b,c,8,,,", true, 3},      // empty levels
        {"9,a,b,c,,3,3,0", false, 0},   // no display code: a heading
        {",a,b,c,9,3,3,0", false, 0},   // no code
        {"10,a,b,c,10,3,3", false, 0},  // a field short
        {"11,a,b", false, 0},
        {"12,a,b,c,12,3,3,0,extra", false, 0},
        {"1x3,a,b,c,13,3,3,0", false, 0},
        {"14,a,b,c,-,3,3,0", false, 0},
        {"99999999999,a,b,c,15,3,3,0", false, 0}, // beyond 32 bits
        {"16,a,b,c,-99999999999,3,3,0", false, 0},
        {"#17,a,b,c,17,3,3,0", false, 0}, // a comment line
    };
    std::string text = "#NCODE,SEC1,SEC2,SEC3,DP_CODE,VISIBILITY,DISPLAY,QUICK\r\n\r\n\n";
    for (const Case& c : cases) {
        text += c.row;
        text += "\r\n";
    }
    text += "18,last,,,18,0,0,1"; // no line end
    POICategoryTable table;
    CapturedLog log;
    parseText(table, text);
    for (const Case& c : cases) {
        const int32_t code = std::atoi(c.row);
        // A row that starts with a comma or # gives code 0 here and counts as absent without a
        // lookup.
        const POICategory* record = code != 0 ? table.find(code) : nullptr;
        EXPECT_EQ(record != nullptr, c.kept) << c.row;
        if (record && c.kept) {
            EXPECT_EQ(record->visibility, c.visibility) << c.row;
        }
    }
    ASSERT_NE(table.find(18), nullptr);
    EXPECT_EQ(table.find(18)->bookmark, 1);
    // Rows 5 to 8 and the unended 18.
    EXPECT_EQ(table.records.size(), 5u);
    // Ten of the listed rows are dropped but seven are counted: the heading, the row without a
    // code and the comment line are passed over without a count.
    EXPECT_TRUE(log.saw("POICategoryTable::parse() -> rows skipped, not readable : 7"));

    // Nothing to read at all.
    POICategoryTable empty;
    parseText(empty, "");
    EXPECT_TRUE(empty.records.empty());
    EXPECT_TRUE(searchCodes(empty, "a").empty());
    // A null pointer makes the load fail even with a length above 0.
    EXPECT_FALSE(empty.loadFromMemory(nullptr, 4, true));
}
