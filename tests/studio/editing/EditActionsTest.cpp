// Copy, paste and removal of the selection, and importing a folder of real model files: what is created, in which
// order, and that each action is one history entry.
#include "studio/interchange/AssetImport.h"
#include "studio/editing/AssetPlacement.h"
#include "studio/editing/EditAction.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/Asset.h"
#include "studio/files/FileSystem.h"

#include "studio/core/CurrentProjectFixture.h"
#include "studio/document/DocumentTreeObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace DocumentTree;
using Tulm::Studio::CommandManager;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::CommandContext;
namespace ItemAction = Tulm::Studio::IntegrationUI::ItemAction;
namespace AssetAction = Tulm::Studio::IntegrationUI::AssetAction;
namespace fs = std::filesystem;

namespace {

// A plannable geometry whose factory clones it, keeping its position, through the item creator.
class CloneableGeometry : public FakePlannable<ItemType::Geometry> {
public:
    const std::type_info& typeInfo() const override { return typeid(CloneableGeometry); }
    TypeFactoryBase* typeFactory() const override;
};
class CloneableGeometryFactory final : public DocumentTypeFactory<CloneableGeometry, CloneableGeometryFactory> {
public:
    const char* typeName() const override { return "CloneableGeometry"; }
    Statable* create() const override { return new CloneableGeometry(); }
    // Creates the copy by type in the target layer and then carries over the position, which
    // creation does not know. A null result is passed on to the caller. The casts rely on the
    // source being a CloneableGeometry, which holds because the factory is registered for that
    // type alone.
    Item* cloneItem(const Item* source, Layer* target, const std::string& name) const override {
        Item* copy = ItemAction::CreateItem(target, typeid(CloneableGeometry), source->itemType, name, true);
        if (copy) {
            static_cast<CloneableGeometry*>(copy)->plan.point = static_cast<const CloneableGeometry*>(source)->plan.point;
        }
        return copy;
    }
};
// Defined below the factory because calling instance() needs the factory's complete class.
TypeFactoryBase* CloneableGeometry::typeFactory() const {
    return &CloneableGeometryFactory::instance();
}
// The initializer runs during static initialization, so the type is registered before a test
// creates or clones one.
const bool registeredCloneable = [] {
    TypeFactoryRegistry::instance().add(typeid(CloneableGeometry), &CloneableGeometryFactory::instance(),
                                        "CloneableGeometry");
    return true;
}();

// A stage with one layer that takes the test geometry and one that does not, with the first as the
// current layer. The tests compare entries() with a count taken after their own set-up, so entries
// made while setting up do not matter.
class EditActions : public CurrentProjectFixture {
protected:
    EditActions() {
        stage = addStage(nullptr, "stage");
        shapes = addLayer(stage, LayerType::Shape, "shapes");
        objects = addLayer(stage, LayerType::Object, "objects");
        frame();
        project->selection().setCurrentStage(stage);
        project->selection().setCurrentLayer(shapes);
    }

    CloneableGeometry* geometry(const std::string& name, double x, double y, double z) {
        auto* item = addItem<CloneableGeometry>(shapes, name);
        item->plan.point = {x, y, z};
        return item;
    }

    Stage* stage = nullptr;
    Layer* shapes = nullptr;
    Layer* objects = nullptr;
};

TEST_F(EditActions, PasteMovesAllCopiesByOneOffsetAsOneEntry) {
    CloneableGeometry* a = geometry("a", 1.0, 2.0, 3.0);
    CloneableGeometry* b = geometry("b", -4.0, 5.0, 6.0);
    frame();
    Selection& selection = project->selection();
    selection.Add(a);
    selection.Add(b);
    ItemAction::Copy();
    flush();
    const int32_t before = entries();

    for (int paste = 0; paste < 2; ++paste) {
        // A fixed seed for each round makes rand() repeat its sequence in every run, so the check
        // below for a non-zero x offset cannot fail by chance.
        std::srand(7 + paste);
        ItemAction::Duplicate(true);
        flush();
        EXPECT_EQ(entries(), before + paste + 1);
        ASSERT_EQ(selection.selected().size(), 2u);
        std::vector<CloneableGeometry*> copies;
        // After a paste the selection holds the copies and no longer the originals. Pairing
        // copies[0] with a and copies[1] with b relies on the selection listing the copies in the
        // order of their originals.
        for (Identifiable* object : selection.selected()) {
            copies.push_back(static_cast<CloneableGeometry*>(object));
        }
        // Both rounds measure from a and b. The second paste therefore has to start from the
        // copied items again; starting from the first copies would add up two offsets.
        const double3 d0 = copies[0]->plan.point - a->plan.point;
        const double3 d1 = copies[1]->plan.point - b->plan.point;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(d0[axis], d1[axis], 1e-12);
        }
        EXPECT_EQ(d0.y, 0.0);
        EXPECT_LE(std::abs(d0.x), 1.0);
        EXPECT_LE(std::abs(d0.z), 1.0);
        EXPECT_NE(d0.x, 0.0);
        // Two originals and two copies for each paste: 4 after the first round, 6 after the
        // second.
        EXPECT_EQ(shapes->items.size(), 2u + 2u * (paste + 1));
    }
    // One undo takes back the whole second paste, from 6 items to 4.
    undo();
    EXPECT_EQ(shapes->items.size(), 4u);

    // A layer that takes none of the clipboard's items: nothing is pasted and the selection is left empty.
    selection.setCurrentLayer(objects);
    ItemAction::Duplicate(false);
    flush();
    EXPECT_TRUE(objects->items.empty());
    EXPECT_TRUE(selection.selected().empty());
}

TEST_F(EditActions, RemoveSelectedIsOneEntryAndEmptyRecordsNothing) {
    CloneableGeometry* a = geometry("a", 0, 0, 0);
    CloneableGeometry* b = geometry("b", 0, 0, 0);
    geometry("c", 0, 0, 0);
    frame();
    const int32_t before = entries();
    // Nothing is selected yet, so this call must leave the history as it is.
    ItemAction::RemoveSelected();
    flush();
    EXPECT_EQ(entries(), before);

    project->selection().Add(a);
    project->selection().Add(b);
    ItemAction::RemoveSelected();
    flush();
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(shapes->items.size(), 1u);
    EXPECT_TRUE(project->selection().selected().empty());
    // Both removed items come back with one undo; c was never touched.
    undo();
    EXPECT_EQ(shapes->items.size(), 3u);
}

// A scratch tree of files copied from Debian's assimp test models, removed afterwards.
class ModelTree {
public:
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal. On failure the root stays empty, which a test can
    // check before it copies.
    ModelTree() {
        char pattern[] = "/tmp/velmora-import-XXXXXX";
        root = mkdtemp(pattern) ? fs::path(pattern) : fs::path();
    }
    // The overload with an error code does not throw for file errors, which matters in a
    // destructor. remove_all deletes a symlink itself and does not follow it.
    ~ModelTree() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    // copy_file does not create directories, so the parents of the target are made first.
    void copy(const fs::path& source, const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        fs::copy_file(source, root / relative, fs::copy_options::overwrite_existing);
    }
    fs::path root;
};

const fs::path kModels = "/usr/share/assimp/models";

// Importable files as `find` lists them (symlinks are not followed), sorted by bytes.
std::vector<std::string> findOracle(const fs::path& root) {
    std::vector<std::string> paths;
    // Files directly in the root are at depth 1, so depth 9 reaches files inside eight nested
    // folders. LC_ALL=C makes sort compare bytes, whatever the locale of the machine.
    const std::string command = "find '" + root.string() + "' -maxdepth 9 -type f | LC_ALL=C sort";
    FILE* pipe = popen(command.c_str(), "r");
    char line[4096];
    while (pipe && std::fgets(line, sizeof(line), pipe)) {
        std::string path(line);
        // fgets keeps the newline at the end of each line, and the extension test needs the path
        // without it.
        path.pop_back();
        if (AssetAction::IsImportable(Tulm::Studio::FileSystem::lowerExtensionString(path))) {
            paths.push_back(path);
        }
    }
    if (pipe) {
        pclose(pipe);
    }
    return paths;
}

TEST_F(EditActions, ImportFolderOverRealModels) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    ModelTree tree;
    // With an empty root the copies below would land relative to the working directory, so the
    // test stops here.
    ASSERT_FALSE(tree.root.empty());
    tree.copy(kModels / "OBJ/box.obj", "b/box.obj");
    tree.copy(kModels / "PLY/cube.ply", "a.ply");
    tree.copy(kModels / "3DS/test.png", "Textures/TEST.PNG");
    tree.copy(kModels / "3DS/IMAGE1.jpg", "z.jpg");
    // 3ds is not among the importable extensions, so this file must be missing from both the
    // expected and the imported list.
    tree.copy(kModels / "3DS/fels.3ds", "fels.3ds");
    std::string deep;
    // The file for level n lies in n nested folders, which is depth n + 1 for find: level8.obj is
    // at depth 9 and is still listed, level9.obj at depth 10 is not.
    for (int level = 1; level <= 9; ++level) {
        deep += "d" + std::to_string(level) + "/";
        tree.copy(kModels / "OBJ/box.obj", deep + "level" + std::to_string(level) + ".obj");
    }
    // A symlinked folder would import b/box.obj a second time under another path.
    fs::create_directory_symlink(tree.root / "b", tree.root / "c-link");

    // Four files near the top and the eight levels of the deep chain; find's depth 9 is the eighth directory.
    const std::vector<std::string> expected = findOracle(tree.root);
    ASSERT_EQ(expected.size(), 4u + 8u);
    ASSERT_TRUE(expected.back().ends_with("z.jpg"));
    const int32_t before = entries();
    EXPECT_EQ(AssetAction::ImportFolder(tree.root.string()), expected.size());
    flush();
    EXPECT_EQ(entries(), before + 1);

    std::vector<std::string> imported;
    for (const Asset* asset : project->assets) {
        imported.push_back(asset->filePath());
    }
    // Compares the order as well as the content: the assets must stand in the project in byte
    // order of their paths.
    EXPECT_EQ(imported, expected);
    EXPECT_TRUE(std::any_of(imported.begin(), imported.end(), [](const auto& p) { return p.ends_with("level8.obj"); }));
    // Byte order puts "Textures" before "a.ply"; the upper-case extension still names a texture.
    EXPECT_EQ(project->assets.front()->name, "TEST.PNG");
    EXPECT_EQ(project->assets.front()->assetType, Asset::typeFromExtension("png"));

    // Known paths are not imported again; a set of extensions narrows the walk.
    AssetAction::ImportFolder(tree.root.string());
    flush();
    EXPECT_EQ(project->assets.size(), imported.size());
    undo();
    undo();
    // Accepts either outcome of undo: an emptied list, or assets that are still listed but no
    // longer alive.
    EXPECT_TRUE(project->assets.empty() || !project->assets.front()->isAlive());
    const std::set<std::string> onlyImages{"png", "jpg"};
    ModelTree other;
    other.copy(kModels / "3DS/test.png", "x.png");
    other.copy(kModels / "OBJ/box.obj", "y.obj");
    // The folder holds one png and one obj, and the set, written without dots, lets only the png
    // through.
    EXPECT_EQ(AssetAction::ImportFolder(other.root.string(), &onlyImages), 1u);
}

TEST_F(EditActions, ImportFilterAndDialogs) {
    const std::string& filter = AssetAction::ImportFilter();
    // Commas separate extensions and semicolons separate groups. The first group is the union of
    // the ones after it, so a new extension has to appear both there and in the group of its kind.
    EXPECT_EQ(filter, "glb,gltf,obj,dxf,jpg,jpeg,png,ktx,h5,pcd,ply,sv,shp,h5shp,sqlite,mp3,mp4,atlas,hf,hfb,"
                      "metadata.json;glb,gltf,obj,dxf;jpg,jpeg,png;ktx;h5,pcd,ply,metadata.json;sv;shp,h5shp,sqlite;"
                      "mp3;mp4;atlas;hf,hfb");

    ModelTree tree;
    tree.copy(kModels / "PLY/cube.ply", "one.ply");
    tree.copy(kModels / "OBJ/box.obj", "two.obj");
    // The browser object keeps the request with its options and callback, so the test can read
    // what was asked and then answer in the user's place.
    AssetAction::ImportAsset();
    NFD::FileBrowser& browser = NFD::FileBrowser::instance();
    EXPECT_EQ(browser.kind, uint32_t(NFD::FileBrowser::OPEN_MULTIPLE));
    EXPECT_EQ(browser.options.message, "Import Assets");
    EXPECT_EQ(browser.options.filterList, filter);
    const std::string one = (tree.root / "one.ply").string();
    const std::string two = (tree.root / "two.obj").string();
    const int32_t before = entries();
    // The files are handed over as two, one, and the assets keep that order, unlike a folder
    // import, which sorts. Both files together make one history entry. The strings must outlive
    // the call because only their character pointers are passed.
    browser.callback(NFD::FileBrowser::ACCEPTED, {two.c_str(), one.c_str()});
    flush();
    EXPECT_EQ(entries(), before + 1);
    ASSERT_EQ(project->assets.size(), 2u);
    EXPECT_EQ(project->assets[0]->name, "two.obj");

    AssetAction::ImportAssetFolder();
    EXPECT_EQ(browser.kind, uint32_t(NFD::FileBrowser::PICK_FOLDER));
    EXPECT_EQ(browser.options.message, "Import Asset Folder");
    // A cancelled dialog reports no paths, and the two assets from before must be all there is.
    browser.callback(NFD::FileBrowser::CANCELLED, {});
    EXPECT_EQ(project->assets.size(), 2u);
}

} // namespace

namespace {

// A Potree set's folder is imported through its metadata file and named after the folder; a metadata file of
// anything else is no asset.
TEST_F(EditActions, APotreeSetIsImportedByItsMetadataFile) {
    ModelTree tree;
    // Both metadata files get the same text, so only the hierarchy and octree files beside the
    // first one tell the two folders apart.
    for (const char* part : {"scan/metadata.json", "scan/hierarchy.bin", "scan/octree.bin", "other/metadata.json"}) {
        fs::create_directories((tree.root / part).parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // AddAsset looks at the file.
        std::ofstream(tree.root / part) << "{}";
    }
    // The type argument 0 names no kind, so the point cloud type has to be worked out from the
    // files.
    Asset* set = AssetAction::AddAsset(project, (tree.root / "scan/metadata.json").string(), 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->assetType, Asset::PointCloud);
    EXPECT_EQ(set->name, "scan");
    EXPECT_EQ(AssetAction::AddAsset(project, (tree.root / "other/metadata.json").string(), 0), nullptr);
}

TEST_F(EditActions, ExportPlacesAssetsInTheNearestLayersAsOneEntry) {
    Layer* references = addLayer(stage, LayerType::Reference, "references");
    frame();
    Asset* box = AssetAction::AddAsset(project, (kModels / "OBJ/box.obj").string(), 0);
    // The import filter lists ply with the point clouds, so the cube is given the Model type
    // explicitly; it then goes to the object layer together with the box.
    Asset* cube = AssetAction::AddAsset(project, (kModels / "PLY/cube.ply").string(), Asset::Model);
    Asset* image = AssetAction::AddAsset(project, (kModels / "3DS/test.png").string(), 0);
    ASSERT_TRUE(box && cube && image);
    flush();
    Selection& selection = project->selection();
    selection.Add(box);
    selection.Add(cube);
    selection.Add(image);
    EXPECT_TRUE(AssetAction::CanExport());
    // Three assets need two layers: the two models share the object layer and the image goes to
    // the reference layer.
    EXPECT_EQ(AssetAction::ExportLayerCount(), 2u);

    const int32_t before = entries();
    AssetAction::Export();
    flush();
    EXPECT_EQ(entries(), before + 1);
    ASSERT_EQ(objects->items.size(), 2u);
    ASSERT_EQ(references->items.size(), 1u);
    EXPECT_EQ(objects->items[0]->name, "box.obj");
    EXPECT_EQ(objects->items[1]->name, "cube.ply");
    // The new items replace the assets in the selection; had the assets stayed selected as well,
    // there would be six.
    EXPECT_EQ(selection.selected().size(), 3u);
    EXPECT_TRUE(selection.selected().count(references->items[0]));

    // Items in two different layers go away with a single undo, since the export was one entry.
    undo();
    EXPECT_TRUE(objects->items.empty());
    EXPECT_TRUE(references->items.empty());
}

} // namespace
