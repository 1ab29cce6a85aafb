// Folder import through the type popup over a copy of Debian's assimp test models: which files become assets, in
// which order, as how many history entries, and what a second import, another path to the same files or an
// unreadable folder adds.
#include "studio/interchange/AssetImport.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/interchange/PopupImportAssetByType.h"
#include "studio/document/Asset.h"

#include "ScratchFolder.h"
#include "studio/core/ScriptedFileBrowser.h"
#include "studio/core/CurrentProjectFixture.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace DocumentTree;
using Tulm::Studio::ConfirmBoxManager;
using Tulm::Studio::IntegrationUI::PopupImportAssetByType;
namespace AssetAction = Tulm::Studio::IntegrationUI::AssetAction;
namespace fs = std::filesystem;

namespace {

const fs::path kModels = "/usr/share/assimp/models";

class AssetImport : public CurrentProjectFixture {
protected:
    AssetImport() { frame(); }
    ~AssetImport() override { ConfirmBoxManager::instance().clear(); }
    std::vector<std::string> livePaths() const {
        std::vector<std::string> paths;
        for (const Asset* asset : project->assets) {
            if (asset->isAlive()) {
                paths.push_back(asset->filePath());
            }
        }
        return paths;
    }
    // The folder dialog answered with `folder`, then the popup confirmed with only `ticked`.
    void importThroughPopup(const std::string& folder, const std::vector<std::string>& ticked) {
        ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, {folder}});
        AssetAction::ImportAssetFolder();
        dialog.run();
        auto* popup = static_cast<PopupImportAssetByType*>(
            ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupImportAssetByType>()));
        ASSERT_NE(popup, nullptr);
        for (auto it = popup->extensions.begin(); it != popup->extensions.end(); ++it) {
            it.value() = std::find(ticked.begin(), ticked.end(), it->first) != ticked.end();
        }
        popup->onClose(2);
        ConfirmBoxManager::instance().clear();
        flush();
    }
};

// `find`'s list of the files below `root` whose name ends in ".glb" in any case, nine levels at most, byte order.
std::vector<std::string> findGlb(const fs::path& root) {
    std::vector<std::string> paths;
    const std::string command = "find '" + root.string() + "' -maxdepth 9 -type f -iname '*.glb' | LC_ALL=C sort";
    FILE* pipe = popen(command.c_str(), "r");
    char line[4096];
    while (pipe && std::fgets(line, sizeof(line), pipe)) {
        std::string path(line);
        path.pop_back();
        paths.push_back(path);
    }
    if (pipe) {
        pclose(pipe);
    }
    return paths;
}

TEST_F(AssetImport, PopupStartsWithEveryExtensionTickedInTableOrder) {
    PopupImportAssetByType popup(1, 0, nullptr);
    ASSERT_EQ(popup.extensions.size(), 20u);
    EXPECT_EQ(popup.extensions.begin()->first, "glb");
    EXPECT_EQ(popup.extensions.nth(19)->first, "hfb");
    for (const auto& [extension, ticked] : popup.extensions) {
        EXPECT_TRUE(ticked) << extension;
    }
    popup.extensions["png"] = false;
    popup.onClose(1);
    EXPECT_EQ(popup.chosen.size(), 19u);
    EXPECT_FALSE(popup.chosen.contains("png"));
}

TEST_F(AssetImport, GlbOnlyFolderImportOverTheModelsTree) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    ScratchFolder scratch;
    const fs::path tree = scratch / "models";
    fs::copy(kModels, tree, fs::copy_options::recursive);
    const fs::path glb = kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
    fs::copy_file(glb, tree / "glTF2/UPPER.GLB");
    fs::path deep = tree;
    for (int level = 1; level <= 9; ++level) {
        deep /= "d" + std::to_string(level);
        fs::create_directories(deep);
        fs::copy_file(glb, deep / ("level" + std::to_string(level) + ".glb"));
    }

    // A link back up the tree is not walked round and round.
    fs::create_directory_symlink(tree, tree / "glTF2" / "loop");

    // find's depth 9 is eight folders below the chosen one: level8.glb is in, level9.glb is not.
    const std::vector<std::string> expected = findGlb(tree);
    ASSERT_GE(expected.size(), 5u + 1u + 8u);
    ASSERT_TRUE(std::none_of(expected.begin(), expected.end(), [](auto& p) { return p.ends_with("level9.glb"); }));

    const int32_t before = entries();
    importThroughPopup(tree.string(), {"glb"});
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(livePaths(), expected);
    for (const Asset* asset : project->assets) {
        EXPECT_EQ(asset->assetType, Asset::Model) << asset->name;
        EXPECT_NE(asset->checksum(), 0u) << asset->name;
    }

    // Again, through "..", and through a link to the folder: nothing new, no history entry.
    fs::create_directory_symlink(tree, scratch / "link");
    const std::string throughDots = (tree / "glTF2" / ".." / "d1" / "..").string();
    for (const std::string& again : {tree.string(), throughDots, (scratch / "link").string()}) {
        importThroughPopup(again, {"glb"});
        EXPECT_EQ(livePaths(), expected) << again;
        EXPECT_EQ(entries(), before + 1) << again;
    }
    undo();
    EXPECT_TRUE(livePaths().empty());
}

TEST_F(AssetImport, ThreeFilesWithOneRegisteredAddTwoAsOneStep) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    ScratchFolder scratch;
    const std::vector<std::string> files = {(scratch / "a.obj").string(), (scratch / "b.ply").string(),
                                            (scratch / "c.png").string()};
    fs::copy_file(kModels / "OBJ/box.obj", files[0]);
    fs::copy_file(kModels / "PLY/cube.ply", files[1]);
    fs::copy_file(kModels / "3DS/test.png", files[2]);
    Asset* known = AssetAction::AddAsset(project, files[1], 0);
    ASSERT_NE(known, nullptr);
    flush();
    // The same file under another spelling is the registered asset, not a new one.
    EXPECT_EQ(AssetAction::AddAsset(project, (scratch / "." / "b.ply").string(), 0), known);

    const int32_t before = entries();
    ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, files});
    AssetAction::ImportAsset();
    dialog.run();
    flush();
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(livePaths(), (std::vector<std::string>{files[1], files[0], files[2]}));
    undo();
    EXPECT_EQ(livePaths(), std::vector<std::string>{files[1]});
}

TEST_F(AssetImport, UnreadableFoldersImportNothing) {
    ScratchFolder scratch;
    const fs::path locked = scratch / "locked";
    fs::create_directories(locked / "inner");
    std::FILE* file = std::fopen((locked / "inner" / "x.png").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    fs::permissions(locked, fs::perms::none);
    // Root reads a folder whatever its mode; the lock only counts where it holds.
    std::error_code error;
    const bool lockHolds = !fs::exists(locked / "inner", error);
    const std::vector<std::string> folders = {(scratch / "missing").string(), (locked / "inner" / "x.png").string(),
                                              lockHolds ? locked.string() : std::string("/nonexistent/velmora")};
    for (const std::string& folder : folders) {
        EXPECT_NO_THROW(AssetAction::ImportFolder(folder)) << folder;
        flush();
        EXPECT_TRUE(livePaths().empty()) << folder;
    }
}

} // namespace
