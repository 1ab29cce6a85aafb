// Project import: what APPEND and UPSERT take from another project file, its history and its failures.
#include "studio/interchange/ProjectImport.h"
#include "StudioProjectFixture.h"
#include "studio/interchange/ConfirmBoxDelegatorImportOptions.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/interchange/FileAction.h"
#include "studio/interchange/Saver.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/Layer.h"
#include "studio/document/Provider.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/ProjectFileTestSupport.h"
#include "studio/core/ScriptedFileBrowser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Studio::CommandManager;
using Tulm::Studio::ConfirmBoxManager;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Saves a project with every kind of layer to a scratch file, which the tests then import or open.
// The saved file is the import's source; the project it came from is gone once SetUp ends.
class ProjectImport : public StudioProjectFixture {
protected:
    void SetUp() override {
        StudioProjectFixture::SetUp();
        source = (folder / "campus.vlproj").string();
        auto campus = ProjectFileTest::everyKindProject(folder.path());
        ASSERT_TRUE(Saver::SaveAs(campus.get(), source));
    }
    static CommandManager& manager() { return CommandContext::Instance().manager; }
    // The flushes settle the history before the undo and finish the undo before the checks that
    // follow.
    void undo() {
        manager().flush();
        manager().execute<Tulm::Studio::CommandUndo>();
        manager().flush();
    }
    // Live stages by name.
    std::vector<Stage*> live(const std::string& name) const {
        // An undone import can leave its stages in the project's list, marked as removed, so they
        // are passed over here. The pointers belong to the project.
        std::vector<Stage*> found;
        for (Stage* stage : project()->stages) {
            if (stage->name == name && !stage->isRemoved()) {
                found.push_back(stage);
            }
        }
        return found;
    }
    // Counts by layer name, so two layers of one name would show as one entry. Items marked
    // removed are counted too, as the size of the list is taken.
    static std::map<std::string, size_t> itemCounts(const Stage* stage) {
        std::map<std::string, size_t> counts;
        for (const Layer* layer : stage->layers) {
            counts[layer->name] = layer->items.size();
        }
        return counts;
    }
    std::string source;
};

} // namespace

TEST_F(ProjectImport, AppendTakesTheDrawnContentAsNewUndoableStages) {
    FileAction::NewProject();
    endFrame();
    // Drops the history of making the project, so that the two undos below meet the two imports
    // and nothing else.
    manager().clear();
    // The result is the number of stages taken, here Ground and Upper; a file that cannot be read
    // gives -1.
    ASSERT_EQ(ImportProjectFile(source, project(), Provider::Append), 2);
    ASSERT_EQ(live("Ground").size(), 1u);
    Stage* ground = live("Ground").front();
    const std::map<std::string, size_t> expected{{"Notes", 0},  {"Objects", 0}, {"Reference", 0}, {"Rooms", 2},
                                                 {"POI", 1},    {"Route", 3},   {"Street View", 0}};
    EXPECT_EQ(itemCounts(ground), expected) << "route, shape and symbol layers keep their items, the others none";

    ASSERT_EQ(ImportProjectFile(source, project(), Provider::Append), 2);
    ASSERT_EQ(live("Ground").size(), 2u) << "the same file twice gives two copies";
    // An appended stage must get a uuid of its own. If copies shared one, a later update by uuid
    // could not tell them apart.
    EXPECT_NE(live("Ground")[0]->uuid, live("Ground")[1]->uuid);
    // Compares addresses: the copies hold separate items, so editing one leaves the other as it
    // is.
    EXPECT_NE(live("Ground")[0]->layers[5]->items[0], live("Ground")[1]->layers[5]->items[0]);

    undo();
    EXPECT_EQ(live("Ground").size(), 1u) << "one undo takes back the second import";
    EXPECT_EQ(live("Upper").size(), 1u);
    // The second undo takes back the first import, so an import is one entry however many stages
    // it brings.
    undo();
    EXPECT_TRUE(live("Ground").empty());
}

TEST_F(ProjectImport, UpsertUpdatesByUuidKeepsWhatItDoesNotTakeAndClearsTheHistory) {
    ASSERT_TRUE(FileAction::OpenProject(source));
    // This pointer is kept across the import. The name is read through it afterwards, which shows
    // that the stage was updated in place and not replaced by a new one.
    Stage* ground = live("Ground").front();
    const std::map<std::string, size_t> before = itemCounts(ground);
    // Makes sure that there is something to lose: with no items in Objects, the later comparison
    // of counts would prove little.
    ASSERT_EQ(before.at("Objects"), 3u);
    const size_t stages = project()->stages.size();

    // Editing the saved JSON changes one name and leaves every uuid as it was, which is what the
    // update matches by.
    json document = json::parse(readFile(source));
    document["stages"][0]["name"] = "Ground (new)";
    const fs::path changed = folder / "changed.vlproj";
    writeFile(changed, document.dump());
    manager().beginGroup("x", nullptr);
    manager().endGroup();
    manager().flush();
    // Updated stages count in the result just as appended ones do.
    ASSERT_EQ(ImportProjectFile(changed.string(), project(), Provider::Upsert), 2);

    EXPECT_EQ(project()->stages.size(), stages) << "every stage of the file matched one by uuid";
    EXPECT_EQ(ground->name, "Ground (new)");
    EXPECT_EQ(itemCounts(ground), before) << "models, point clouds and street views of the stage stay";
    manager().flush();
    // An update writes into existing stages, and after it nothing may be left to undo.
    EXPECT_FALSE(manager().canUndo());
}

TEST_F(ProjectImport, PruningEmptiesAppendicesAndLeavesThemOutWhenUpdating) {
    // Three layers for three rules: one whose items are kept, one whose items are dropped, and one
    // that names no type.
    const json stage = {{"appendices", {{{"k", 1}}}},
                        {"layers",
                         {{{"layerType", 3}, {"appendices", {{"ar", 1}}}, {"items", {{{"appendices", {1}}}}}},
                          {{"layerType", 2}, {"items", {{{"name", "model"}}}}},
                          {{"items", {{{"name", "no type"}}}}}}}};
    // Pruning edits the JSON in place, so each mode gets its own copy of the stage.
    json append = stage;
    PruneStageForImport(append, true, Provider::Append);
    // For Append the appendices stay as keys but lose their content: an empty array on the stage
    // and the item, an empty object on the layer.
    EXPECT_EQ(append["appendices"], json::array());
    EXPECT_EQ(append["layers"][0]["appendices"], json::object());
    EXPECT_EQ(append["layers"][0]["items"][0]["appendices"], json::array());
    EXPECT_EQ(append["layers"][1]["items"], json::array());
    EXPECT_EQ(append["layers"][2]["items"], json::array()) << "a layer without a type is a General layer";

    json upsert = stage;
    PruneStageForImport(upsert, true, Provider::Upsert);
    // For Upsert the keys go altogether. An empty value would be a value to write over the
    // existing stage's appendices; a missing key is none.
    EXPECT_FALSE(upsert.contains("appendices"));
    EXPECT_FALSE(upsert["layers"][0].contains("appendices"));
    EXPECT_FALSE(upsert["layers"][0]["items"][0].contains("appendices"));

    json kept = stage;
    PruneStageForImport(kept, false, Provider::Append);
    EXPECT_EQ(kept["appendices"], stage["appendices"]) << "without strip the appendices stay";
}

TEST_F(ProjectImport, FilesThatDoNotReadOrHoldNoStagesImportNothing) {
    FileAction::NewProject();
    endFrame();
    const size_t stages = project()->stages.size();
    writeFile(folder / "none.vlproj", R"({"assets": []})");
    writeFile(folder / "broken.vlproj", R"({"stages": [)");
    // A file that reads but has no stages gives 0; text that breaks off and a path that does not
    // exist give -1. The caller can thus tell "nothing in it" from "could not be read".
    EXPECT_EQ(ImportProjectFile((folder / "none.vlproj").string(), project(), Provider::Append), 0);
    EXPECT_EQ(ImportProjectFile((folder / "broken.vlproj").string(), project(), Provider::Upsert), -1);
    EXPECT_EQ(ImportProjectFile((folder / "missing.vlproj").string(), project(), Provider::Append), -1);
    // The list's full size is compared, so even a stage added and then marked removed would show.
    EXPECT_EQ(project()->stages.size(), stages);
}

TEST_F(ProjectImport, TheActionAsksForAFileThenAModeStartingAtAppend) {
    FileAction::NewProject();
    endFrame();
    // Has to exist before the action runs, as it stands in for the file dialog that the action
    // opens.
    ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, {source}});
    FileAction::ImportProject();
    ASSERT_EQ(dialog.run(), 1);
    EXPECT_EQ(dialog.options.filterList, "vlproj");
    // The box opens after the file has been chosen, so it is looked up after run(). The cast gives
    // null if another kind of box is filed under this id.
    auto* box = dynamic_cast<ConfirmBoxDelegatorImportOptions*>(
        ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<ConfirmBoxDelegatorImportOptions>()));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->mode, ConfirmBoxDelegatorImportOptions::Append);
    // onClose is called directly, which leaves the box with the manager. The same box can
    // therefore be answered twice, first with Cancel (1) and then with Confirm (2), still in its
    // starting mode.
    box->onClose(1);
    EXPECT_TRUE(live("Ground").empty()) << "a cancelled box imports nothing";
    box->onClose(2);
    EXPECT_EQ(live("Ground").size(), 1u);
    ConfirmBoxManager::instance().clear();
}
