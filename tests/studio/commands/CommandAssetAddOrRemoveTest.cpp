/*
 * Checks that adding or removing an asset changes the project's asset list and the asset's removed
 * mark together, and that undo and redo restore both. Adds are pushed after being applied by hand,
 * while the removal is executed by the manager, so both ways into the history are covered.
 */
#include "studio/commands/CommandAssetAddOrRemove.h"

#include "studio/document/Asset.h"

#include "CommandFixture.h"

#include "Tulm/UI/Icons.h"

using namespace CommandTests;
using Tulm::Studio::CommandFacing;

namespace {

class AssetCommands : public CommandFixture {
protected:
    Asset* addAsset(const std::string& name) {
        auto* asset = project->create<Asset>(name);
        // push only records the command, so redo() applies the add here before the flush files the
        // entry.
        manager.push<CommandAssetAddOrRemove<CommandFacing::Add>>(project, asset)->redo();
        manager.flush();
        return asset;
    }
    std::string assets() const {
        std::string text;
        for (const Asset* asset : project->assets) {
            text += asset->name;
        }
        return text;
    }
};

} // namespace

TEST_F(AssetCommands, AddedAssetsAppendAndUndoMarksThemRemoved) {
    addAsset("A");
    Asset* b = addAsset("B");
    EXPECT_EQ(assets(), "AB");
    // Index 1 is B's entry, because addAsset flushes after each asset.
    EXPECT_STREQ(manager.history().command(1)->name(), "Asset - Add");
    EXPECT_STREQ(manager.history().command(1)->icon(), Tulm::Icons::Add);
    undo();
    EXPECT_EQ(assets(), "A");
    EXPECT_TRUE(b->isRemoved());
    redo();
    EXPECT_EQ(assets(), "AB");
    EXPECT_FALSE(b->isRemoved());
}

TEST_F(AssetCommands, RemovingTheSecondOfThreeAndUndoingKeepsItsPlace) {
    addAsset("A");
    Asset* b = addAsset("B");
    addAsset("C");
    manager.execute<CommandAssetAddOrRemove<CommandFacing::Remove>>(b);
    manager.flush();
    EXPECT_EQ(assets(), "AC");
    EXPECT_TRUE(b->isRemoved());
    undo();
    EXPECT_EQ(assets(), "ABC");
    EXPECT_FALSE(b->isRemoved());
}
