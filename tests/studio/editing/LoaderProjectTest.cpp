// Loading: the upgrade of older content, fresh uuids, the emptied history, stages built into a project, stage
// templates and the stage coordinate conversion.
#include "studio/interchange/LoaderProject.h"
#include "Cs2csOracle.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "studio/interchange/CommandStageConvertCRS.h"
#include "studio/interchange/FileAction.h"
#include "studio/editing/StageAction.h"
#include "studio/core/StageTemplateRegistry.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/ProjectFileTestSupport.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/Coord/CRSCatalog.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Tulm::Studio::IntegrationUI;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Builds small JSON project documents, loads them through FileAction or LoaderProject, and checks
// the resulting tree, history and coordinates. A document is written to a scratch folder, opened,
// and then read back through project(); stage imports skip the disk and edit the loader's parsed
// template instead. The conversion tests run CommandStageConvertCRS directly on a ready-made stage
// and compare its points with the earlier ones or with the output of cs2cs. Commands sent through
// the shared manager are flushed before history entries are counted.
json layerRecord(int32_t id, const char* name, int32_t layerType) {
    return {{"id", id},           {"name", name}, {"itemType", 1},         {"layerType", layerType},
            {"color", {1, 0, 0}}, {"stage", 1},   {"items", json::array()}};
}

// A project document of one stage with the layers.
json projectWith(json layers) {
    // The extra braces around the stage make "stages" an array holding one object; without them
    // nlohmann would read the pairs as the object itself. The uid of 100 lies above the ids used
    // in these documents, which run from 1 to 7.
    return {{"assets", json::array()},
            {"stages", {{{"id", 1}, {"name", "Stage"}, {"itemType", 0}, {"layers", std::move(layers)}}}},
            {"meta", {{"uid", 100}}}};
}

std::vector<std::string> layerNames(const Stage* stage) {
    std::vector<std::string> names;
    for (const Layer* layer : stage->layers) {
        names.push_back(layer->name);
    }
    return names;
}

// Every coordinate of every item of the stage, in order, edges included.
std::vector<double3> coordinates(Stage* stage) {
    std::vector<double3> points;
    for (Layer* layer : stage->layers) {
        for (Item* item : layer->items) {
            // The callback returns each point unchanged, so a method meant for moving items serves
            // here as a reader.
            item->transformPositions([&](const double3& p, uint32_t) {
                points.push_back(p);
                return p;
            });
        }
    }
    return points;
}

class LoaderProjectTest : public StudioProjectFixture {
protected:
    // Each call overwrites the same file and replaces the open project, so pointers into the
    // earlier project must not be used afterwards. A failed load gives null.
    Project* open(const json& document) {
        const fs::path path = folder / "p.vlproj";
        writeFile(path, document.dump());
        return FileAction::OpenProject(path.string()) ? project() : nullptr;
    }
};
using Loader = LoaderProjectTest;

} // namespace

TEST_F(Loader, UpgradeAddsTheMapObjectLayerWhereItBelongs) {
    struct Case {
        const char* what;
        json layers;
        std::vector<std::string> names;
    } cases[] = {
        {"no Object layer: appended",
         {layerRecord(2, "Ground", 3), layerRecord(3, "POI", 4)},
         {"Ground", "POI", "Map Object"}},
        {"after the last Object layer",
         {layerRecord(2, "Models", 1), layerRecord(3, "More", 1), layerRecord(4, "POI", 4)},
         {"Models", "More", "Map Object", "POI"}},
        {"present: none added",
         {layerRecord(2, "Models", 1),
          [] {
              json l = layerRecord(3, "Mine", 1);
              // The layer is recognised by this usage bit and not by its name: it is called
              // "Mine", and still no "Map Object" layer is added.
              l["usage"] = 2;
              return l;
          }()},
         {"Models", "Mine"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(open(projectWith(c.layers)), nullptr);
        const Stage* stage = project()->stages.at(0);
        EXPECT_EQ(layerNames(stage), c.names);
        // In the third case no layer has this name, so the loop checks nothing there and the
        // comparison of names above carries the case.
        for (const Layer* layer : stage->layers) {
            if (layer->name == "Map Object") {
                EXPECT_EQ(layer->layerType, LayerType::Object);
                EXPECT_EQ(layer->usage & 2, 2);
                EXPECT_TRUE(layer->state & Statable::Immutable);
                EXPECT_EQ(layer->color, float3(0.75f, 0.50f, 0.25f));
                EXPECT_EQ(layer->stage, stage);
            }
        }
    }
}

TEST_F(Loader, UpgradeGivesHintsFromLayerNames) {
    json layers = {layerRecord(2, "Ground A", 3),  layerRecord(3, "ground B", 3), layerRecord(4, "POI Object", 4),
                   layerRecord(5, "Reference", 2), layerRecord(6, "Block", 3),    layerRecord(7, "Ground kept", 3)};
    // A hint in the record wins over the name: "Block" stays at 0 and "Ground kept" stays at 5,
    // while "Ground A", which has none, gets 1. The match is case-sensitive, since "ground B" gets
    // 0.
    layers[4]["hint"] = 0;
    layers[5]["hint"] = 5;
    ASSERT_NE(open(projectWith(layers)), nullptr);
    const Stage* stage = project()->stages.at(0);
    const std::pair<const char*, int32_t> expected[] = {{"Ground A", 1},  {"ground B", 0}, {"POI Object", 6},
                                                        {"Reference", 0}, {"Block", 0},    {"Ground kept", 5}};
    // At least, not exactly, six: none of these layers is an Object layer, so the upgrade appends
    // "Map Object" behind them. The first six keep their positions, which the loop relies on.
    ASSERT_GE(stage->layers.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(stage->layers[i]->name, expected[i].first);
        EXPECT_EQ(stage->layers[i]->hint, expected[i].second) << expected[i].first;
    }
}

TEST_F(Loader, LoadingGivesAFreshUuidAndEmptiesTheHistory) {
    auto& manager = CommandContext::Instance().manager;
    Project* first = open(projectWith({layerRecord(2, "Ground", 3)}));
    ASSERT_NE(first, nullptr);
    // Taken as a copy, because the second load replaces the project that first points to.
    const Uuid uuid = first->uuid;
    EXPECT_FALSE(uuid.isNil());
    // Something undoable in the history of the open project.
    manager.push<CommandStageConvertCRS>(first->stages[0], nullptr, nullptr, double3(1.0), double3(0.0))->redo();
    manager.flush();
    // Makes sure there is something to empty; without an entry here, the zero count after the
    // second load would prove nothing.
    ASSERT_EQ(manager.history().count(), 1);
    Project* second = open(projectWith({layerRecord(2, "Ground", 3)}));
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->uuid.isNil());
    EXPECT_NE(second->uuid, uuid) << "a file without a uuid gets a new one on every load";
    EXPECT_EQ(manager.history().count(), 0);
    EXPECT_FALSE(manager.canUndo());
}

TEST_F(Loader, FocusTaskNamesTheFirstStageAtTheEndOfTheFrame) {
    // Clears what an earlier test may have left, so that the null check after loading shows the
    // focus is not set until the frame ends.
    global->SetObject("focus", nullptr);
    ASSERT_NE(open(projectWith({layerRecord(2, "Ground", 3)})), nullptr);
    EXPECT_EQ(global->GetObject("focus"), nullptr);
    endFrame();
    EXPECT_EQ(global->GetObject("focus"), project()->stages[0]);
}

TEST_F(Loader, DefaultStageTemplateGivesElevenLayersInOneGroup) {
    FileAction::NewProject();
    endFrame();
    ASSERT_NE(project(), nullptr);
    using Tulm::Studio::StageTemplateRegistry;
    StageTemplateRegistry::add(StageTemplateRegistry::kDefaultName, StageTemplateRegistry::defaultTemplate());
    Stage* a = StageAction::CreateStageFromTemplate("Stage (Default)", project());
    Stage* b = StageAction::CreateStageFromTemplate("Stage (Default)", project());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // An unknown name gives null and leaves no stage behind. The total of three at the end of the
    // test confirms it: the one the new project starts with, plus a and b.
    EXPECT_EQ(StageAction::CreateStageFromTemplate("No Such Template", project()), nullptr);
    EXPECT_EQ(layerNames(a), (std::vector<std::string>{"Reference", "Ground", "Block", "Sector", "Object", "Facility",
                                                       "POI", "Route", "3D Object", "Street View", "Labeling"}));
    // Two stages from one template share no identity: stage uuids, layer uuids and layer ids are
    // all made anew, so both can live in one project.
    EXPECT_NE(a->uuid, b->uuid);
    EXPECT_NE(a->layers[0]->uuid, b->layers[0]->uuid);
    EXPECT_NE(a->layers[0]->id, b->layers[0]->id);
    // Counts over every group and not just the one the stage names as its own, so a second listing
    // elsewhere would show up as 2.
    size_t groups = 0;
    for (StageGroup* group : project()->stageGroups) {
        groups += static_cast<size_t>(std::count(group->members.begin(), group->members.end(), a));
    }
    EXPECT_EQ(groups, 1u) << "the stage is in exactly one group";
    EXPECT_EQ(a->group(), project()->root);
    EXPECT_EQ(project()->stages.size(), 3u);
}

namespace {

Tulm::Studio::CommandManager& mapCommands() {
    return CommandContext::Instance().manager;
}

// Undo and redo are themselves commands that go through the manager, so their effect on the tree
// is only checked after the flush.
void flushAnd(bool undo) {
    if (undo) {
        mapCommands().execute<Tulm::Studio::CommandUndo>();
    } else {
        mapCommands().execute<Tulm::Studio::CommandRedo>();
    }
    mapCommands().flush();
}

} // namespace

// A stage from a template is one history entry, into the root group or into the current stage group; undo takes
// it out of the tree with its layers, redo puts it back in the same place.
TEST_F(Loader, StageFromTemplateIsOneHistoryEntry) {
    FileAction::NewProject();
    endFrame();
    ASSERT_NE(project(), nullptr);
    using Tulm::Studio::StageTemplateRegistry;
    StageTemplateRegistry::add(StageTemplateRegistry::kDefaultName, StageTemplateRegistry::defaultTemplate());
    StageGroup* root = project()->root;
    StageGroup* other = project()->create<StageGroup>("Other");
    ASSERT_NE(other, nullptr);
    // The hierarchy is held on both sides: setGroup() sets the child's parent, and the insert
    // below lists the child in that parent's members. Setting up only one side would leave the
    // tree inconsistent.
    other->setGroup(root);
    root->members.insert(root->members.begin(), other);
    mapCommands().clear();

    struct Case {
        StageGroup* current;
        StageGroup* expected;
    };
    // Without a current stage group the stage goes to the root; with one it goes there. The second
    // case runs on the tree the first one left, with its stage still in the root.
    for (const Case& c : {Case{nullptr, root}, Case{other, other}}) {
        SCOPED_TRACE(c.expected->name);
        project()->selection().setCurrentStageGroup(c.current);
        // These are copies of the member lists, so the comparisons after undo and redo cover the
        // order of the members as well as their presence.
        const auto rootBefore = root->members;
        const auto otherBefore = other->members;
        const int32_t entriesBefore = mapCommands().history().count();
        Stage* stage = StageAction::CreateStageFromTemplate("Stage (Default)", project());
        ASSERT_NE(stage, nullptr);
        mapCommands().flush();
        EXPECT_EQ(mapCommands().history().count(), entriesBefore + 1);
        EXPECT_EQ(stage->layers.size(), 11u);
        EXPECT_EQ(stage->group(), c.expected);
        EXPECT_EQ(c.expected->members.back(), stage);
        // The sum over both groups must be 1, which rules out a stage listed in the root and in
        // the other group at once.
        EXPECT_EQ(std::count(root->members.begin(), root->members.end(), stage) +
                      std::count(other->members.begin(), other->members.end(), stage),
                  1);
        const auto rootAfter = root->members;
        const auto otherAfter = other->members;

        flushAnd(true);
        EXPECT_EQ(root->members, rootBefore);
        EXPECT_EQ(other->members, otherBefore);
        // The stage pointer stays usable after undo: the object is marked as removed and kept, so
        // that redo can put the same one back.
        EXPECT_TRUE(stage->isRemoved());
        EXPECT_EQ(stage->layers.size(), 11u) << "undo keeps the stage's layers for redo";

        flushAnd(false);
        EXPECT_EQ(root->members, rootAfter);
        EXPECT_EQ(other->members, otherAfter);
        EXPECT_FALSE(stage->isRemoved());
        EXPECT_EQ(stage->group(), c.expected);
    }
    project()->selection().setCurrentStageGroup(nullptr);
}

TEST_F(Loader, InflateStageSharesUuidsAcrossStagesOfOneSource) {
    FileAction::NewProject();
    endFrame();
    const size_t before = project()->stages.size();
    LoaderProject loader;
    ASSERT_TRUE(loader.ParseIndoorTemplate());
    // A reference and not a copy, so the edits below reach the records that InflateStage() reads.
    json& document = loader.document();
    // The copied record carries the uuid of the first, so records 0 and 1 name the same stage.
    document["stages"].push_back(document["stages"][0]);
    Stage* a = loader.InflateStage(0, project(), Provider::Append);
    Stage* b = loader.InflateStage(1, project(), Provider::Append);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "one uuid named twice in one source is one new object";
    EXPECT_EQ(project()->stages.size(), before + 1);
    // The source holds two records, so index 5 is out of range and gives null instead of a stage.
    EXPECT_EQ(loader.InflateStage(5, project(), Provider::Append), nullptr);

    // A record naming a group the project does not have joins the root group; no group is made for it.
    LoaderProject other;
    ASSERT_TRUE(other.ParseIndoorTemplate());
    other.document()["stages"][0]["stageGroup"] = "AQIDBAUGBwgJCgsMDQ4PEA==";
    const size_t groupsBefore = project()->stageGroups.size();
    Stage* c = other.InflateStage(0, project(), Provider::Append);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->group(), project()->root);
    EXPECT_EQ(std::count(project()->root->members.begin(), project()->root->members.end(), c), 1);
    EXPECT_EQ(project()->stageGroups.size(), groupsBefore);
    Stage* d = LoaderProject::CreateStageFromTemplate();
    ASSERT_NE(d, nullptr);
    // This template is not the registered default one: it has thirteen layers, where the default
    // has eleven.
    EXPECT_EQ(d->layers.size(), 13u);
    EXPECT_EQ(d->group(), project()->root);
    // A number where the layer array belongs makes the record unreadable. The stage count is taken
    // before the call, so that a half-built stage left in the project would be noticed.
    document["stages"][0]["layers"] = 7;
    document["stages"][0]["uuid"] = "AAAAAAAAAAAAAAAAAAAAAA==";
    const size_t live = project()->stages.size();
    EXPECT_EQ(loader.InflateStage(0, project(), Provider::Append), nullptr);
    EXPECT_EQ(project()->stages.size(), live) << "a stage made for a record that does not read is gone";
}

// Stage coordinates through the conversion command, against cs2cs.
class ConvertCRS : public ::testing::Test {
protected:
    // The points are read once before each test as the reference. More than ten are required, so
    // that the loops over them cannot pass on an almost empty stage.
    void SetUp() override {
        project = ProjectFileTest::everyKindProject(folder.path());
        stage = project->stages.at(0);
        before = coordinates(stage);
        ASSERT_GT(before.size(), 10u);
    }
    // Declared before the project and therefore destroyed after it, since members go in reverse
    // order and the project was built with this folder's path.
    ScratchFolder folder;
    ProjectPointer project;
    Stage* stage = nullptr;
    std::vector<double3> before;
};

TEST_F(ConvertCRS, OffsetsMoveEveryItemAndUndoRestoresExactly) {
    const Tulm::Coord::CRS* mercator = Tulm::Coord::CRSCatalog::find("EPSG:3857");
    struct Case {
        const char* what;
        const Tulm::Coord::CRS* crs;
        // A tolerance of 0 demands exact equality, which a plain shift can meet; going through a
        // projection and back costs some rounding, hence 1e-6.
        double tolerance;
    } cases[] = {{"no CRS: a pure shift", nullptr, 0.0}, {"the same CRS on both sides", mercator, 1e-6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source offset is added and the target offset is zero, so a point at (1, 2, 3) ends
        // at (11, 7, -17). The command is not pushed to the manager; the test calls redo() and
        // undo() itself, and the second case starts from what the first undo restored.
        CommandStageConvertCRS command(stage, c.crs, c.crs, double3(10, 5, -20), double3(0.0));
        EXPECT_TRUE(command.redo());
        const std::vector<double3> moved = coordinates(stage);
        ASSERT_EQ(moved.size(), before.size());
        for (size_t i = 0; i < moved.size(); ++i) {
            EXPECT_NEAR(moved[i].x, before[i].x + 10, c.tolerance);
            EXPECT_NEAR(moved[i].y, before[i].y + 5, c.tolerance);
            EXPECT_NEAR(moved[i].z, before[i].z - 20, c.tolerance);
        }
        EXPECT_TRUE(command.undo());
        const std::vector<double3> back = coordinates(stage);
        for (size_t i = 0; i < back.size(); ++i) {
            if (c.crs) {
                EXPECT_NEAR(distance(back[i], before[i]), 0.0, c.tolerance);
            } else {
                EXPECT_EQ(back[i], before[i]);
            }
        }
    }
    EXPECT_STREQ(CommandStageConvertCRS(stage, nullptr, nullptr, double3(0.0), double3(0.0)).name(),
                 "Convert Coordinate Reference System");
}

TEST_F(ConvertCRS, GeographicToMercatorMatchesCs2cs) {
    // A shell status other than zero means the tool was not found; the test is then skipped, not
    // failed.
    if (std::system("command -v cs2cs > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "cs2cs (Debian package proj-bin) is not installed";
    }
    // Every item of the stage sits near (127, 37.5): the source origin; the target is Web Mercator without one.
    const double3 origin(127.0, 0.0, -37.5);
    CommandStageConvertCRS command(stage, Tulm::Coord::CRSCatalog::find("EPSG:4326"),
                                   Tulm::Coord::CRSCatalog::find("EPSG:3857"), origin, double3(0.0));
    // Scale the positions down to degrees first, so the points spread over about a kilometre.
    for (Layer* layer : stage->layers) {
        for (Item* item : layer->items) {
            // Only x and z are scaled, so an x of 100 becomes 0.1 degree; y is the height and
            // stays as it is.
            item->transformPositions([](const double3& p, uint32_t) { return double3(p.x * 1e-3, p.y, p.z * 1e-3); });
        }
    }
    // Read after the scaling, because this and not the fixture's own reference is what the
    // conversion starts from and what undo must return to.
    const std::vector<double3> input = coordinates(stage);
    std::string lines;
    for (const double3& p : input) {
        char line[96];
        // EPSG:4326 puts latitude first. A point with x = 0.001 and z = 0.002 is written as
        // latitude 37.5 - 0.002 = 37.498 and longitude 127.001.
        std::snprintf(line, sizeof line, "%.12f %.12f\n", origin.z * -1 - p.z, p.x + origin.x); // lat lon
        lines += line;
    }
    const std::vector<std::pair<double, double>> expected = cs2cs(folder.path(), "EPSG:4326", "EPSG:3857", lines);
    ASSERT_EQ(expected.size(), input.size());
    // The command was built before the points were scaled, yet it has to convert them as they are
    // now.
    ASSERT_TRUE(command.redo());
    const std::vector<double3> converted = coordinates(stage);
    for (size_t i = 0; i < converted.size(); ++i) {
        EXPECT_NEAR(converted[i].x, expected[i].first, 1e-3);
        // The northing comes back as negative z, the same flip as for latitude; the height in y
        // must pass through without any change.
        EXPECT_NEAR(converted[i].z, -expected[i].second, 1e-3);
        EXPECT_EQ(converted[i].y, input[i].y);
    }
    command.undo();
    const std::vector<double3> back = coordinates(stage);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_NEAR(distance(back[i], input[i]), 0.0, 1e-9);
    }
}

TEST_F(ConvertCRS, PointsProjCannotConvertKeepTheirValue) {
    // Latitude 95 has no Mercator northing.
    CommandStageConvertCRS command(stage, Tulm::Coord::CRSCatalog::find("EPSG:4326"),
                                   Tulm::Coord::CRSCatalog::find("EPSG:3857"), double3(127.0, 0.0, -95.0),
                                   double3(0.0));
    // Created before the redo so that the warning it logs is captured.
    CapturedLog log;
    command.redo();
    // Compared exactly: a point that fails to convert must not be moved by the offset either.
    EXPECT_EQ(coordinates(stage), before);
    EXPECT_TRUE(log.saw("[WARN] CommandStageConvertCRS::execute() -> points kept, not convertible : "));
}

TEST_F(ConvertCRS, GraphEdgesAreLeftToTheirNodes) {
    size_t edges = 0;
    for (Layer* layer : stage->layers) {
        for (Item* item : layer->items) {
            edges += item->isGraphEdgeItem() ? 1 : 0;
        }
    }
    // Without an edge in the fixture, the comparison below would say nothing about edges.
    ASSERT_GT(edges, 0u) << "the fixture has edges";
    std::vector<std::pair<Item*, uint32_t>> calls;
    // An edge whose plan object were visited would move twice as far as its nodes: compare with nodes moved once.
    CommandStageConvertCRS command(stage, nullptr, nullptr, double3(1, 0, 0), double3(0.0));
    command.redo();
    const std::vector<double3> moved = coordinates(stage);
    for (size_t i = 0; i < moved.size(); ++i) {
        // The points include those of the edges, so a node and an edge end that starts at its
        // position must both move by 1; an edge moved on its own as well would be off by 2.
        EXPECT_DOUBLE_EQ(moved[i].x, before[i].x + 1);
    }
}

// Each custom CRS an imported document carries is a record of its own; one naming a file is refused.
TEST_F(Loader, ImportedCustomCRSKeepsOneRecordPerDefinition) {
    FileAction::NewProject();
    endFrame();
    // Gives the project a coordinate system that differs from both definitions, so each imported
    // stage needs a conversion.
    project()->crs = Tulm::Coord::CRSCatalog::find("EPSG:3857");
    // The two definitions differ only in the central meridian, 127 against 129, so mixing them up
    // would go unnoticed without a check on the text.
    const std::string a =
        "+proj=tmerc +lat_0=38 +lon_0=127 +k=1 +x_0=200000 +y_0=500000 +ellps=GRS80 +units=m +type=crs";
    const std::string b =
        "+proj=tmerc +lat_0=38 +lon_0=129 +k=1 +x_0=200000 +y_0=500000 +ellps=GRS80 +units=m +type=crs";
    // The key is a fixed prefix and the CRC-32 of the definition text as eight hex digits, so the
    // same text gives the same key. Prefix, digits and terminator take 11 + 8 + 1 = 20 of the 32
    // bytes.
    const auto key = [](const std::string& text) {
        char k[32];
        std::snprintf(k, sizeof k, "::imported:%08lx",
                      ::crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
        return std::string(k);
    };
    auto& manager = CommandContext::Instance().manager;
    for (const std::string& definition : {a, b}) {
        // Each round uses a loader of its own, so the second import is a new source and makes a
        // stage of its own.
        LoaderProject loader;
        ASSERT_TRUE(loader.ParseIndoorTemplate());
        loader.document()["crs"] = {{"code", "custom"}, {"type", 3}, {"definition", definition}, {"offset", {0, 0, 0}}};
        CapturedLog log;
        ASSERT_NE(loader.InflateStage(0, project(), Provider::Append), nullptr);
        EXPECT_FALSE(log.saw("[WARN]")) << "the definition converts";
    }
    manager.flush();
    // Each imported stage records its addition to the tree, then its conversion.
    ASSERT_EQ(manager.history().count(), 4);
    // Even entries are additions and odd ones conversions: the stage has to be in the tree before
    // its points are converted, and undo goes through them in reverse.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(manager.history().command(i)->name(),
                     i % 2 ? "Convert Coordinate Reference System" : "Stage/StageGroup - Add");
    }
    EXPECT_EQ(Tulm::Coord::CRSCatalog::append(key(a), a, -1)->definition, a) << "b did not replace a";
    // Different texts give different keys here, so the two calls have to return separate records.
    EXPECT_NE(Tulm::Coord::CRSCatalog::append(key(a), a, -1), Tulm::Coord::CRSCatalog::append(key(b), b, -1));

    LoaderProject loader;
    ASSERT_TRUE(loader.ParseIndoorTemplate());
    // The nadgrids parameter makes PROJ look for a grid file, which is why this definition is
    // refused. The stage is still imported, and only the warning tells that its CRS was not taken.
    loader.document()["crs"] = {{"code", "custom"}, {"type", 3}, {"definition", "+proj=longlat +nadgrids=/etc/passwd"}};
    CapturedLog log;
    EXPECT_NE(loader.InflateStage(0, project(), Provider::Append), nullptr);
    EXPECT_TRUE(log.saw("[WARN] Loader::InflateStage() -> custom CRS refused"));
}
