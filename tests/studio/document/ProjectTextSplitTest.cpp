// The cut of a project file's text into its item records and the rest, which the open parses apart: the records
// must be exactly the elements of stages[*].layers[*].items, as their parse finds them, and the rest the text
// without them; a text the cut cannot follow is refused, so that the whole-text parse judges it.
#include "studio/document/detail/ProjectTextSplit.h"
#include "ScratchFolder.h"
#include "studio/document/detail/BlockText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Tulm::Studio::IntegrationUI;

namespace {

struct Result {
    bool whole = false;
    bool tooDeep = false;
    std::string rest;
    // One number for each items list, in the text's order; an empty list is there too, as 0.
    std::vector<size_t> counts;
    std::vector<std::pair<uint64_t, std::string>> records;
};

// The cut passes on the pointer it was given, here the Result. The text comes with its length, so
// it is copied by size and not read up to a terminator.
bool takeRecord(void* target, uint64_t list, const char* text, size_t size) {
    static_cast<Result*>(target)->records.emplace_back(list, std::string(text, size));
    return true;
}

Result cutText(const std::string& text) {
    ScratchFolder folder;
    const std::string path = (folder / "cut.vlproj").string();
    // The stream is a temporary, so it is flushed and closed when this statement ends, before the
    // open below reads the file. A named stream could still hold text in its buffer.
    std::ofstream(path, std::ios::binary) << text;
    Result result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return result;
    }
    BlockText blocks(fd, false);
    ProjectTextSplit::Cut cut;
    // The rest is written straight into the result, while tooDeep and counts stay in the local Cut
    // and are copied out below.
    cut.rest = &result.rest;
    result.whole = ProjectTextSplit::cut(blocks, cut, &takeRecord, &result);
    result.tooDeep = cut.tooDeep;
    result.counts = cut.counts;
    ::close(fd);
    return result;
}

// A project text whose one layer holds `items` (the list's text, brackets included).
std::string withItems(const std::string& items) {
    // The list's bracket opens the sixth level: document, stages, stage, layers, layer, items. The
    // depth cases below count on this, so a further wrapper here would shift their limits.
    return R"({"stages": [{"id": 1, "layers": [{"id": 2, "items": )" + items + "}]}]}";
}

} // namespace

// The rule's lists in the parsed document, in order, each emptied once its elements are taken.
std::vector<std::pair<uint64_t, nlohmann::json>> takeLists(nlohmann::json& document) {
    // A second, plain reading of the rule on parsed JSON, against which the cut is held. It
    // returns the numbered records and also leaves the caller's document with those lists emptied,
    // which is what the rest must equal.
    std::vector<std::pair<uint64_t, nlohmann::json>> records;
    uint64_t list = 0;
    auto arrayAt = [](nlohmann::json& object, const char* key) -> nlohmann::json* {
        // The contains test has to come before the lookup: on an object that is not const,
        // operator[] inserts a null under a missing key, and the document would no longer equal
        // the rest.
        return object.is_object() && object.contains(key) && object[key].is_array() ? &object[key] : nullptr;
    };
    nlohmann::json* stages = arrayAt(document, "stages");
    if (!stages) {
        return records;
    }
    for (nlohmann::json& stage : *stages) {
        nlohmann::json* layers = arrayAt(stage, "layers");
        if (!layers) {
            continue;
        }
        for (nlohmann::json& layer : *layers) {
            if (nlohmann::json* items = arrayAt(layer, "items")) {
                for (nlohmann::json& item : *items) {
                    records.emplace_back(list, item);
                }
                *items = nlohmann::json::array();
                // Counted for an empty array as well: where the expected counts are {2, 0, 1, 1},
                // the empty list takes number 1, so record 3 belongs to list 2 and record 4 to
                // list 3.
                ++list;
            }
        }
    }
    return records;
}

TEST(ProjectTextSplit, CutsTheRecordsTheirParseFinds) {
    const std::string nested = R"({"name": "a ] } [ { \" \\", "vertices": [[0, 1e-3, -2.5E+2], []], "o": {"x": {}}})";
    // Escaped backslashes and quotes, and brackets after them, at every place of the sixteen bytes the scan takes
    // at once.
    std::string shifted = "[";
    for (int k = 0; k < 40; ++k) {
        // In the JSON, three backslashes stand before the inner quote, so it is escaped and the
        // bracket after it is text. Two stand before the last quote, so they pair up and it closes
        // the string. Looking at just the one byte before a quote would get the second wrong. The
        // k letters and the 0 to 2 spaces move all this along.
        shifted += (k ? ", " : "") + std::string("{\"s\": \"") + std::string(k, 'x') + "\\\\\\\"]\\\\\", \"t\": [" +
                   std::string(k % 3, ' ') + "[]]}";
    }
    shifted += "]";
    struct Case {
        const char* what;
        std::string text;
        std::vector<size_t> counts;
    };
    const Case cases[] = {
        {"escapes at every place of a run of sixteen bytes", withItems(shifted), {40}},
        {"records of every kind, brackets and quotes in their strings",
         withItems("[" + nested + ", 1, -0.5e3, \"s\\\"]\", true, false, null, [1, [2]]]"),
         {8}},
        {"whitespace of every kind between and around them", withItems("[\t\r\n " + nested + " \r\n,\t{} \n]"), {2}},
        {"an empty list", withItems("[ \n ]"), {0}},
        {"an escaped key that reads as items", R"({"stages": [{"layers": [{"ite\u006ds": [{"a": 1}]}]}]})", {1}},
        {"keys that are not the rule's: their values stay in the rest",
         R"({"items": [1], "stages": [{"items": [2], "layers": [{"Items": [3], "layers": [[4]]}]}]})",
         {}},
        {"stages and layers that are not objects, lists that are not arrays",
         R"({"stages": [[{"layers": []}], {"layers": {"items": []}}, {"layers": [7, {"items": {"a": [1]}}]}]})",
         {}},
        {"two stages of two layers, numbered in the text's order",
         R"({"stages": [{"layers": [{"items": [1, 2]}, {"items": []}]}, {"layers": [{"items": [3]}, {"items": [4]}]}]})",
         {2, 0, 1, 1}},
        {"a byte order mark before the document", "\xEF\xBB\xBF" + withItems("[1]"), {1}},
    };
    for (const Case& c : cases) {
        const Result result = cutText(c.text);
        ASSERT_TRUE(result.whole) << c.what;
        EXPECT_EQ(result.counts, c.counts) << c.what;
        nlohmann::json document = nlohmann::json::parse(c.text);
        const auto expected = takeLists(document);
        std::vector<std::pair<uint64_t, nlohmann::json>> records;
        for (const auto& [list, text] : result.records) {
            // Parsed without exceptions: a bad record gives a discarded value, so the failure can
            // name its case and the loop goes on.
            const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
            EXPECT_FALSE(record.is_discarded()) << c.what << ": " << text;
            records.emplace_back(list, record);
        }
        EXPECT_EQ(records, expected) << c.what;
        // The rest is the document with its lists emptied, and no byte of it a record's.
        EXPECT_EQ(nlohmann::json::parse(result.rest, nullptr, false), document) << c.what << ": " << result.rest;
        size_t recordBytes = 0;
        for (const auto& record : result.records) {
            recordBytes += record.second.size();
        }
        // Commas and whitespace between records may be in neither part, hence at most and not
        // equal. A record's bytes left in the rest would count twice.
        EXPECT_LE(result.rest.size() + recordBytes, c.text.size()) << c.what;
    }
}

TEST(ProjectTextSplit, RefusesATextItCannotFollow) {
    // withItems puts six levels around a record, so 506 more reach 512, which is accepted, and 507
    // reach 513, which is not. In the case of the rest, the object is level 1 and its 512 arrays
    // reach 513.
    const std::string deep506 = std::string(506, '[') + std::string(506, ']');
    const std::string deep507 = std::string(507, '[') + std::string(507, ']');
    struct Case {
        const char* what;
        std::string text;
        bool whole;
        bool tooDeep;
    };
    const Case cases[] = {
        {"a record nested to the 512th level", withItems("[" + deep506 + "]"), true, false},
        {"a record nested to the 513th level", withItems("[" + deep507 + "]"), false, true},
        {"the rest nested to the 513th level", "{\"a\": " + std::string(512, '[') + std::string(512, ']') + "}", false,
         true},
        {"a comma after the last record", withItems("[1, ]"), false, false},
        {"records without a comma", withItems("[1 2]"), false, false},
        {"a record that begins with a byte order mark", withItems("[\xEF\xBB\xBF{}]"), false, false},
        {"a record that begins with what no value does", withItems("[@]"), false, false},
        {"a string left open", withItems("[\"open]"), false, false},
        {"a record left open at the end", withItems("[{\"a\": [1"), false, false},
        {"a list left open at the end", withItems("[{}"), false, false},
        {"a bracket that closes what is not open", R"({"a": [1}})", false, false},
        {"text after the document", withItems("[]") + " {}", false, false},
        {"a value where a key belongs", R"({1: 2})", false, false},
        {"a half byte order mark", "\xEF\xBB{}", false, false},
        {"nothing", "", false, false},
        {"only whitespace", " \n ", false, false},
    };
    for (const Case& c : cases) {
        const Result result = cutText(c.text);
        EXPECT_EQ(result.whole, c.whole) << c.what;
        EXPECT_EQ(result.tooDeep, c.tooDeep) << c.what;
    }
}
