// The project file streamed: saving writes a record at a time and opening parses the item records apart from the
// rest of the document. The whole-document paths (the dump of the written tree, the read of the parsed text) are
// the oracles: the streamed ones must give the same bytes and the same projects, failures included.
#include "FileSizeLimit.h"
#include "ProjectFileTestSupport.h"
#include "ScopedLogLevel.h"
#include "ScratchFolder.h"
#include "studio/document/ProjectFileChecksum.h"
#include "studio/document/detail/BlockText.h"
#include "studio/files/FileSystem.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include <sys/stat.h>

using namespace ProjectFileTest;

namespace {

// Reads in binary so that the bytes compare exactly with what was written. A file that cannot be
// opened gives an empty string, not an error.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text as the writer made it before it streamed: the whole ordered document, then its dump.
std::string wholeDump(const Project& project) {
    // The ordered variant keeps keys in the order they were written; plain json would sort them,
    // and a byte comparison with the streamed text would fail.
    nlohmann::ordered_json document;
    if (!ProjectFile::write(project, document)) {
        return {};
    }
    // Four spaces of indent, non-ASCII characters left as UTF-8, and bytes that are not valid
    // UTF-8 replaced by U+FFFD; with the default handler dump() would throw on them.
    return document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The every-kind project with what the item lists can hold beside plain records: a removed item (left out), a
// layer with no items, a name that is not UTF-8 (replaced) and one that needs escapes.
ProjectPointer richProject(const std::filesystem::path& folder) {
    ProjectPointer project = everyKindProject(folder);
    Builder build{*project};
    Stage* ground = project->stages[0];
    build.layer(ground, 3, "Empty");
    // The index needs the first stage to have at least four layers by now. The three items below
    // all go into this one.
    Layer* rooms = ground->layers[3];
    // The bytes ff and fe can never appear in UTF-8, so each becomes its own U+FFFD (ef bf bd) in
    // the dump: two replacements in a row.
    build.item<GeometryItem>(rooms, "Bad \xff\xfe name")->shape()->feature.setKind(Tulm::Impl::FeatureType::Polygons);
    build.item<POIItem>(rooms, "Quote \" and \\ and \t tab");
    build.item<POIItem>(rooms, "Removed")->setRemoved(true);
    return project;
}

// The text with every uuid named by the order it first appears in: objects the file gives no uuid get a new one
// on every read.
std::string uuidsInOrder(const std::string& text) {
    // A uuid's 16 bytes make 22 base64 characters and two of padding, matched together with the
    // quotes around them.
    static const std::regex uuid("\"[A-Za-z0-9+/]{22}==\"");
    std::map<std::string, std::string> names;
    std::string out;
    auto last = text.cbegin();
    // Copies the text between matches and swaps each match for its name. With A and B standing for
    // two uuids, the sequence A, B, A becomes "uuid 0", "uuid 1", "uuid 0", so references between
    // objects still show in the result.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), uuid); it != std::sregex_iterator(); ++it) {
        out.append(last, text.cbegin() + it->position());
        // The number is taken from the map's size before the insertion, so the first uuid is 0. A
        // uuid seen before keeps its earlier name, because try_emplace leaves an existing entry
        // alone.
        auto [name, added] = names.try_emplace(it->str(), "\"uuid " + std::to_string(names.size()) + "\"");
        out += name->second;
        last = text.cbegin() + it->position() + it->length();
    }
    // The rest after the last match; a text without uuids comes back unchanged from here.
    out.append(last, text.cend());
    return out;
}

// The string is built from pointer and length, so the resource does not have to end in a zero
// byte.
std::string indoorTemplate() {
    const auto bytes = Tulm::EmbeddedResources::find("templates/IndoorTemplate.vlproj");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

// Compares the streamed text and then the saved file with the whole dump. The three assertions
// before that make sure the fixture still holds the special cases, since without them equal bytes
// would prove less.
TEST(ProjectFileStream, SavedBytesAreTheWholeDocumentsDump) {
    ScratchFolder folder;
    ProjectPointer project = richProject(folder.path());
    const std::string whole = wholeDump(*project);
    ASSERT_NE(whole.find("Bad \xef\xbf\xbd\xef\xbf\xbd name"), std::string::npos) << "the fixture has a replaced name";
    ASSERT_EQ(whole.find("\"Removed\""), std::string::npos) << "a removed item is not written";
    ASSERT_NE(whole.find("\"items\": []"), std::string::npos) << "the fixture has an empty layer";

    EXPECT_EQ(ProjectFile::toText(*project), whole);
    const std::string path = project->filePath;
    uint32_t checksum = 0;
    ASSERT_TRUE(ProjectFile::save(*project, path, &checksum));
    const std::string saved = fileText(path);
    EXPECT_EQ(saved, whole);
    // The checksum handed out by the save has to match both a CRC-32 of the bytes read back and
    // the one the file system helper computes from the path.
    EXPECT_EQ(checksum, Tulm::crc32(0, saved.data(), saved.size()));
    EXPECT_EQ(checksum, static_cast<uint32_t>(Tulm::Studio::FileSystem::checksum(path)));
}

// Every document reads the same through the file as through its text: the same project saved from both, or no
// project from either.
TEST(ProjectFileStream, OpenReadsWhatTheTextReads) {
    ScratchFolder folder;
    ProjectPointer rich = richProject(folder.path());
    const std::string richText = ProjectFile::toText(*rich);
    const std::string minimal = R"({"assets": [], "meta": {"uid": 3}, "stages": [{"id": 1, "itemType": 0, "layers": [
        {"id": 2, "itemType": 1, "layerType": 3, "color": [1, 0, 0], "stage": 1, "items": ITEMS}]}]})";
    // Works on a copy of the template, so each case starts from the same text; 5 is the length of
    // the placeholder ITEMS.
    auto withItems = [&minimal](const std::string& items) {
        std::string text = minimal;
        return text.replace(text.find("ITEMS"), 5, items);
    };
    // The id is 3 because the template's stage and layer already use 1 and 2.
    const std::string room = R"({"id": 3, "itemType": 5, "name": "R", "vertices": [[0,0,0],[1,0,0],[1,0,1]]})";
    // 600 levels, past the limit of 512 that open() names in its log line.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // One room and 5000 repeats, 5001 records in all, for the layer that is passed over.
    std::string manyRooms = room;
    for (int i = 0; i < 5000; ++i) {
        manyRooms += ", " + room;
    }
    // The flag is the outcome expected of both ways of reading, the text and the file.
    struct Case {
        const char* what;
        std::string text;
        bool opens;
    };
    // Some texts are cut or joined by length. For the repeated stages key, substr(1) drops the
    // second text's opening brace, so both lists land in one object. The cut after the items takes
    // off the final two characters, leaving the stages list and the document open. The bad token
    // replaces the third character from the end, the brace that closes the stage. The deep value
    // outside the items is inserted at position 1, just behind the document's opening brace.
    const Case cases[] = {
        {"the every-kind project", richText, true},
        {"the indoor template", indoorTemplate(), true},
        {"one room", withItems("[" + room + "]"), true},
        {"no items", withItems("[]"), true},
        {"items that are not records", withItems("[1, \"two\", null]"), false},
        {"items that are not a list", withItems("{}"), false},
        {"a repeated items key keeps the last list",
         withItems("[" + room + "], \"items\": [" + room + ", " + room + "]"), true},
        {"a repeated stages key keeps the last list",
         R"({"stages": [{"id": 9, "itemType": 0, "layers": [{"id": 8, "itemType": 1, "layerType": 3,
            "color": [1, 0, 0], "items": [{"id": 7, "itemType": 5, "name": "first"}]}]}],)" +
             withItems("[" + room + "]").substr(1),
         true},
        {"the records of a layer that is passed over (its id names the stage), more than are parsed ahead",
         R"({"assets": [], "meta": {"uid": 3}, "stages": [{"id": 1, "itemType": 0, "layers": [
            {"id": 2, "itemType": 1, "layerType": 3, "color": [1, 0, 0], "items": [)" +
             room + R"(]},
            {"id": 1, "itemType": 1, "layerType": 3, "color": [1, 0, 0], "items": [)" +
             manyRooms + "]}]}]}",
         true},
        {"a room that does not read", withItems(R"([{"id": 3, "itemType": 5, "vertices": 4}])"), false},
        {"a room without itemType", withItems(R"([{"id": 3, "vertices": []}])"), false},
        {"a text cut inside an item", withItems("[" + room).substr(0, withItems("[" + room).size() - 20), false},
        {"a text cut after the items", withItems("[" + room + "]").substr(0, withItems("[]").size() + room.size() - 2),
         false},
        {"text after the document", withItems("[" + room + "]") + " {}", false},
        {"a bad token after the items",
         withItems("[" + room + "]").replace(withItems("[" + room + "]").size() - 3, 1, "@"), false},
        {"nested too deep inside an item", withItems(R"([{"id": 3, "itemType": 5, "deep": )" + deep + "}]"), false},
        {"nested too deep outside the items", withItems("[]").replace(1, 0, "\"deep\": " + deep + ", "), false},
        {"not an object", "[1, 2]", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = folder / "case.vlproj";
        writeText(path, c.text);
        // The text is read under the same path the file has, so the path cannot make the two
        // projects differ.
        ProjectPointer fromText = ProjectFile::read(std::string_view(c.text), sharedContext(), path.string());
        uint32_t checksum = 0;
        ProjectPointer opened = ProjectFile::open(path.string(), sharedContext(), &checksum);
        EXPECT_EQ(fromText != nullptr, c.opens) << c.what;
        // This one is an ASSERT because the block below dereferences both projects after testing
        // only one of them.
        ASSERT_EQ(opened != nullptr, fromText != nullptr) << c.what;
        if (opened) {
            EXPECT_EQ(uuidsInOrder(ProjectFile::toText(*opened)), uuidsInOrder(ProjectFile::toText(*fromText)))
                << c.what;
            EXPECT_EQ(opened->filePath, path.string()) << c.what;
            // The checksum is of the file's bytes as they stand, not of the text the project would
            // be saved as.
            EXPECT_EQ(checksum, Tulm::crc32(0, c.text.data(), c.text.size())) << c.what;
        }
    }
    // The locale configuration is shared by the whole process, so it is set back to its defaults
    // for the tests that follow.
    LocaleConfig::current() = LocaleConfig{};
}

// Covers three stages at which an open can fail: the path is not a regular file that can be read,
// the text does not parse, or the parsed document is not a project. Each has its own log line.
TEST(ProjectFileStream, OpenSaysWhyAFileDoesNotOpen) {
    ScratchFolder folder;
    const std::string fifo = (folder / "pipe.vlproj").string();
    // Opening a pipe for reading normally waits for a writer, and there is none here, so an open()
    // that did not watch for this would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The object and its 513 arrays make 514 levels, just over the limit of 512.
    writeText(folder / "deep.vlproj", "{\"a\": " + std::string(513, '[') + std::string(513, ']') + "}");
    writeText(folder / "bad.vlproj", "{\"assets\": [, ]}");
    // Valid JSON, so it gets through the parse and is turned down only when it is read as a
    // project.
    writeText(folder / "unread.vlproj", R"({"assets": [], "stages": []})");
    const struct {
        std::string path;
        const char* line;
    } cases[] = {
        {(folder / "missing.vlproj").string(), "ProjectFile::open() -> not a readable file"},
        {folder.path().string(), "ProjectFile::open() -> not a readable file"},
        {fifo, "ProjectFile::open() -> not a readable file"},
        {(folder / "deep.vlproj").string(), "ProjectFile::open() -> nested deeper than 512 levels"},
        {(folder / "bad.vlproj").string(), "ProjectFile::open() -> not a JSON document"},
        {(folder / "unread.vlproj").string(), "ProjectFile::open() -> invalid format"},
    };
    for (const auto& c : cases) {
        // A new capture for each path, so that a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(ProjectFile::open(c.path, sharedContext())) << c.path;
        EXPECT_TRUE(log.contains(c.line)) << c.path;
    }
}

// Makes the save fail in two places: before anything is written, because the target's folder does
// not exist, and in the middle of writing, because the file may not grow any further.
TEST(ProjectFileStream, AFailedSaveKeepsThePreviousFile) {
    ScratchFolder folder;
    ProjectPointer project = richProject(folder.path());
    const std::string path = project->filePath;
    writeText(path, "previous");
    LogCapture log;
    EXPECT_FALSE(ProjectFile::save(*project, (folder / "missing" / "x.vlproj").string()));
    EXPECT_TRUE(log.contains("ProjectFile::save() -> cannot create a file beside"));
    // The file-size limit stands in for a disk that fills while the records stream out.
    bool saved = true;
    {
        // The project's text must be longer than 2048 bytes for the write to fail. The limit ends
        // with this block, before the checks run, and the result is therefore kept in a variable
        // outside it.
        FileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        saved = ProjectFile::save(*project, path);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(log.contains("ProjectFile::save() -> write failed, previous file kept"));
    EXPECT_EQ(fileText(path), "previous");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
        // With position 0, rfind can match only at the start of the name, so this is a test for
        // the prefix.
        EXPECT_NE(entry.path().filename().string().rfind(".p.vlproj.", 0), 0u) << "no file is left beside";
    }
}

// The open reads the file a block of a megabyte at a time: records and keys that fall across blocks, a record
// longer than two blocks, and the faults the record parse finds (which the cut cannot see) read as the text does.
TEST(ProjectFileStream, OpenReadsAcrossBlocksWhatTheTextReads) {
    ScratchFolder folder;
    const std::string minimal = R"({"assets": [], "meta": {"uid": 3}, "pad": "PAD", "stages": [{"id": 1, "itemType": 0,
        "layers": [{"id": 2, "itemType": 1, "layerType": 3, "color": [1, 0, 0], "stage": 1, "items": ITEMS}]}]})";
    // PAD stands before the items in the template, so the search for it finds the placeholder and
    // not something inside a record.
    auto text = [&minimal](const std::string& items, size_t pad = 0) {
        std::string out = minimal;
        out.replace(out.find("ITEMS"), 5, items);
        return out.replace(out.find("PAD"), 3, std::string(pad, 'p'));
    };
    // Ids start at 3, after the stage's 1 and the layer's 2. The name goes in unescaped, so
    // callers can pass JSON escapes or broken bytes.
    auto room = [](int i, const std::string& name) {
        return "{\"id\": " + std::to_string(i + 3) + ", \"itemType\": 5, \"name\": \"" + name +
               "\", \"vertices\": [[0,0,0],[1,0,0],[1,0,1]]}";
    };
    // Each record takes about 100 bytes, so 12000 of them make some 1.2 million and run past the
    // first block. The names hold escaped quotes and unbalanced brackets: number 9 is named Room
    // "9" []]], since 9 % 7 adds two. Brackets counted without regard to strings and escapes would
    // end the list too early.
    std::string rooms = "[";
    for (int i = 0; i < 12000; ++i) {
        rooms +=
            (i ? ",\n " : "") + room(i, "Room \\\"" + std::to_string(i) + "\\\" [" + std::string(i % 7, ']') + "]");
    }
    rooms += "]";
    // The "items" key across the first block's end.
    const std::string shortText = text("[" + room(0, "R") + "]");
    const size_t keyAt = shortText.find("\"items\"");
    // The pad moves the key to three bytes before the block's end, so the first block ends in "it
    // and the next one starts with ems".
    const size_t pad = BlockText::BlockSize - keyAt - 3;
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    struct Case {
        const char* what;
        std::string text;
        bool opens;
    };
    // The record of three blocks has a name of 3 << 20 letters and a short record after it, which
    // must still be found. The bad number goes into the last room: rfind finds its 13 characters,
    // and JSON allows no leading zero as in 05. The bytes c0 af are an overlong form that UTF-8
    // forbids, d800 needs a second surrogate behind it, and a tab inside a string has to be
    // escaped.
    const Case cases[] = {
        {"records across blocks", text(rooms), true},
        {"a record of three blocks", text("[" + room(0, std::string(3 << 20, 'n')) + ", " + room(1, "after") + "]"),
         true},
        {"the items key across the first block's end", text("[" + room(0, "R") + "]", pad), true},
        {"a list cut at the end of a block", text(rooms).substr(0, BlockText::BlockSize), false},
        {"a number no parse takes, past the first block",
         text(rooms).replace(text(rooms).rfind("\"itemType\": 5"), 13, "\"itemType\": 05"), false},
        {"a string that is not UTF-8", text("[" + room(0, "\xC0\xAF") + "]"), false},
        {"a lone surrogate", text("[" + room(0, "\\ud800") + "]"), false},
        {"a control character in a string", text("[" + room(0, "a\tb") + "]"), false},
        {"a literal no parse takes", text("[" + room(0, "R") + ", tru]"), false},
    };
    // Debug lines have to be let through, or the check for an absent line below could pass merely
    // because the line was filtered out.
    const ScopedLogLevel debug(Tulm::Logger::DEBUG);
    for (const Case& c : cases) {
        const std::filesystem::path path = folder / "case.vlproj";
        writeText(path, c.text);
        ProjectPointer fromText = ProjectFile::read(std::string_view(c.text), sharedContext(), path.string());
        uint32_t checksum = 0;
        // Starts after the text has been read, so the lines of that read are not in it.
        LogCapture log;
        ProjectPointer opened = ProjectFile::open(path.string(), sharedContext(), &checksum);
        EXPECT_EQ(fromText != nullptr, c.opens) << c.what;
        ASSERT_EQ(opened != nullptr, fromText != nullptr) << c.what;
        if (opened) {
            // Equal projects alone would not show which way the file was read, so the log is
            // checked as well.
            EXPECT_FALSE(log.contains("the whole text is parsed")) << c.what << ": the cut took it through";
            EXPECT_EQ(uuidsInOrder(ProjectFile::toText(*opened)), uuidsInOrder(ProjectFile::toText(*fromText)))
                << c.what;
            EXPECT_EQ(checksum, Tulm::crc32(0, c.text.data(), c.text.size())) << c.what;
        }
    }

    // The first fault in the text says why, as the whole-text parse finds it.
    const struct {
        const char* what;
        std::string text;
        // The beginning of the reason only; the loop puts the "ProjectFile::open() -> " in front.
        const char* line;
    } faults[] = {
        {"a bad record before a deep one", text("[{\"a\": 01}, {\"d\": " + deep + "}]"), "not a JSON document"},
        {"a deep record before a bad one", text("[{\"d\": " + deep + "}, {\"a\": 01}]"), "nested deeper than 512"},
        {"a deep record past the first block", text(rooms.substr(0, rooms.size() - 1) + ", " + deep + "]"),
         "nested deeper than 512"},
    };
    // The first two cases hold the same two bad records in opposite order and expect opposite
    // reasons, so the position in the text decides, not the kind of error. The third drops the
    // list's closing bracket to append the deep value as one more element.
    for (const auto& f : faults) {
        writeText(folder / "fault.vlproj", f.text);
        LogCapture log;
        EXPECT_FALSE(ProjectFile::open((folder / "fault.vlproj").string(), sharedContext())) << f.what;
        EXPECT_TRUE(log.contains(std::string("ProjectFile::open() -> ") + f.line)) << f.what;
    }
    LocaleConfig::current() = LocaleConfig{};
}

// The checksum made over many calls is the save's, whatever the slices, and with id counters given it is the
// checksum of the saved text holding those counters. A layer gone between two calls ends the run lost.
TEST(ProjectFileStream, ChecksumOverManyCallsIsTheSavesChecksum) {
    ScratchFolder folder;
    ProjectPointer project = richProject(folder.path());
    Builder build{*project};
    // The 200 items give the checksum enough work to be spread over many calls, and this is the
    // layer taken out at the end.
    Layer* pois = build.layer(project->stages[0], 3, "Many");
    for (int i = 0; i < 200; ++i) {
        build.item<POIItem>(pois, "POI " + std::to_string(i));
    }
    uint32_t saved = 0;
    ASSERT_TRUE(ProjectFile::save(*project, project->filePath, &saved));
    std::string text = fileText(project->filePath);

    ProjectIdCounters held;
    uint32_t crc = 0;
    // A null pointer means the project's own counters are written; the last argument receives the
    // ones that were used.
    ASSERT_TRUE(ProjectFile::checksum(*project, crc, nullptr, &held));
    EXPECT_EQ(crc, saved);
    EXPECT_EQ(held.project, project->uidCounter());
    ProjectIdCounters counters;
    ASSERT_TRUE(ProjectFile::idCounters(*project, counters));
    EXPECT_EQ(counters.project, held.project);

    // The saved text with "meta"."uid" written as the counters say.
    ProjectIdCounters ahead = held;
    ahead.project += 7;
    // The comma belongs to the search: for a counter of 12, it keeps "uid": 123 from matching.
    const std::string uid = "\"uid\": " + std::to_string(held.project) + ",";
    const size_t at = text.rfind(uid);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, uid.size(), "\"uid\": " + std::to_string(ahead.project) + ",");
    // The expected value comes from the edited text itself. Replacing by length also covers a
    // counter that gains a digit, as when 98 becomes 105.
    const uint32_t aheadText = Tulm::crc32(0, text.data(), text.size());
    ASSERT_TRUE(ProjectFile::checksum(*project, crc, &ahead));
    EXPECT_EQ(crc, aheadText);

    struct Case {
        const char* what;
        const ProjectIdCounters* written;
        uint32_t expected;
    };
    const Case cases[] = {{"the project's counters", nullptr, saved}, {"counters given", &ahead, aheadText}};
    for (const Case& c : cases) {
        ProjectFileChecksum run;
        ASSERT_TRUE(run.start(*project, c.written)) << c.what;
        // Starts at 1 for the call that finishes, which the loop does not count: three unfinished
        // calls and a last one make 4.
        int calls = 1;
        // Even with no time given, each call has to move the run forward, or this loop would not
        // end.
        while (!run.resume(*project, ProjectFileChecksum::Duration::zero())) {
            ++calls;
        }
        EXPECT_GT(calls, 3) << c.what << ": a few items a call";
        EXPECT_FALSE(run.lost()) << c.what;
        EXPECT_EQ(run.crc(), c.expected) << c.what;
    }

    ProjectFileChecksum run;
    ASSERT_TRUE(run.start(*project, nullptr));
    // The run must be unfinished here, otherwise the layer would be taken out too late to matter.
    ASSERT_FALSE(run.resume(*project, ProjectFileChecksum::Duration::zero()));
    std::vector<Layer*>& layers = project->stages[0]->layers;
    // Only the pointer leaves the list; the layer itself lives on and is put back at the end, so
    // that the project holds it again when it is torn down.
    layers.erase(std::find(layers.begin(), layers.end(), pois));
    // A lost run must also report that it is done; lost() then tells it apart from one with a
    // usable checksum.
    while (!run.resume(*project, ProjectFileChecksum::Duration::zero())) {
    }
    EXPECT_TRUE(run.lost()) << "a layer taken out meanwhile";
    layers.push_back(pois);
}
