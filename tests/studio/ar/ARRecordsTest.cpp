// The AR objects in the project file: a project of every AR kind is written as the checked-in file holds it
// (compared by `jq -S`), written twice byte for byte alike and read back into the same file; float fields are
// written as the float's double; the readers' defaults and the objects that do not read.
#include "studio/ar/ARRecords.h"

#include "ARFixture.h"
#include "CapturedLog.h"
#include "TestPaths.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ModelItem.h"
#include "Tulm/Plan/Shape.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/TypeFactoryBase.h"
#include "studio/schema/DocumentHolder.h"

#include "Tulm/Shape/Feature.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace ARTest;
using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Builds a fixed project in memory, writes it to text and reads it back, comparing bytes, JSON
// records, loaded objects and log lines. The fixture's make takes uuids from one running counter,
// so the order of the calls in build decides which object gets which uuid, and moving one changes
// the written file. Tests of damaged input either alter one key of the written JSON or supply
// their own text, then check both what was kept and what was logged. A uuid here is zero but for a
// fixed first byte and the number in its last byte.
Uuid uuidOf(uint8_t n) {
    Uuid uuid;
    uuid.bytes.fill(0);
    uuid.bytes[0] = 0xA0;
    uuid.bytes[15] = n;
    return uuid;
}

// A project of every AR kind, with fixed uuids, in a folder of its own.
class ARRecords : public ::testing::Test {
protected:
    // The project itself takes number 1 and the counter starts at 2, so the root group gets 2 and
    // build continues from 3.
    ARRecords() {
        project = new Project();
        project->context = sharedContext();
        project->filePath = (folder / "venue.vlproj").string();
        project->uuid = uuidOf(1);
        project->root = make<StageGroup>("root");
    }
    ~ARRecords() override { Project::dispose(project); }

    template <typename T> T* make(const std::string& name) { return project->create<T>(name, -1, uuidOf(next++)); }

    // Links the layer in both directions by hand: its stage and parent node on one side, the
    // stage's list on the other. The list follows the order of calls, which is why the tests find
    // the tour layer, the fourth one build adds, at index 3.
    Layer* addLayer(Stage* stage, int32_t type, const std::string& name) {
        auto* layer = make<Layer>(name);
        layer->setLayerType(type);
        layer->stage = stage;
        layer->getNode()->setParent(stage->getNode());
        stage->layers.push_back(layer);
        return layer;
    }
    // As with layers, the item must both know its layer and stand in the layer's list; items are
    // later found by their place in that list.
    template <typename T> T* addItem(Layer* layer, const std::string& name) {
        auto* item = make<T>(name);
        item->setLayer(layer);
        layer->items.push_back(item);
        return item;
    }
    Asset* addAsset(const std::string& name, const std::string& bytes) {
        const fs::path path = folder / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the asset is pointed at it.
        std::ofstream(path, std::ios::binary) << bytes;
        auto* asset = make<Asset>(name);
        asset->setFilePath(path.string(), true);
        // The type is worked out from the path, so the placeholder bytes that build writes need
        // not be real media.
        asset->assetType = Asset::typeForPath(path.string());
        project->assets.push_back(asset);
        return asset;
    }

    // Fills the project with objects that refer to one another across layers, so that reading back
    // has to resolve references as well as values. Tests that need only the root group leave this
    // call out.
    void build() {
        auto* appendix = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
        auto* indicator = make<IndicatorConfigAR>("Indicator");
        auto* path = make<PathFinderConfigAR>("Path");
        // 0.1 has no exact binary form, so the float differs from the double 0.1 and the written
        // digits show which of the two was used.
        path->config.pathSearchRadius = 0.1f;
        path->config.layers.push_back({"Sector", true, false});
        path->config.layers.push_back({"Object", false, true});
        auto* poi = make<POIConfigAR>("POI");
        auto* style = make<POIStyleAR>("Style");
        appendix->indicatorConfig = indicator;
        appendix->pathFinderConfig = path;
        appendix->poiConfig = poi;
        appendix->poiStyle = style;
        appendix->pathFinder->remoteClient->url = "http://127.0.0.1:9/route";
        appendix->pathFinder->remoteClient->tolerance = 0.25;
        *appendix->fsm = json::parse(R"({"version": 4, "fsms": [{"name": "Fade"}]})");
        Asset* clip = addAsset("clip.mp4", "not really a video");
        Asset* sound = addAsset("sound.mp3", "not really a sound");
        Asset* picture = addAsset("picture.png", "not really a picture");
        Asset* map = addAsset("map.glb", "not really a model");
        copyReference(style->atlas, picture);

        Stage* stage = make<Stage>("Floor");
        stage->setGroup(project->root);
        project->root->members.push_back(stage);
        auto* own = static_cast<AppendixARStage*>(stage->appendix(typeid(AppendixARStage)));
        // The stage and the project point at the same configuration object, so one record is
        // referred to from two places.
        own->pathFinderConfig.set(path);
        own->map.set(map);
        Layer* shapes = addLayer(stage, LayerType::Shape, "Areas");
        shapes->usage = 1;
        auto* area = addItem<GeometryItem>(shapes, "Hall");
        // Four corners of a 4 by 4 square on the ground plane; the first corner is not repeated at
        // the end.
        const Tulm::Impl::Feature::Vertex ring[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
        Tulm::Impl::Feature::appendSegment(area->shape()->feature, Tulm::Impl::SegmentType::Ring, ring, 4);
        area->shape()->feature.setKind(Tulm::Impl::FeatureType::Polygons);
        Layer* route = addLayer(stage, LayerType::Route, "Route");
        auto* a = addItem<GraphNodeItem>(route, "A");
        auto* b = addItem<GraphNodeItem>(route, "B");
        a->setPosition(double3(1, 0, -1));
        b->setPosition(double3(3, 0, -3));
        a->transitType = 6;
        // The range refers to a shape in another layer of the stage, and the video and the tour
        // below use the same shape.
        static_cast<AppendixARCustomRange*>(a->appendix(typeid(AppendixARCustomRange)))->customRange.set(area);
        Layer* objects = addLayer(stage, LayerType::Object, "Objects");
        auto* model = addItem<ModelItem>(objects, "Statue");
        auto* modelAR = static_cast<AppendixARModel*>(model->appendix(typeid(AppendixARModel)));
        modelAR->classId = "statue";
        modelAR->objectConfig.visibility = ObjectConfigAR::Always;
        // The running counter ends at 23 for the last object made here, so 200 and 201 match no
        // object in the project. The fsm fields hold bare uuids, not references.
        modelAR->fsm = uuidOf(200);
        auto* video = addItem<VideoARItem>(objects, "Clip");
        video->asset.set(clip);
        video->width = 0.1f;
        video->fit = VideoARItem::Cover;
        video->audioConfig.volume = 0.5f;
        video->objectConfig.customRange.set(area);
        video->setPosition(double3(1, 2, 3));
        auto* audio = addItem<AudioARItem>(objects, "Sound");
        audio->asset.set(sound);
        audio->audioConfig.isLoop = true;
        audio->audioConfig.spatialCurveType = AudioConfigAR::Inverse;
        auto* panel = addItem<InfoPanelARItem>(objects, "Panel");
        panel->infoPanelType = 206;
        panel->text1.texts[0] = "Entrance";
        // Text outside ASCII, so the round trip covers multi-byte characters too.
        panel->text1.texts[1] = "입구";
        panel->fontColor = float3(1.0f, 0.5f, 0.25f);
        panel->image1.set(picture);
        panel->useFrame = false;
        panel->fsm = uuidOf(201);
        Layer* tours = addLayer(stage, LayerType::Tour, "Tour");
        auto* tour = static_cast<TourAR*>(tours->appendix(typeid(TourAR)));
        tour->stage.set(stage);
        tour->customRange.set(area);
        auto* course = addItem<CourseAR>(tours, "Walk");
        // The nodes are listed against the order in which they were made, so a reader that sorted
        // them or followed the layer's order would be noticed.
        course->graphNodes = {b, a};
        course->models.insert(model);
        course->color = float4(0.1f, 0.2f, 0.3f, 1.0f);
        course->activeGround = true;
        // The objects were linked by hand, so the project is told that its structure changed and
        // is updated before anything saves it.
        project->pendingFlags |= Project::StructureChanged;
        project->update();
    }
    static void copyReference(Reference& reference, Identifiable* target) { reference.set(target); }

    std::string save() { return ProjectFile::toText(*project); }
    // `jq -S` of the document without its "meta" (the program's build number).
    static std::string sorted(const std::string& path) {
        // Stays empty when the pipe cannot be opened or jq prints nothing. Callers must rule that
        // out, since two failed runs would compare equal.
        std::string out;
        if (FILE* pipe = popen(("jq -S 'del(.meta)' '" + path + "'").c_str(), "r")) {
            char buffer[4096];
            size_t n;
            // fread may return fewer bytes than the buffer holds, so only n bytes are appended;
            // zero means the end of the output.
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
                out.append(buffer, n);
            }
            pclose(pipe);
        }
        return out;
    }

    // Declared first, so the folder exists when the constructor forms the project's path, and it
    // is destroyed only after the destructor's body has disposed of the project.
    ScratchFolder folder;
    Project* project = nullptr;
    // One byte wide, so it wraps after 255; the objects made must also stay below 200 to keep
    // clear of the uuids used for the state machines.
    uint8_t next = 2;
};

} // namespace

TEST_F(ARRecords, AProjectOfEveryKindIsWrittenAsTheCheckedInFileAndReadBack) {
    build();
    const std::string first = save();
    EXPECT_EQ(save(), first) << "written twice alike";
    const fs::path written = folder / "venue.vlproj";
    std::ofstream(written, std::ios::binary) << first;
    // On a machine without jq only the comparison with the checked-in file is left out; the checks
    // that follow still run.
    if (std::system("command -v jq >/dev/null 2>&1") == 0) {
        const std::string expected = sorted(std::string(velmoratest::testData()) + "/studio/ar/venue.vlproj");
        // An empty result would mean a missing file or a failed jq, and must not be taken for a
        // document to compare with.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(sorted(written.string()), expected);
    }
    // Float fields as the float's double value.
    EXPECT_NE(first.find("\"width\": 0.10000000149011612"), std::string::npos);
    EXPECT_NE(first.find("\"pathSearchRadius\": 0.10000000149011612"), std::string::npos);

    // Read into a new project and written again: the same bytes.
    ProjectPointer read = ProjectFile::read(std::string_view(first), sharedContext(), written.string());
    ASSERT_NE(read, nullptr);
    // Stricter than the jq comparison above: nothing is sorted or dropped, so key order and
    // spacing count as well.
    EXPECT_EQ(ProjectFile::toText(*read), first);
    const auto* appendix = static_cast<AppendixARProject*>(read->findAppendix(typeid(AppendixARProject)));
    ASSERT_NE(appendix, nullptr);
    ASSERT_NE(appendix->pathFinderConfig, nullptr);
    EXPECT_EQ(appendix->pathFinderConfig->config.layers.size(), 2u);
    EXPECT_EQ(appendix->poiStyle->name, "Style");
    // nlohmann's json keeps object keys sorted, so "fsms" comes before "version" although build
    // parsed them the other way round.
    EXPECT_EQ(appendix->fsm->dump(), R"({"fsms":[{"name":"Fade"}],"version":4})") << "kept as read";
    const Stage* stage = read->stages.at(0);
    const Layer* tours = stage->layers.at(3);
    const auto* tour = static_cast<const TourAR*>(tours->findAppendix(typeid(TourAR)));
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(tour->courses.empty()) << "the list is not read: the courses are the layer's items";
    ASSERT_EQ(tours->items.size(), 1u);
    const auto* course = dynamic_cast<const CourseAR*>(tours->items[0]);
    ASSERT_NE(course, nullptr);
    ASSERT_EQ(course->graphNodes.size(), 2u);
    // "B" first shows that the course's own order survived.
    EXPECT_EQ(course->graphNodes[0]->name, "B");
    EXPECT_EQ(course->models.size(), 1u);

    // A course in the tour's own list is written whole there, and still not read back into the list.
    auto* listed = static_cast<TourAR*>(project->stages.at(0)->layers.at(3)->findAppendix(typeid(TourAR)));
    Reference entry;
    entry.set(project->stages.at(0)->layers.at(3)->items.at(0));
    listed->courses.push_back(entry);
    const json withList = json::parse(save());
    const json& courses = withList["stages"][0]["layers"][3]["appendices"][0]["courses"];
    ASSERT_EQ(courses.size(), 1u);
    EXPECT_EQ(courses[0]["name"], "Walk");
    EXPECT_EQ(courses[0]["graphNodes"].size(), 2u);
}

TEST_F(ARRecords, TheConfigurationListsAreTheAppendixsOwnProjects) {
    build();
    // Another project is the current one while this one is written.
    Project other;
    Tulm::Studio::GlobalContext* global = Tulm::Studio::GlobalContext::Instance();
    Project* saved = global->project;
    // The global pointer is swapped only around the save and put back before the first check. A
    // failed assertion leaves the test early, and would otherwise leave the pointer aimed at a
    // local object that is gone.
    global->project = &other;
    const json document = json::parse(save());
    global->project = saved;
    const json& ar = document["appendices"][0];
    ASSERT_EQ(ar["type"], "AppendixARProject");
    // No configuration was made in the other project, so a writer that looked at the current
    // project instead of the one being saved would not find this one.
    EXPECT_EQ(ar["indicatorConfigs"].size(), 1u);
    EXPECT_EQ(ar["pathFinderConfigs"][0]["name"], "Path");
    // A removed configuration is neither listed nor named as the current one.
    auto* appendix = static_cast<AppendixARProject*>(project->findAppendix(typeid(AppendixARProject)));
    // Removal only marks the configuration; the appendix still points at it. The writer therefore
    // has to heed the mark in two places, the list and the name of the current one.
    appendix->poiConfig->setRemoved(true);
    const json again = json::parse(save());
    EXPECT_EQ(again["appendices"][0]["poiConfigs"].size(), 0u);
    EXPECT_EQ(again["appendices"][0]["poiConfig"], "");
}

TEST_F(ARRecords, ReadersKeepDefaultsAndKeepObjectsWhoseKeysDoNotRead) {
    CapturedLog log;
    // Without "poiStyle" the appendix gets the immutable default style.
    DeserializerBase* reader = findProjectReader(typeid(AppendixARProject));
    ASSERT_NE(reader, nullptr);
    Provider provider;
    provider.setProject(project, Provider::Load);
    auto* appendix = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
    const json bare = json::parse(R"({"type": "AppendixARProject", "indicatorConfigs": [], "pathFinderConfigs": [],
                                      "poiConfigs": [], "fsm": {}})");
    // The reader is called directly on one appendix, with no file around it, so the defaults seen
    // next come from this reader and not from later steps of loading.
    ASSERT_TRUE(reader->deserialize(appendix, &bare, &provider, nullptr));
    ASSERT_NE(appendix->poiStyle, nullptr);
    EXPECT_EQ(appendix->poiStyle->name, "POIStyle (Default)");
    // The state is a set of bits, so only the Immutable one is tested.
    EXPECT_NE(appendix->poiStyle->state & Statable::Immutable, 0u);
    EXPECT_EQ(appendix->fsm->dump(), "{}");
    ordered_json misc;
    appendix->misc->toJson(misc);
    EXPECT_EQ(misc["misc"]["popup"].size(), 2u) << "a missing \"misc\" takes the template's defaults";

    // One layer of items, three with a key that does not read: all four load, the three with a line each.
    const std::string text = R"({
        "type": "Project", "id": 1, "uuid": "oAAAAAAAAAAAAAAAAAAAAQ==", "name": "p", "version": 0,
        "stageGroups": [{"type": "StageGroup", "id": 2, "uuid": "oAAAAAAAAAAAAAAAAAAAAg==", "name": "root",
                         "itemType": 12, "members": ["oAAAAAAAAAAAAAAAAAAAAw=="]}],
        "root": "oAAAAAAAAAAAAAAAAAAAAg==",
        "stages": [{"type": "Stage", "id": 3, "uuid": "oAAAAAAAAAAAAAAAAAAAAw==", "name": "s", "itemType": 0,
                    "stageGroup": "oAAAAAAAAAAAAAAAAAAAAg==",
                    "layers": [{"type": "Layer", "id": 4, "uuid": "oAAAAAAAAAAAAAAAAAAABA==", "name": "o",
                                "itemType": 1, "layerType": 1, "color": [1, 1, 1], "stage": 3, "items": [
            {"type": "VideoARItem", "id": 5, "uuid": "oAAAAAAAAAAAAAAAAAAABQ==", "name": "good", "itemType": 100,
             "width": 3, "visibility": true},
            {"type": "VideoARItem", "id": 6, "uuid": "oAAAAAAAAAAAAAAAAAAABg==", "name": "text width",
             "itemType": 100, "width": "wide"},
            {"type": "AudioARItem", "id": 7, "uuid": "oAAAAAAAAAAAAAAAAAAABw==", "name": "short transform",
             "itemType": 101, "transform": [1, 0, 0]},
            {"type": "InfoPanelARItem", "id": 8, "uuid": "oAAAAAAAAAAAAAAAAAAACA==", "name": "type 999",
             "itemType": 103, "infoPanelType": 999}]}]}],
        "assets": [], "meta": {"uid": 8}})";
    // The text is read without a file path, unlike in the round trip above.
    ProjectPointer read = ProjectFile::read(std::string_view(text), sharedContext());
    ASSERT_NE(read, nullptr) << "the file still loads";
    const Layer* layer = read->stages.at(0)->layers.at(0);
    // Items keep the order of the text, so index 0 is the one without a bad key.
    ASSERT_EQ(layer->items.size(), 4u);
    const auto* good = dynamic_cast<const VideoARItem*>(layer->items[0]);
    ASSERT_NE(good, nullptr);
    // The integer 3 in the text is accepted for a float field.
    EXPECT_FLOAT_EQ(good->width, 3.0f);
    EXPECT_FLOAT_EQ(good->height, 2.0f) << "a missing key keeps the default";
    EXPECT_EQ(good->objectConfig.visibility, 1) << "true reads as 1";
    // The three messages show two kinds of repair. A value of the wrong shape, such as text for a
    // width or three numbers for a transform, gives way to the default; a number outside the known
    // codes, such as 999, moves to the nearest valid one.
    EXPECT_TRUE(log.saw("VideoARItem::read() -> kept, width does not read and takes its default : text width"));
    EXPECT_TRUE(log.saw("AudioARItem::read() -> kept, transform does not read and takes its default : short "
                        "transform"));
    EXPECT_TRUE(log.saw("InfoPanelARItem::read() -> kept, infoPanelType does not read and takes its nearest valid "
                        "value : type 999"));
    // Being in the list is not enough, since an object can stay there while marked as removed.
    for (const Item* item : layer->items) {
        EXPECT_FALSE(item->isRemoved()) << item->name;
    }
}

namespace {

// The record of the given type (and name, when one is given) anywhere in a written project.
const json* findRecord(const json& value, const std::string& type, const std::string& name) {
    // A missing key and a value that is not a string both give an empty string, so records without
    // a name can be compared without throwing.
    const auto text = [&value](const char* key) {
        const auto it = value.find(key);
        return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // The record itself is tested before its children, so the outermost match in the search order
    // is returned. An empty name accepts the first record of the type.
    if (value.is_object() && text("type") == type && (name.empty() || text("name") == name)) {
        return &value;
    }
    // True for arrays and objects alike; iterating over an object yields its values, so the search
    // goes through both the same way.
    if (value.is_structured()) {
        for (const json& child : value) {
            if (const json* found = findRecord(child, type, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The cast to const picks the other overload; without it this one would call itself without end.
// Casting the result back is sound because the caller's value was not const. The pointer leads
// into that document and must not be used after the document is gone.
json* findRecord(json& value, const std::string& type, const std::string& name) {
    return const_cast<json*>(findRecord(static_cast<const json&>(value), type, name));
}

} // namespace

// A project file whose AR object has one key that does not read keeps the object: read through the real loader,
// the key takes its default (or the nearest valid code) with a warning naming the object and the key, and the
// next save writes the object with every key it had.
TEST_F(ARRecords, AnObjectWithAKeyThatDoesNotReadIsKeptAndWrittenWhole) {
    const struct {
        const char* type;
        const char* name; // "" for an appendix
        const char* key;  // a '/'-path inside the record
        // JSON text, so a string value carries its own quotes inside the C++ literal.
        const char* bad;
        // Null where the replacement value is not compared; the other checks still apply to such a
        // case.
        const char* written;
        // Part of the expected log message. It names nested keys with dots and brackets, as in
        // layers[0].layer, while the key above uses slashes.
        const char* line;
    } cases[] = {
        {"VideoARItem", "Clip", "visibility", "3", "2", "visibility does not read and takes its nearest valid value"},
        {"VideoARItem", "Clip", "width", "\"wide\"", "2.0", "width does not read and takes its default"},
        {"InfoPanelARItem", "Panel", "infoPanelType", "208", "207", "infoPanelType does not read"},
        {"InfoPanelARItem", "Panel", "fontColor", "[1, 0]", "[1.0, 1.0, 1.0]", "fontColor does not read"},
        {"CourseAR", "Walk", "color", "[1, 0]", "[1.0, 1.0, 1.0, 1.0]", "color does not read"},
        {"CourseAR", "Walk", "nextRange", "\"far\"", nullptr, "nextRange does not read"},
        {"AudioARItem", "Sound", "audioConfig/volume", "\"loud\"", "1.0", "audioConfig.volume does not read"},
        {"AudioARItem", "Sound", "audioConfig/spatialCurveType", "9", "2", "audioConfig.spatialCurveType"},
        {"AudioARItem", "Sound", "transform", "[1, 0, 0]", nullptr, "transform does not read"},
        {"AppendixARModel", "", "visibility", "-4", "0", "visibility does not read and takes its nearest"},
        {"PathFinderConfigAR", "Path", "pathSearchRadius", "\"far\"", "10.0", "pathSearchRadius does not read"},
        {"PathFinderConfigAR", "Path", "layers/0/layer", "5", "\"\"", "layers[0].layer does not read"},
    };
    build();
    const json original = json::parse(save());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.key);
        // A fresh copy for each case, so just one key is bad at a time and the cases cannot affect
        // one another.
        json document = original;
        json* record = findRecord(document, c.type, c.name);
        ASSERT_NE(record, nullptr);
        const json::json_pointer pointer("/" + std::string(c.key));
        // Writing through a JSON pointer would create a key that is absent, so a misspelt key in
        // the table has to be caught before the assignment.
        ASSERT_TRUE(record->contains(pointer)) << "the key is one the writer writes";
        (*record)[pointer] = json::parse(c.bad);
        const std::string text = document.dump();

        // Created inside the loop, after the document is prepared, so each case has its own
        // captured log to search.
        CapturedLog log;
        ProjectPointer read = ProjectFile::read(std::string_view(text), sharedContext(), project->filePath);
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(log.saw(std::string(c.type) + "::read() -> kept, ")) << "a warning of the class";
        EXPECT_TRUE(log.saw(c.line));
        // Cases for an appendix have an empty name, so there is no object name to look for in the
        // warning.
        if (*c.name) {
            EXPECT_TRUE(log.saw(std::string(" : ") + c.name)) << "the warning names the object";
        }

        const json again = json::parse(ProjectFile::toText(*read));
        const json* kept = findRecord(again, c.type, c.name);
        ASSERT_NE(kept, nullptr) << "the object is written at the next save";
        const json* before = findRecord(original, c.type, c.name);
        // Flattening turns the record into a single level keyed by full paths such as
        // /audioConfig/volume, so nested keys are counted and compared like the outer ones.
        const json keys = before->flatten();
        const json keptKeys = kept->flatten();
        // This also covers shortened arrays: fontColor goes in with two numbers, but its default
        // is written with three, so the count matches the original again.
        EXPECT_EQ(keptKeys.size(), keys.size()) << "with every key";
        for (const auto& [key, value] : keys.items()) {
            EXPECT_TRUE(keptKeys.contains(key)) << key;
            // Leaves out the damaged key and whatever lies beneath it, for example /fontColor/0 to
            // /fontColor/2. The slash added to the prefix keeps a key that merely begins with the
            // same letters in the comparison.
            if (key != pointer.to_string() && key.rfind(pointer.to_string() + "/", 0) != 0 && keptKeys.contains(key)) {
                EXPECT_EQ(keptKeys[key], value) << key << ": the other keys as they were";
            }
        }
        if (c.written) {
            // The comparison is between parsed values, not text: a visibility of 3 must come back
            // as 2, one of -4 as 0, and an infoPanelType of 208 as 207.
            EXPECT_EQ((*kept)[pointer], json::parse(c.written)) << "the default or the nearest valid value";
        }
    }
}

TEST_F(ARRecords, EveryEntryIsFoundByItsKeyAndNoOther) {
    // Nested records such as AudioConfigAR and the path layers are listed as well, since they have
    // entries of their own beside the items that contain them.
    const std::type_info* types[] = {&typeid(AppendixARStage), &typeid(AppendixARModel),
                                     &typeid(AppendixARCustomRange), &typeid(CourseAR), &typeid(TourAR),
                                     &typeid(AudioConfigAR), &typeid(Tulm::Route::RoutePathConfig::Layer),
                                     &typeid(ObjectConfigAR), &typeid(VideoARItem), &typeid(AudioARItem),
                                     &typeid(InfoPanelARItem), &typeid(POIStyleAR), &typeid(POIConfigAR),
                                     &typeid(PathFinderConfigAR), &typeid(IndicatorConfigAR),
                                     &typeid(AppendixARProject)};
    for (const std::type_info* type : types) {
        SerializerBase* writer = findProjectWriter(*type);
        DeserializerBase* reader = findProjectReader(*type);
        ASSERT_NE(writer, nullptr) << type->name();
        ASSERT_NE(reader, nullptr) << type->name();
        // Asked for the form it already has, an entry returns itself, the same pointer and not an
        // equal copy.
        EXPECT_EQ(writer->findSibling(1, 0), writer);
        EXPECT_EQ(writer->findSibling(1, 7946), nullptr) << "no GeoJSON form";
        EXPECT_EQ(reader->findSibling(1, 0), reader);
        // Any entry can be the starting point for finding another type's entry, and the result
        // must be the very object that the global lookup gives.
        EXPECT_EQ(writer->findForType(typeid(VideoARItem), 1, 0), findProjectWriter(typeid(VideoARItem)));
        EXPECT_EQ(reader->findForType(typeid(VideoARItem), 1, 0), findProjectReader(typeid(VideoARItem)));
        // A type without an entry gives null, not a fallback.
        EXPECT_EQ(writer->findForType(typeid(TypeFactoryBase), 1, 0), nullptr);
    }
    // Registering again changes nothing.
    EXPECT_EQ(ProjectSerializer<CourseAR>::registerEntry(), findProjectWriter(typeid(CourseAR)));
    // Given nothing, nothing is written or read.
    EXPECT_FALSE(findProjectWriter(typeid(CourseAR))->serialize(nullptr, nullptr, nullptr));
}
