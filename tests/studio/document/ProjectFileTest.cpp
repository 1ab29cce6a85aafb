/*
 * Drives ProjectFile through reading, writing text and saving to disk, and checks both the objects
 * it builds and the JSON it emits. The tests start either from a populated project made in a
 * scratch folder or from a tiny JSON document that a test edits or spoils before reading it. Round
 * trips compare canonical forms of whole documents, while exact spelling and key order are checked
 * on the ordered form. Failures are judged by the null result together with the captured log text.
 * LocaleConfig::current() is shared by the whole process, so tests that may disturb it put the
 * defaults back at their end.
 */
#include "FileSizeLimit.h"
#include "ProjectFileTestSupport.h"
#include "ScratchFolder.h"
#include "studio/document/Provider.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

using namespace ProjectFileTest;

namespace {

// Opens in binary so that comparisons see the exact bytes on disk. A file that cannot be opened
// gives an empty string rather than an error, because the stream iterator is then at its end from
// the start.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies the embedded bytes using their stated size, so the data needs no terminating zero and may
// hold zeros itself.
std::string indoorTemplate() {
    const auto bytes = Tulm::EmbeddedResources::find("templates/IndoorTemplate.vlproj");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The smallest document that reads, with one stage of one layer.
json minimalDocument() {
    return json::parse(R"({
        "assets": [],
        "stages": [{"id": 1, "itemType": 0, "layers": [
            {"id": 2, "itemType": 1, "layerType": 3, "color": [1, 0, 0], "stage": 1, "items": [
                {"id": 3, "itemType": 6, "text.full": {}, "text.display": {}}
            ]}
        ]}],
        "meta": {"uid": 3}
    })");
}

// Builds a locale text holding the ten language keys, with blank values. The key set is what
// matters here: the bad-document cases show that a text lacking just "de_DE" makes the whole read
// fail.
json localeObject() {
    json text = json::object();
    for (const char* key : {"en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP", "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES"}) {
        text[key] = "";
    }
    return text;
}

// Replaces the two bare locale objects of the minimal document with complete ones, which the
// reader demands. Tests that edit or spoil a document start from this one, so that their own
// change is the sole reason for a different outcome.
json readableMinimal() {
    json document = minimalDocument();
    json& poi = document["stages"][0]["layers"][0]["items"][0];
    poi["text.full"] = localeObject();
    poi["text.display"] = localeObject();
    return document;
}

} // namespace

TEST(ProjectFile, EveryKindSavesReopensAndSavesTheSame) {
    ScratchFolder folder;
    ProjectPointer original = everyKindProject(folder.path());
    // The text form is the baseline: it is parsed back into a second project, and that project's
    // own text is then compared with it.
    const std::string first = ProjectFile::toText(*original);
    ASSERT_FALSE(first.empty());

    // The original path is passed along because asset paths are stored relative to the project
    // file. "models/a.glb" in the text becomes the full path under the scratch folder again only
    // if the reader knows where the project lives.
    ProjectPointer reopened = ProjectFile::read(std::string_view(first), sharedContext(), original->filePath);
    ASSERT_TRUE(reopened);
    const std::string second = ProjectFile::toText(*reopened);
    EXPECT_EQ(canonicalText(first), canonicalText(second))
        << json::diff(canonicalText(first), canonicalText(second)).dump();

    // What the comparison of whole documents rests on, looked at directly.
    const json doc = json::parse(first);
    EXPECT_EQ(doc["meta"]["uid"], original->uidCounter());
    EXPECT_EQ(doc["assets"][0]["filepath"], "models/a.glb");
    EXPECT_EQ(reopened->assets[0]->filePath(), (folder.path() / "models" / "a.glb").string());
    EXPECT_EQ(reopened->assets[0]->checksum(), original->assets[0]->checksum());
    EXPECT_EQ(reopened->uuid, original->uuid);
    ASSERT_EQ(reopened->stages.size(), 2u);
    EXPECT_EQ(reopened->stages[1]->group()->name, "Wing");
    // Checks nesting by pointer: the group "Wing" must hang under the very root object the project
    // holds, not under a copy with the same name.
    EXPECT_EQ(reopened->stages[1]->group()->group(), reopened->root);
    const Layer* route = reopened->stages[0]->layers[5];
    ASSERT_EQ(route->items.size(), 3u);
    // ASSERT rather than EXPECT guards the casts and sizes in this stretch, since the lines after
    // them dereference the results and would crash the test program instead of failing one test.
    const auto* lift = route->items[0]->asGraphNodeItem();
    ASSERT_TRUE(lift);
    ASSERT_EQ(lift->joints.size(), 1u) << "the stairway of another transit type is not written";
    EXPECT_EQ(lift->joints.begin()->first->name, "Lift 2");
    EXPECT_FLOAT_EQ(lift->joints.begin()->second, 2.5f);
    EXPECT_EQ(lift->linkedGeometry()->name, "Lobby");
    // The note sits in the first layer and its target is read after it, so the reference cannot be
    // settled when the note itself is read. This guards the order of work: objects first, then the
    // links between them.
    const auto* note = reopened->stages[0]->layers[0]->items[0]->asAnnotationItem();
    ASSERT_TRUE(note && note->object.target());
    EXPECT_EQ(note->object.target()->asIdentifiable()->name, "Kiosk")
        << "an annotation whose object comes later in the file keeps it";
    EXPECT_EQ(LocaleConfig::current().primary, 0);
    // Restores the defaults of the process-wide locale settings so that nothing left by this test
    // reaches the ones that run later.
    LocaleConfig::current() = LocaleConfig{};
}

TEST(ProjectFile, EncodesFloatsSignsAndShapesAsWritten) {
    ScratchFolder folder;
    ProjectPointer project = everyKindProject(folder.path());
    const auto doc = nlohmann::ordered_json::parse(ProjectFile::toText(*project));
    const auto& ground = doc["stages"][0];
    const auto& image = ground["layers"][1]["items"][1];
    // The opacity is a float 0.1 widened to double, and the shortest text that gives that double
    // back is 0.10000000149011612. Rounding it to "0.1" in the writer would change the saved text,
    // which is why the dump is compared and not the number.
    EXPECT_EQ(image["opacity"].dump(), "0.10000000149011612");
    EXPECT_EQ(ground["height"].dump(), "4.5");
    const auto& poi = ground["layers"][4]["items"][0];
    // Compared as text because -0.0 equals 0.0 as a number, so a numeric check would not notice a
    // lost sign. The dump also shows that whole values keep their ".0" and stay floating-point.
    EXPECT_EQ(poi["center"].dump(), "[4.0,-0.0,-6.0]");
    EXPECT_EQ(poi["dpcode"], 0);
    EXPECT_EQ(poi["text.full"]["es_ES"], "Información");
    const auto& rooms = ground["layers"][3]["items"];
    EXPECT_EQ(rooms[0]["featureType"], 3);
    // Segments are ranges into one shared vertex list. The outer ring takes vertices 0 to 3 and
    // has parent -1; the second ring starts at offset 4, takes three more, and names the outer
    // ring by its index 0 in the segment list.
    EXPECT_EQ(rooms[0]["segments"].dump(),
              R"([{"offset":0,"count":4,"type":3,"parent":-1},{"offset":4,"count":3,"type":3,"parent":0}])");
    EXPECT_FALSE(rooms[1].contains("featureType")) << "a single ring is written as its vertices only";
    EXPECT_FALSE(rooms[1].contains("segments"));
    EXPECT_EQ(rooms[1]["vertices"][2].dump(), "[10.0,0.0,-8.0]");
    const auto& model = ground["layers"][1]["items"][0];
    EXPECT_EQ(model["transform"][12], 10.25);
    EXPECT_EQ(model["transform"][13], 0.5);
    // The expected key order for a model item. A plain json object sorts its keys, so comparing
    // through one would hide a change in the order the writer uses.
    const std::vector<std::string> order = {
        "type",           "id",       "uuid",       "name",           "appendices",
        "itemType",       "asset",    "autoRotate", "isShadowCaster", "isShadowReceiver",
        "isInteractable", "transform"};
    std::vector<std::string> keys;
    // Key order needs the ordered form: the writer's own output.
    nlohmann::ordered_json ordered;
    ASSERT_TRUE(ProjectFile::write(*project, ordered));
    for (const auto& [key, value] : ordered["stages"][0]["layers"][1]["items"][0].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, order);
    // A uuid is 16 bytes, and base64 turns each started group of 3 bytes into 4 characters: 6
    // groups give 24 characters, padding included.
    EXPECT_EQ(ordered["uuid"].get<std::string>().size(), 24u);
    EXPECT_EQ(doc["crs"].dump(), R"({"code":"EPSG:4326","type":0,"offset":[127.5,37.25,10.0]})");
    // A CRS named by a catalog code needs no definition text. The custom CRS test covers the
    // opposite case, where this top-level key must be present.
    EXPECT_FALSE(doc.contains("definition"));
    // Stages point to their group by uuid and not by numeric id, which is what lets ids be
    // renumbered without touching references.
    EXPECT_EQ(doc["stages"][1]["stageGroup"], uuidToBase64(project->stageGroups[1]->uuid));
    EXPECT_EQ(doc["stageGroups"][0]["stageGroup"], "") << "the root group has no parent";
    EXPECT_EQ(doc["stageGroups"][1]["immutable"], true);
    EXPECT_FALSE(doc["stageGroups"][0].contains("immutable"));
}

TEST(ProjectFile, CarriedIndoorTemplateOpensWithItsLayers) {
    const std::string text = indoorTemplate();
    ASSERT_FALSE(text.empty()) << "the template is embedded";
    ProjectPointer project = ProjectFile::read(std::string_view(text), sharedContext());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, "Indoor Template");
    EXPECT_EQ(project->version, 2);
    ASSERT_TRUE(project->root);
    EXPECT_EQ(project->root->name, "StageGroup (Default)");
    ASSERT_EQ(project->stages.size(), 1u);
    const Stage* stage = project->stages[0];
    EXPECT_EQ(stage->name, "Stage");
    EXPECT_EQ(stage->group(), project->root);
    // The group's member list holds non-const pointers, so the const is cast away merely to build
    // a list of the same type. The stage is compared by address and not changed.
    EXPECT_EQ(project->root->members, std::vector<StageGroupable*>{const_cast<Stage*>(stage)});
    // Names in stored order. The indices used further down rely on it: 3 is "Sector", 6 is "Misc"
    // and 10 is "Map Object".
    const std::vector<std::string> names = {"Reference",  "Ground",      "Block",   "Sector", "Object",
                                            "Facility",   "Misc",        "POI",     "Route",  "3D Object",
                                            "Map Object", "Street View", "Labeling"};
    ASSERT_EQ(stage->layers.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(stage->layers[i]->name, names[i]);
        EXPECT_EQ(stage->layers[i]->stage, stage);
        // A hint of -1 is what a layer holds when its record has none, so this shows that the
        // template's layers came through with a hint set.
        EXPECT_NE(stage->layers[i]->hint, -1) << names[i];
    }
    EXPECT_EQ(stage->layers[10]->usage, 2) << "the stage's map-object layer";
    EXPECT_EQ(stage->layers[10]->layerType, LayerType::Object);
    EXPECT_TRUE(stage->layers[0]->state & Statable::Immutable);
    EXPECT_FALSE(stage->layers[3]->state & Statable::Immutable);
    EXPECT_EQ(stage->layers[6]->hint, LayerHint::Misc);
    EXPECT_EQ(stage->layers[6]->id, 14);
    EXPECT_GE(project->uidCounter(), 15) << "the default root group took the next id";
    // Old-style ids turned into uuids that the next write names.
    const json saved = json::parse(ProjectFile::toText(*project));
    // Compares the reference with the uuid in the same saved text, so it holds whatever uuid the
    // reader derived from the old id.
    EXPECT_EQ(saved["stages"][0]["layers"][0]["stage"], saved["stages"][0]["uuid"]);
    EXPECT_EQ(saved["root"], saved["stageGroups"][0]["uuid"]);
}

TEST(ProjectFile, BadDocumentsFailAndLeaveTheCurrentProjectAlone) {
    ScratchFolder folder;
    ProjectPointer current = everyKindProject(folder.path());
    const std::string before = ProjectFile::toText(*current);
    struct Case {
        const char* what;
        void (*spoil)(json&);
    };
    // Each entry makes one change to a readable document: a missing required key, a value of the
    // wrong JSON type, a number out of range, or polygon segments that do not fit together. The
    // lambdas capture nothing, which is what allows them to be stored as plain function pointers.
    const Case cases[] = {
        {"no meta uid", [](json& d) { d["meta"].erase("uid"); }},
        {"no meta", [](json& d) { d.erase("meta"); }},
        {"a stage without layers", [](json& d) { d["stages"][0].erase("layers"); }},
        {"a layer without color", [](json& d) { d["stages"][0]["layers"][0].erase("color"); }},
        {"a colour of two numbers",
         [](json& d) {
             // The braces make a JSON array of two numbers, one short of the three a colour needs.
             d["stages"][0]["layers"][0]["color"] = {1, 0};
         }},
        {"a name that is a number", [](json& d) { d["stages"][0]["name"] = 5; }},
        {"a layer type that is text", [](json& d) { d["stages"][0]["layers"][0]["layerType"] = "3"; }},
        {"an id counter too large", [](json& d) { d["meta"]["uid"] = 1e12; }},
        {"an item without itemType", [](json& d) { d["stages"][0]["layers"][0]["items"][0].erase("itemType"); }},
        {"a locale text missing", [](json& d) { d["stages"][0]["layers"][0]["items"][0]["text.full"].erase("de_DE"); }},
        {"immutable as a number", [](json& d) { d["stages"][0]["immutable"] = 1; }},
        {"an appendix that is not an object", [](json& d) { d["stages"][0]["appendices"] = {1}; }},
        {"assets that are not an array", [](json& d) { d["assets"] = json::object(); }},
        {"a segment past the vertices",
         [](json& d) {
             // Offset 1 plus count 3 ends at 4, while the item has just 3 vertices. Count alone
             // would fit, so this catches a reader that checks it without adding the offset.
             d["stages"][0]["layers"][0]["items"].push_back(json::parse(
                 R"({"id": 9, "itemType": 5, "vertices": [[0,0,0],[1,0,0],[1,0,1]], "featureType": 3,
                     "segments": [{"offset": 1, "count": 3, "type": 3, "parent": -1}]})"));
         }},
        {"a hole whose parent does not exist",
         [](json& d) {
             // The range 0 to 3 fits the vertices here, leaving the parent as the one error: index
             // 4 in a list whose sole segment has index 0.
             d["stages"][0]["layers"][0]["items"].push_back(json::parse(
                 R"({"id": 9, "itemType": 5, "vertices": [[0,0,0],[1,0,0],[1,0,1]], "featureType": 3,
                     "segments": [{"offset": 0, "count": 3, "type": 3, "parent": 4}]})"));
         }},
    };
    // The control for the loop below. If the untouched document failed to read, the cases would
    // seem to pass without their changes having been tested.
    ASSERT_TRUE(ProjectFile::read(readableMinimal(), sharedContext())) << "the unspoilt document reads";
    for (const Case& c : cases) {
        json document = readableMinimal();
        c.spoil(document);
        // A fresh capture per case, so that a message logged for an earlier document cannot
        // satisfy the checks for this one.
        LogCapture log;
        EXPECT_FALSE(ProjectFile::read(document, sharedContext(), "/p/x.vlproj")) << c.what;
        EXPECT_TRUE(log.contains("Loader::Deserialize() -> invalid format")) << c.what;
        EXPECT_TRUE(log.contains("ProjectFile::read() -> invalid format : /p/x.vlproj")) << c.what;
    }
    // A failed read must not alter a project that is already open. Comparing its full text before
    // and after covers whatever the writer emits.
    EXPECT_EQ(ProjectFile::toText(*current), before);
    LogCapture log;
    // Broken syntax stops earlier than the cases above, while the text is being parsed, and so has
    // a log message of its own. The string_view overload is needed to reach that step.
    EXPECT_FALSE(ProjectFile::read(std::string_view("{\"assets\": [, ]}"), sharedContext()));
    EXPECT_TRUE(log.contains("ProjectFile::parse() -> not a JSON document"));
}

// A file nested tens of thousands deep is refused before the reader copies or converts any of it; within the
// bound the text parses and reads as usual.
TEST(ProjectFile, DocumentsNestedTooDeepAreRefused) {
    struct Case {
        const char* what;
        void (*place)(json&);
        size_t depth;
        bool reads;
    };
    // The document's own object counts as one level. With 511 nested arrays the total is 512,
    // which still reads; with 512 it is 513 and is refused. The 70000 cases put the nesting under
    // an unknown key and under a key the reader converts, since both must be stopped.
    const Case cases[] = {
        {"an unknown key", [](json& d) { d["deep"] = "@"; }, 70000, false},
        {"a locale text", [](json& d) { d["stages"][0]["layers"][0]["items"][0]["text.full"] = "@"; }, 70000, false},
        {"an unknown key at the bound", [](json& d) { d["deep"] = "@"; }, 511, true},
        {"an unknown key past the bound", [](json& d) { d["deep"] = "@"; }, 512, false},
    };
    for (const Case& c : cases) {
        json document = readableMinimal();
        c.place(document);
        std::string text = document.dump();
        // The brackets are put straight into the text in place of the quoted marker. Building the
        // nested value as a json object first would make the test itself create and dump the deep
        // structure that the reader is meant to refuse.
        const std::string nested = std::string(c.depth, '[') + std::string(c.depth, ']');
        text.replace(text.find("\"@\""), 3, nested);
        ProjectFileTest::LogCapture log;
        EXPECT_EQ(ProjectFile::read(std::string_view(text), sharedContext()) != nullptr, c.reads) << c.what;
        // Ties the message to the outcome in both directions: present when the document is refused
        // for depth, absent when it reads.
        EXPECT_EQ(log.contains("ProjectFile::parse() -> nested deeper than 512 levels"), !c.reads) << c.what;
    }
}

TEST(ProjectFile, OptionalKeysMayBeAbsentOrOfOldForms) {
    json document = readableMinimal();
    document["stages"][0]["layers"][0]["items"][0]["geometry"] = "";
    document["stages"][0]["layers"][0].erase("hint");
    // The offset mixes a boolean, an integer and a fraction on purpose; true is taken as 1, giving
    // (1, 2, 3.5). The "type" key is left out as well, and the CRS is still found by its code.
    document["crs"] = {{"code", "EPSG:3857"}, {"offset", {true, 2, 3.5}}};
    // The primary 42 lies beyond the ten locales, so it is dropped and 1 remains. The flags have
    // twelve entries, and the two at indices 10 and 11 must be ignored rather than written past
    // the ten.
    document["meta"]["locale"] = {{"primary", 42}, {"flags", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}}};
    ProjectPointer project = ProjectFile::read(document, sharedContext());
    ASSERT_TRUE(project);
    const Layer* layer = project->stages[0]->layers[0];
    EXPECT_EQ(layer->hint, -1) << "no hint: the loader's upgrade gives one";
    EXPECT_EQ(layer->items.size(), 1u);
    EXPECT_EQ(project->crs, Tulm::Coord::CRSCatalog::find("EPSG:3857"));
    EXPECT_EQ(project->targetCrs, project->crs);
    EXPECT_EQ(project->crsOffset, double3(1.0, 2.0, 3.5));
    EXPECT_EQ(project->localeConfig.primary, 1) << "a primary that names no locale keeps the one there is";
    EXPECT_EQ(project->localeConfig.flags[0], 1);
    EXPECT_EQ(project->localeConfig.flags[1], 0) << "flags are read in order, beyond the ten ignored";
    LocaleConfig::current() = LocaleConfig{};
}

TEST(ProjectFile, CustomCRSKeepsItsTypeAndDefinition) {
    const std::string definition = "+proj=tmerc +lat_0=38 +lon_0=127 +k=1 +x_0=200000 +y_0=500000 +ellps=GRS80";
    json document = readableMinimal();
    // Here the code field carries the definition itself, together with type 3, instead of a
    // catalog code.
    document["crs"] = {{"code", definition}, {"type", 3}, {"offset", {0, 0, 0}}};
    ProjectPointer project = ProjectFile::read(document, sharedContext());
    ASSERT_TRUE(project && project->crs);
    EXPECT_EQ(project->crs->key, "User (proj-string)");
    EXPECT_EQ(project->crs->definition, definition);
    const json saved = json::parse(ProjectFile::toText(*project));
    // The definition is written twice, inside "crs" and at the top level, and both copies must
    // match the text that was read.
    EXPECT_EQ(saved["crs"]["type"], 3);
    EXPECT_EQ(saved["crs"]["definition"], definition);
    EXPECT_EQ(saved["definition"], definition);
    // Reads the saved form, which differs from the first input by having the definition keys, so
    // both ways of stating a custom CRS are covered.
    ProjectPointer again = ProjectFile::read(saved, sharedContext());
    ASSERT_TRUE(again && again->crs);
    EXPECT_EQ(again->crs->definition, definition) << "the next open finds the same CRS";
    EXPECT_EQ(again->crsType, 3);

    json none = readableMinimal();
    ProjectPointer plain = ProjectFile::read(none, sharedContext());
    // A document without "crs" still gets the key when written. The ordered form keeps the
    // writer's key order, which the comparison of the dumped text depends on.
    const auto written = nlohmann::ordered_json::parse(ProjectFile::toText(*plain));
    EXPECT_EQ(written["crs"].dump(), R"({"code":"","type":0,"offset":[0.0,0.0,0.0]})");
}

TEST(ProjectFile, ReferencesToTheWrongClassAreRefused) {
    json document = readableMinimal();
    // The asset's uuid is then used as the stage's group, as the project root and as the start of
    // an edge. The object exists in each case but is of the wrong class, so finding it by uuid is
    // not enough to accept the reference.
    document["assets"] = json::parse(R"([{"id": 20, "uuid": "ERERERERERERERERERERDw==", "filepath": "a.glb"}])");
    document["stages"][0]["stageGroup"] = "ERERERERERERERERERERDw==";
    document["root"] = "ERERERERERERERERERERDw==";
    document["stages"][0]["layers"][0]["items"].push_back(
        {{"id", 21}, {"itemType", 8}, {"link.from", "ERERERERERERERERERERDw=="}, {"link.weights", {1, 1}}});
    ProjectPointer project = ProjectFile::read(document, sharedContext());
    ASSERT_TRUE(project);
    ASSERT_EQ(project->assets.size(), 1u);
    EXPECT_TRUE(project->assets[0]->isAsset());
    ASSERT_TRUE(project->root);
    EXPECT_TRUE(project->root->isStageGroup()) << "a root naming an asset gets the default root group";
    EXPECT_EQ(project->root->name, "StageGroup (Default)");
    EXPECT_EQ(project->stages[0]->group(), project->root);
    // The size is checked before item 1 is touched because the reader may leave the edge out
    // altogether. The test accepts either result, no edge or an edge without a start, but not an
    // edge that points at the asset.
    const auto* edge = project->stages[0]->layers[0]->items.size() > 1
                           ? project->stages[0]->layers[0]->items[1]->asGraphEdgeItem()
                           : nullptr;
    EXPECT_TRUE(!edge || edge->from == nullptr);
    // The uuid must still lead to the asset: the refused references may not have replaced it with
    // a group created under the same uuid.
    EXPECT_EQ(project->findByUuid(uuidFromBase64("ERERERERERERERERERERDw==")), project->assets[0]);
}

TEST(ProjectFile, MendsGroupsAndIdsTheFileLeavesOpen) {
    json document = readableMinimal();
    // A stage names a group that has no record; an item carries an id above the file's counter.
    document["stages"][0]["stageGroup"] = "IiIiIiIiIiIiIiIiIiIiIg==";
    // The file's counter says 3, so ids handed out from it would later run into this 99. The
    // reader has to go by the highest id present.
    document["stages"][0]["layers"][0]["items"][0]["id"] = 99;
    ProjectPointer project = ProjectFile::read(document, sharedContext());
    ASSERT_TRUE(project);
    StageGroup* orphan = project->stages[0]->group();
    ASSERT_TRUE(orphan);
    EXPECT_NE(orphan, project->root);
    EXPECT_EQ(orphan->group(), project->root) << "the group without a record hangs under the root";
    // The count must be exactly one: zero would lose the group from the tree, and two would list
    // it twice.
    EXPECT_EQ(std::count(project->root->members.begin(), project->root->members.end(), orphan), 1);
    // The root and the group made without ids are numbered after every id the file holds.
    EXPECT_EQ(project->uidCounter(), 101);
    EXPECT_GT(project->root->id, 99);
    EXPECT_GT(orphan->id, 99);
    EXPECT_NE(project->root->id, orphan->id);
    // The highest id 99 plus the root and the orphan group gives 101, so the next object created
    // takes 102 and collides with none of them.
    EXPECT_EQ(project->create<Layer>("next")->id, 102);
    const json saved = json::parse(ProjectFile::toText(*project));
    EXPECT_EQ(saved["stageGroups"].size(), 2u) << "the next save keeps the stage in the tree";
}

namespace {

// Every (uuid, id) pair of the object records below `value`, in document order.
void collectIds(const json& value, std::vector<std::pair<std::string, int64_t>>& out) {
    if (value.is_object()) {
        // A record counts only if it has both keys and an integer id. It is added before its
        // members are visited, so parents come before their children, and two documents of the
        // same structure give lists that can be compared index by index.
        if (value.contains("uuid") && value.contains("id") && value["id"].is_number_integer()) {
            out.emplace_back(value["uuid"].dump(), value["id"].get<int64_t>());
        }
        for (const auto& [key, member] : value.items()) {
            collectIds(member, out);
        }
    } else if (value.is_array()) {
        for (const json& element : value) {
            collectIds(element, out);
        }
    }
}

// The same for the objects the project holds (not the project's own record).
std::vector<std::pair<std::string, int64_t>> objectIds(const json& document) {
    std::vector<std::pair<std::string, int64_t>> out;
    // Starts from the members of the document rather than from the document itself, which is how
    // the project's own uuid and id stay out of the list.
    for (const auto& [key, member] : document.items()) {
        collectIds(member, out);
    }
    return out;
}

// The document with every record's id and the counter taken out.
json withoutIds(json value) {
    // Works on its own copy, since the value is passed by value, and leaves the caller's document
    // as it was. Erasing "id" from an object without one does nothing, so no check is needed
    // first.
    if (value.is_object()) {
        value.erase("id");
        if (value.contains("meta")) {
            value["meta"].erase("uid");
        }
        for (auto& [key, member] : value.items()) {
            member = withoutIds(member);
        }
    } else if (value.is_array()) {
        for (json& element : value) {
            element = withoutIds(element);
        }
    }
    return value;
}

// Gives records falling ids in visiting order, 7 apart: from 5000 they run 5000, 4993, 4986. The
// counter is passed by reference so that nested calls carry on from it; a copy would hand the same
// ids to different branches. From 5000 there is room for 715 records before the ids stop being
// positive.
void spreadIds(json& value, int64_t& next) {
    if (value.is_object()) {
        if (value.contains("uuid") && value.contains("id")) {
            value["id"] = next;
            next -= 7;
        }
        for (auto& [key, member] : value.items()) {
            spreadIds(member, next);
        }
    } else if (value.is_array()) {
        for (json& element : value) {
            spreadIds(element, next);
        }
    }
}

} // namespace

TEST(ProjectFile, RenumberedIdsSaveAndReopenWithEveryReference) {
    ScratchFolder folder;
    ProjectPointer original = everyKindProject(folder.path());
    // Ids spread out and falling through the document, as edits and imports leave them.
    json scattered = json::parse(ProjectFile::toText(*original));
    int64_t next = 5000;
    spreadIds(scattered, next);
    ProjectPointer project = ProjectFile::read(scattered, sharedContext(), original->filePath);
    ASSERT_TRUE(project);
    // The baseline is taken from the project after reading, not from the scattered JSON, so that
    // anything the reader settles is already in it.
    const std::string before = ProjectFile::toText(*project);
    const std::vector<std::pair<std::string, int64_t>> old = objectIds(json::parse(before));
    // Makes sure there is enough to compare; with an empty list the loop below would check
    // nothing.
    ASSERT_GT(old.size(), 20u);

    project->RenumberIds();
    const std::string after = ProjectFile::toText(*project);
    const json saved = json::parse(after);
    const std::vector<std::pair<std::string, int64_t>> renumbered = objectIds(saved);
    ASSERT_EQ(renumbered.size(), old.size());
    std::set<int64_t> ids;
    for (size_t i = 0; i < old.size(); ++i) {
        // The same uuid at the same position proves that both lists speak of the same object,
        // without which comparing their ids would mean nothing.
        ASSERT_EQ(renumbered[i].first, old[i].first);
        ids.insert(renumbered[i].second);
        for (size_t j = 0; j < i; ++j) {
            // Compares each pair in both lists. Old ids 5000 and 4993 may become any two numbers
            // as long as the second stays the smaller.
            EXPECT_EQ(old[j].second < old[i].second, renumbered[j].second < renumbered[i].second)
                << "the order of the old ids stays, records " << j << " and " << i;
        }
    }
    // As many distinct ids as records, with smallest 1 and largest the record count, leave no room
    // for gaps: the ids are exactly 1 to n.
    EXPECT_EQ(ids.size(), old.size());
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), int64_t(old.size()));
    // The counter must equal the last id given out, so that the next object created gets n + 1.
    EXPECT_EQ(saved["meta"]["uid"].get<int64_t>(), int64_t(old.size()));
    // Only the ids moved: every reference, link and joint is written as before.
    EXPECT_EQ(canonical(withoutIds(json::parse(before))), canonical(withoutIds(saved)))
        << json::diff(canonical(withoutIds(json::parse(before))), canonical(withoutIds(saved))).dump();
    ProjectPointer reopened = ProjectFile::read(std::string_view(after), sharedContext(), original->filePath);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(canonicalText(ProjectFile::toText(*reopened)), canonicalText(after));
}

TEST(ProjectFile, SaveReplacesTheFileOnlyWhenTheWriteSucceeds) {
    ScratchFolder folder;
    ProjectPointer project = everyKindProject(folder.path());
    const std::string path = project->filePath;
    ASSERT_TRUE(ProjectFile::save(*project, path));
    const std::string first = readFile(path);
    EXPECT_EQ(first, ProjectFile::toText(*project));
    ::chmod(path.c_str(), 0640);
    // A changed name makes the second save differ from the first, which shows later that the file
    // was really replaced.
    project->name = "Renamed";
    ASSERT_TRUE(ProjectFile::save(*project, path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions. Mode 0640 was set
    // by hand after the first save, so a replacement created with default permissions would show
    // up here.
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the file keeps its permissions";
    const std::string second = readFile(path);
    EXPECT_NE(second, first);

    LogCapture log;
    // The folder does not exist, so the write fails at creating its temporary file, before there
    // is a target to replace.
    EXPECT_FALSE(ProjectFile::writeFile("{}", (folder / "missing" / "x.vlproj").string()));
    EXPECT_TRUE(log.contains("ProjectFile::writeFile() -> cannot create a file beside"));
    // A write that fails midway (the file-size limit stands in for a full disk) leaves the previous file whole.
    bool written = true;
    {
        // Allows 64 bytes while 4096 are written, so the failure comes after the file was created.
        // The limit lives in its own block so that it has ended before the checks and file reads
        // that follow.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        written = ProjectFile::writeFile(std::string(4096, 'x'), path);
    }
    EXPECT_FALSE(written);
    EXPECT_TRUE(log.contains("ProjectFile::writeFile() -> write failed, previous file kept"));
    EXPECT_EQ(readFile(path), second);
    size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        // rfind with position 0 tests whether the name starts with the prefix. Temporary files
        // share the target's folder and carry its name after a dot, so a nonzero count means a
        // failed write left one behind.
        leftovers += entry.path().filename().string().rfind(".p.vlproj.", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(leftovers, 0u);
}
