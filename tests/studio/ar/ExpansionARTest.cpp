// The AR expansion's hooks: its registration, the item, asset and layer types it answers for, the appendices new
// objects get, the default AR settings of a loaded project, the download list after a load (none for recovered
// work before its save), the items it makes for dropped media and "Course - Remove".
#include "studio/ar/ExpansionAR.h"

#include "ARFixture.h"
#include "CapturedLog.h"
#include "studio/ar/ARRegistration.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/DownloadListSaver.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/TypeTables.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/interchange/RecoveryFile.h"
#include "studio/interchange/Saver.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ARTest;
using Tulm::Studio::ExpansionRegistry;

namespace {

using ExpansionARHooks = CurrentProjectFixture;

size_t appendixCount(const Identifiable* object) {
    return object->appendices().size();
}

} // namespace

// The registry is one instance for the whole process, so the expansion may already be registered
// when this test starts. For that reason the pointer comes from registerExpansionAR(), which hands
// back the existing expansion, and not from a first registerExpansion() call.
TEST_F(ExpansionARHooks, OneExpansionUnderARAndItsTypeNames) {
    ExpansionRegistry& registry = ExpansionRegistry::instance();
    ExpansionAR* ar = registerExpansionAR();
    ASSERT_NE(ar, nullptr);
    EXPECT_EQ(registry.find("AR"), ar);
    // A second registration answers null both times: once with the name already taken, once with a
    // free name but the same expansion type.
    EXPECT_EQ(registry.registerExpansion<ExpansionAR>("AR"), nullptr);
    EXPECT_EQ(registry.registerExpansion<ExpansionAR>("AR again"), nullptr);
    EXPECT_EQ(registerExpansionAR(), ar) << "the sequence runs once";
    // The type names are asked through the global lookup functions, not through the expansion, so
    // these lines show that registration reached the shared tables.
    EXPECT_STREQ(GetItemTypeName(ItemType::Video), "Video");
    EXPECT_STREQ(GetItemTypeName(ItemType::Audio), "Audio");
    EXPECT_STREQ(GetItemTypeName(ItemType::Course), "Course");
    EXPECT_STREQ(GetItemTypeName(ItemType::InfoPanel), "InfoPanel");
    EXPECT_STREQ(GetLayerTypeName(LayerType::Tour), "Tour");
    EXPECT_STRNE(GetItemTypeIcon(ItemType::Course), "");
}

TEST_F(ExpansionARHooks, TheLayersTakeTheARTypes) {
    Stage* stage = addStage();
    // Item types and asset types are both plain int32_t values here, so a row needs the asset flag
    // to say which of the two its type is. Video on an Object layer, for instance, appears once as
    // an item and once as an asset, and each goes through a different check.
    struct Case {
        int32_t layerType;
        int32_t type;
        bool asset; // an asset type, not an item type
        bool accepted;
    } cases[] = {
        {LayerType::Tour, ItemType::Course, false, true},  {LayerType::Tour, ItemType::Video, false, false},
        {LayerType::Tour, ItemType::Audio, false, false},  {LayerType::Tour, ItemType::InfoPanel, false, false},
        {LayerType::Object, ItemType::Video, false, true}, {LayerType::Object, ItemType::Audio, false, true},
        {LayerType::Object, ItemType::InfoPanel, false, true}, {LayerType::Object, ItemType::Course, false, false},
        {LayerType::Shape, ItemType::Video, false, false}, {LayerType::Route, ItemType::Course, false, false},
        {LayerType::Object, Asset::Audio, true, true},     {LayerType::Object, Asset::Video, true, true},
        {LayerType::Object, Asset::Atlas, true, false},    {LayerType::Tour, Asset::Video, true, false},
        {LayerType::Shape, Asset::Audio, true, false},
    };
    for (const Case& c : cases) {
        // Each row gets a new layer on the shared stage, so no answer depends on what an earlier
        // row left in a layer.
        Layer* layer = addLayer(stage, c.layerType);
        const bool accepted = c.asset ? Layer::AcceptsAssetType(layer, c.type) : Layer::Accepts(layer, c.type);
        EXPECT_EQ(accepted, c.accepted) << c.layerType << " " << c.type << (c.asset ? " asset" : " item");
    }
    // A Tour layer is shown and hidden with the Route layers.
    EXPECT_EQ(addLayer(stage, LayerType::Tour)->getNode()->visibilityMask >> 24, 32u);
    // A null layer has to be answered with false and not be dereferenced, even for Video, which an
    // Object layer takes.
    EXPECT_FALSE(ExpansionRegistry::instance().layerAcceptsItemType(ItemType::Video, nullptr));
}

TEST_F(ExpansionARHooks, NewObjectsGetTheirAppendix) {
    Stage* stage = addStage();
    Layer* objects = addLayer(stage, LayerType::Object);
    Layer* route = addLayer(stage, LayerType::Route);
    Layer* symbols = addLayer(stage, LayerType::Symbol);
    Layer* shapes = addLayer(stage, LayerType::Shape);
    // A null appendix means the object must have none at all. GraphNodeItem and POIItem expect the
    // same appendix type, while a plain layer, a geometry item and a video item expect nothing.
    struct Case {
        Identifiable* object;
        const std::type_info* appendix;
    } cases[] = {{stage, &typeid(AppendixARStage)},
                 {addItem<ModelItem>(objects), &typeid(AppendixARModel)},
                 {addItem<GraphNodeItem>(route), &typeid(AppendixARCustomRange)},
                 {addItem<POIItem>(symbols), &typeid(AppendixARCustomRange)},
                 {addItem<GeometryItem>(shapes), nullptr},
                 {objects, nullptr},
                 {addItem<VideoARItem>(objects), nullptr}};
    ExpansionAR* ar = registerExpansionAR();
    for (const Case& c : cases) {
        // The count is taken before the hook is called by hand below, so the appendix must already
        // be there from making the object. Rows without an appendix are checked for zero, which
        // also catches one of an unexpected type.
        EXPECT_EQ(appendixCount(c.object), c.appendix ? 1u : 0u) << c.object->typeName();
        if (c.appendix) {
            Appendix* attached = c.object->findAppendix(*c.appendix);
            ASSERT_NE(attached, nullptr) << c.object->typeName();
            EXPECT_EQ(attached->owner, c.object);
            // Told again, the object keeps its one appendix.
            ar->onObjectCreated(project, c.object);
            EXPECT_EQ(appendixCount(c.object), 1u);
            // The count alone would miss an appendix that was replaced by a new one; comparing the
            // pointer shows it is still the first.
            EXPECT_EQ(c.object->findAppendix(*c.appendix), attached);
        }
    }
}

TEST_F(ExpansionARHooks, ALoadedProjectGetsTheDefaultSettingsOnce) {
    CapturedLog log;
    ExpansionAR* ar = registerExpansionAR();
    ar->onProjectLoaded(project);
    // findAppendix() only has something to return if the load hook attached the project's
    // appendix, hence the null check before its four settings are read.
    auto* appendix = static_cast<AppendixARProject*>(project->findAppendix(typeid(AppendixARProject)));
    ASSERT_NE(appendix, nullptr);
    ASSERT_NE(appendix->indicatorConfig, nullptr);
    ASSERT_NE(appendix->pathFinderConfig, nullptr);
    ASSERT_NE(appendix->poiConfig, nullptr);
    ASSERT_NE(appendix->poiStyle, nullptr);
    EXPECT_EQ(appendix->indicatorConfig->name, "IndicatorConfigAR (Default)");
    EXPECT_EQ(appendix->pathFinderConfig->name, "PathFinderConfig (Default)");
    EXPECT_EQ(appendix->poiConfig->name, "POIConfig (Default)");
    EXPECT_EQ(appendix->poiStyle->name, "POIStyle (Default)");
    // The four settings have different types, so the list names their common base explicitly; its
    // element type could not be deduced. Immutable is a bit within state, so it is masked out and
    // other bits may be set as well.
    for (const Identifiable* config : std::initializer_list<const Identifiable*>{
             appendix->indicatorConfig, appendix->pathFinderConfig, appendix->poiConfig, appendix->poiStyle}) {
        EXPECT_NE(config->state & Statable::Immutable, 0u) << config->name;
    }
    // Fresh uuids, not those the embedded document ties itself together with.
    EXPECT_NE(appendix->indicatorConfig->uuid, uuidFromBase64("IndicatorConfigARAAAAA=="));
    EXPECT_NE(appendix->pathFinderConfig->uuid, uuidFromBase64("PathFinderConfigARAAAA=="));
    const auto& layers = appendix->pathFinderConfig->config.layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].layer, "Sector");
    EXPECT_EQ(layers[1].layer, "Object");
    ASSERT_NE(appendix->indicatorConfig->document, nullptr);
    // The state starts as an empty JSON object.
    EXPECT_EQ(appendix->fsm->dump(), "{}");
    // The load hook also tries to write the download list. This project has no file path, so the
    // attempt ends at this line in the log, which shows that the hook got that far.
    EXPECT_TRUE(log.saw("DownloadListSaver::Save() -> project is not saved to a disk yet"));

    // A project that has its settings keeps them.
    IndicatorConfigAR* indicator = appendix->indicatorConfig;
    // The baseline is taken after the first load. Comparing it after the second load catches a
    // default configuration that was made and then dropped, which the unchanged pointer alone
    // would not show.
    const size_t configs = project->typeIndex().objectsOf(typeid(IndicatorConfigAR)).size();
    ar->onProjectLoaded(project);
    EXPECT_EQ(appendix->indicatorConfig, indicator);
    EXPECT_EQ(project->typeIndex().objectsOf(typeid(IndicatorConfigAR)).size(), configs);
}

TEST_F(ExpansionARHooks, ALoadWritesAMissingListOnly) {
    const auto file = folder / "site.vlproj";
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before a hook looks at it.
    std::ofstream(file) << "{}";
    project->filePath = file.string();
    Stage* stage = addStage();
    frame();
    // The stage must use an asset, because a project with nothing to list gets no list and even
    // loses a stale one.
    static_cast<AppendixARStage*>(stage->findAppendix(typeid(AppendixARStage)))
        ->map.set(addAsset("map.glb", "a model"));
    ExpansionAR* ar = registerExpansionAR();
    ar->onProjectLoaded(project);
    const auto list = folder / "site.download.asset";
    ASSERT_TRUE(DownloadListSaver::Exists(project));
    // A list that is there is left as it is.
    std::ofstream(list) << "kept";
    // The list now holds text that is not a list at all, so a rewrite by this second load could
    // not go unnoticed.
    ar->onProjectLoaded(project);
    std::ifstream in(list);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    // A save rewrites it.
    ar->onProjectSaved(project);
    EXPECT_TRUE(DownloadListSaver::Exists(project));
    std::ifstream again(list);
    again >> text;
    // Extraction stops at whitespace, so only the first token is compared. A fresh list opens with
    // a brace followed by whitespace; a list written without that whitespace would give a longer
    // token and fail here.
    EXPECT_EQ(text, "{");
}

TEST_F(ExpansionARHooks, RecoveredWorkWritesNoListBeforeItsSave) {
    ScratchFolder data;
    // Recovery files are kept under the user's data folder, so the variable points at a scratch
    // one for the test. Locals are destroyed in reverse order, so the variable and the working
    // directory are let go before the scratch folders they refer to.
    ScopedEnv home("XDG_DATA_HOME", data.path().c_str());
    ScratchFolder cwd;
    WorkingDirectory inside(cwd.path());
    Stage* stage = addStage();
    frame();
    static_cast<AppendixARStage*>(stage->findAppendix(typeid(AppendixARStage)))
        ->map.set(addAsset("map.glb", "a model"));
    // The result is not needed; the expansion only has to be registered, so that its load hook
    // takes part in the recovery below.
    registerExpansionAR();
    const auto own = folder / "site.vlproj";
    // The relative path "x" is resolved against the working folder, so a list written for it would
    // land there as x.download.asset. That is why the working folder is a scratch one and is
    // checked too.
    const struct Case {
        const char* name;
        std::string kept;
        std::filesystem::path list; // where a list would go
    } cases[] = {
        {"its own path", own.string(), folder / "site.download.asset"},
        {"a relative path", "x", cwd.path() / "x.download.asset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project->filePath = c.kept;
        ASSERT_TRUE(RecoveryFile::write(*project, 1700000000));
        RecoveryFile::Found found;
        ASSERT_TRUE(RecoveryFile::read(found));
        // The fixture's project stays the fixture's: the recovered one comes in place of none.
        global->project = nullptr;
        ASSERT_TRUE(RecoveryFile::recover(found));
        Project* recovered = global->project;
        ASSERT_NE(recovered, nullptr);
        // An ordinary load writes a missing list, as the test before shows, so recovered work has
        // to be told apart from it.
        EXPECT_FALSE(std::filesystem::exists(c.list)) << "nothing beside the project before a save";
        EXPECT_TRUE(std::filesystem::is_empty(cwd.path())) << "nothing in the working folder";
        // A recovered project may come back without a path. There is then no place for a list, so
        // the save half is run only when a path is set.
        if (!recovered->filePath.empty()) {
            ASSERT_TRUE(Saver::Save(recovered));
            EXPECT_TRUE(DownloadListSaver::Exists(recovered)) << "the save writes the list";
        }
        // The fixture's project is put back before the recovered one is disposed of, so the global
        // never points at a disposed project.
        global->project = project;
        Project::dispose(recovered);
    }
}

TEST_F(ExpansionARHooks, DroppedMediaBecomeItemsNamedAfterTheirAsset) {
    Stage* stage = addStage();
    Layer* objects = addLayer(stage, LayerType::Object);
    Layer* shapes = addLayer(stage, LayerType::Shape);
    ExpansionRegistry& registry = ExpansionRegistry::instance();
    // An empty name means the item takes its asset's name: song.mp3 becomes an item called
    // "song.mp3", while clip.mp4 is given "Lobby". A null made means that no item is expected,
    // either because the layer refuses it or because the asset is a picture.
    struct Case {
        const char* file;
        Layer* layer;
        const std::type_info* made;
        std::string name;
    } cases[] = {{"song.mp3", objects, &typeid(AudioARItem), ""},
                 {"clip.mp4", objects, &typeid(VideoARItem), "Lobby"},
                 {"clip2.mp4", shapes, nullptr, ""},
                 {"picture.png", objects, nullptr, ""}};
    for (const Case& c : cases) {
        Asset* asset = addAsset(c.file, "bytes");
        Identifiable* item = nullptr;
        const bool made = registry.createItemForAsset(asset, c.layer, item, c.name);
        EXPECT_EQ(made, c.made != nullptr) << c.file;
        if (!c.made) {
            // On a refusal the output pointer must be left null, not only the answer be false.
            EXPECT_EQ(item, nullptr) << c.file;
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->typeInfo(), *c.made);
        EXPECT_EQ(item->name, c.name.empty() ? c.file : c.name);
        EXPECT_EQ(item->asItemAssetable()->asset.target(), asset);
        EXPECT_EQ(item->asItem()->layer(), c.layer);
        EXPECT_EQ(objects->items.back(), item) << "recorded as an item added to the layer";
    }
    flush();
    EXPECT_TRUE(history().canUndo());
}

TEST_F(ExpansionARHooks, RemovingACourseFromItsTourIsUndone) {
    Stage* stage = addStage();
    Layer* tourLayer = addLayer(stage, LayerType::Tour);
    auto* tour = static_cast<TourAR*>(tourLayer->appendix(typeid(TourAR)));
    CourseAR* courses[3];
    // The courses are entered in the tour in the order 0, 1, 2, beside being items of its layer.
    // Removal therefore has two things to change: the tour's entry and the course's own removed
    // state.
    for (CourseAR*& course : courses) {
        course = addItem<CourseAR>(tourLayer);
        Reference entry;
        entry.set(course);
        tour->courses.push_back(entry);
    }
    ExpansionRegistry& registry = ExpansionRegistry::instance();
    EXPECT_FALSE(registry.removeObject(project, stage)) << "only courses";
    // The middle course is removed because only there can a wrong position show after undo; an
    // entry put back at the end would give 0, 2, 1.
    ASSERT_TRUE(registry.removeObject(project, courses[1]));
    flush();
    ASSERT_EQ(tour->courses.size(), 2u);
    EXPECT_TRUE(courses[1]->isRemoved());
    // One undo has to bring back both the entry and the removed state, so the two must be recorded
    // as a single step.
    undo();
    ASSERT_EQ(tour->courses.size(), 3u);
    EXPECT_EQ(tour->courses[1].target(), courses[1]) << "back at its place";
    EXPECT_FALSE(courses[1]->isRemoved());
    redo();
    ASSERT_EQ(tour->courses.size(), 2u);
    // With the middle entry gone again, the last course moves up from index 2 to index 1.
    EXPECT_EQ(tour->courses[1].target(), courses[2]);
    // A course outside any tour is answered for too, and nothing is recorded.
    auto* loose = addItem<CourseAR>(addLayer(stage, LayerType::General));
    // True means the expansion has dealt with the request, not that the course was removed; its
    // state is checked separately on the next line.
    EXPECT_TRUE(registry.removeObject(project, loose));
    EXPECT_FALSE(loose->isRemoved());
}
