// The asset dictionary: registration by canonical path and the three-block folder listings, on real folders.
#include "studio/document/AssetDictionary.h"
#include "CapturedLog.h"
#include "ProjectFileTestSupport.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

using namespace ProjectFileTest;
namespace fs = std::filesystem;

namespace {

// Checks an asset dictionary against real files in a scratch folder. Most tests write files and
// create assets for them, call rebuild() to register the project's assets, then ask find() for an
// asset by path or listing() for a folder's lines. This helper reduces a listing to its file names
// in order, so one comparison covers both content and sorting. Listings are cached and
// registrations outlast a second rebuild(), so the order of calls within a test matters.
std::vector<std::string> names(const std::vector<AssetDictionary::Entry>& lines) {
    std::vector<std::string> out;
    for (const AssetDictionary::Entry& line : lines) {
        out.push_back(line.name.string());
    }
    return out;
}

// The project file's path lies in the scratch folder, which makes that folder the dictionary's
// root. The project is declared after the folder and so is destroyed before it.
class AssetDictionaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        project.reset(new Project());
        project->context = sharedContext();
        project->filePath = (folder / "p.vlproj").string();
    }
    Asset* asset(const fs::path& file, int32_t type) { return Builder{*project}.asset(file, type, "bytes"); }
    AssetDictionary& dictionary() { return project->assetDictionary(); }

    ScratchFolder folder;
    ProjectPointer project;
};
using AssetDictionaryListing = AssetDictionaryTest;

} // namespace

TEST_F(AssetDictionaryListing, FoldersThenAssetsByTypeThenImportableFiles) {
    const fs::path data = folder / "data";
    fs::create_directories(data / "b");
    fs::create_directories(data / "A");
    Asset* z = asset(data / "z.png", Asset::Texture);
    Asset* a = asset(data / "a.glb", Asset::Model);
    // Two of these names can be imported and must be listed; notes.txt cannot and must be left
    // out.
    for (const char* name : {"c.jpg", "B.obj", "notes.txt"}) {
        writeText(data / name, "x");
    }
    dictionary().rebuild(*project);
    const auto& lines = dictionary().listing(data, false);
    // The texture z.png precedes the model a.glb because type is compared before name. Folders
    // were created as b, A and come back sorted.
    EXPECT_EQ(names(lines), (std::vector<std::string>{"A", "b", "z.png", "a.glb", "B.obj", "c.jpg"}));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].isFolder && lines[1].isFolder);
    EXPECT_EQ(lines[2].asset, z);
    EXPECT_EQ(lines[3].asset, a);
    EXPECT_EQ(lines[4].asset, nullptr);
    EXPECT_FALSE(lines[4].isFolder);

    // Cached until asked to refresh: a file added since shows only then, once.
    writeText(data / "d.ply", "x");
    // Deleting a registered file in the same step shows that its line comes from the registration,
    // not from the folder scan: the count goes from 6 to 7, not back to 6.
    fs::remove(data / "z.png");
    EXPECT_EQ(dictionary().listing(data, false).size(), 6u);
    EXPECT_EQ(names(dictionary().listing(data, true)),
              (std::vector<std::string>{"A", "b", "z.png", "a.glb", "B.obj", "c.jpg", "d.ply"}))
        << "a registered asset whose file is gone still shows";
}

TEST_F(AssetDictionaryListing, FoldersTheFileSystemRefusesListEmpty) {
    writeText(folder / "plain", "x");
    CapturedLog log;
    EXPECT_TRUE(dictionary().listing(folder / "missing", false).empty());
    EXPECT_TRUE(dictionary().listing(folder / "plain", false).empty());
    const fs::path locked = folder / "locked";
    fs::create_directories(locked / "inner");
    writeText(locked / "a.glb", "x");
    fs::permissions(locked, fs::perms::none);
    std::error_code error;
    // A privileged user can read the folder despite its permissions, so the emptiness check
    // applies just where opening it really fails. The folder has two entries, so an end iterator
    // cannot mean that it is merely empty.
    const bool readable = fs::directory_iterator(locked, error) != fs::directory_iterator() && !error;
    if (!readable) {
        EXPECT_TRUE(dictionary().listing(locked, false).empty());
    }
    // Registration under a folder that cannot be resolved does not end the program either.
    Asset* far = asset(folder / "far.glb", Asset::Model);
    dictionary().append(locked / "inner" / "x.glb", far, true);
    // Gives access back so that the folder's contents can be deleted afterwards.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(AssetDictionaryListing, PathsThroughDotDotOrALinkFindTheAsset) {
    const fs::path data = folder / "data";
    // The folder x has to exist for the file system to resolve x/.. in the lookup below.
    fs::create_directories(data / "x");
    Asset* y = asset(data / "y.png", Asset::Texture);
    fs::create_directory_symlink(data, folder / "link");
    dictionary().rebuild(*project);
    EXPECT_EQ(dictionary().find(data / "y.png"), y);
    EXPECT_EQ(dictionary().find(data / "x" / ".." / "y.png"), y);
    EXPECT_EQ(dictionary().find(folder / "link" / "y.png"), y);
    EXPECT_EQ(dictionary().find(fs::path("data") / "y.png"), y) << "relative to the project folder";
    EXPECT_EQ(dictionary().find(data / "Y.png"), nullptr) << "case matters";
    // Registering the same file by another way keeps the first registration.
    Asset* other = asset(folder / "other.png", Asset::Texture);
    dictionary().append(folder / "link" / "y.png", other, false);
    EXPECT_EQ(dictionary().find(data / "y.png"), y);
}

TEST_F(AssetDictionaryListing, RegistrationRulesAndRebuilds) {
    const fs::path data = folder / "data";
    fs::create_directories(data);
    Asset* first = asset(data / "m.glb", Asset::Model);
    // Two assets share one file, so they compete for a single canonical path.
    Asset* second = asset(data / "m.glb", Asset::Model);
    dictionary().rebuild(*project);
    EXPECT_EQ(dictionary().find(data / "m.glb"), first) << "the first in the asset list wins";
    EXPECT_EQ(dictionary().listing(data, false).size(), 1u);

    CapturedLog log;
    // Appending an empty component leaves a trailing separator, so the path has no file name and
    // is refused with a warning.
    dictionary().append(data / "", second, true);
    EXPECT_TRUE(log.saw("[WARN] AssetDictionary::append() -> should path.has_filename() == true"));
    dictionary().remove(fs::path("/data/models/"), true);
    EXPECT_TRUE(log.saw("[WARN] AssetDictionary::remove() -> should path.has_filename() == true"));
    EXPECT_EQ(dictionary().find(data / "m.glb"), first);

    // Removing the winner does not promote the second asset to its place.
    dictionary().remove(data / "m.glb", true);
    EXPECT_EQ(dictionary().find(data / "m.glb"), nullptr) << "neither is registered now";
    EXPECT_EQ(dictionary().listing(data, false).size(), 1u) << "the file still lists, as importable";
    EXPECT_EQ(dictionary().listing(data, false)[0].asset, nullptr);
    dictionary().rebuild(*project);
    EXPECT_EQ(dictionary().find(data / "m.glb"), nullptr) << "nothing changed: no second rebuild";

    EXPECT_EQ(dictionary().root(), folder.path().string());
    fs::create_directories(folder / "moved");
    project->filePath = (folder / "moved" / "p.vlproj").string();
    // Moves away from the root first; otherwise the check that rebuild() returns current() to the
    // new root would prove nothing.
    dictionary().enter("data");
    dictionary().rebuild(*project);
    EXPECT_EQ(dictionary().root(), (folder / "moved").string());
    EXPECT_EQ(dictionary().current(), dictionary().root());
    // The file now lies outside the root and is still found, since lookup goes by its full path.
    EXPECT_EQ(dictionary().find(data / "m.glb"), first) << "a new project path rebuilds";
}
