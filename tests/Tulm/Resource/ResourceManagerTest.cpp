/*
 * Checks how the resource manager turns a requested name into a file, picks a loader by the file's
 * extension, and follows resources that are still loading. Names are resolved against real files
 * in a scratch folder, but the loaders open nothing: they record what reached them and return stub
 * resources. An asynchronous load enters the loader's pending set, from which
 * ResourceManager::update() takes each resource that reports full progress. The manager owns its
 * loaders, while the resources belong to the test and point back to their loader, so they are
 * declared after the manager and go first.
 */
#include "Tulm/Resource/ResourceManager.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Counts its updates, so that a test can tell whether a collected resource was asked again.
class Pending : public Tulm::Resource {
public:
    explicit Pending(int steps) : steps(steps) {}
    float update() override {
        ++updates;
        // With steps 3 the answers are 1/3, 2/3 and 1. The comparison gives an exact 1 and holds
        // it there if more calls follow.
        return updates >= steps ? 1.0f : float(updates) / float(steps);
    }
    // Not const, because a test changes it after loading and before the first update.
    int steps;
    int updates = 0;
};

// Notes what the manager passes on. The synchronous load of a path raises the load count;
// loadAsync records the path alone.
class CountingLoader : public Tulm::ResourceLoader {
public:
    Tulm::Resource* load(const std::string& path, const Options* options) override {
        ++loads;
        lastPath = path;
        lastOptions = options;
        return new Tulm::Resource();
    }
    Tulm::Resource* load(const void*, size_t, const Options*) override { return nullptr; }
    Tulm::Resource* loadAsync(const std::string& path, const Options*) override {
        lastPath = path;
        auto* r = new Pending(2);
        // Without this the manager would not update the resource.
        addPending(r);
        return r;
    }
    int loads = 0;
    std::string lastPath;
    // The caller's pointer itself, kept for comparing addresses and not followed, as the options
    // may be gone by then.
    const Options* lastOptions = nullptr;
};

// The manager takes one loader per class, so a second one with the same behaviour needs a type of
// its own.
class OtherLoader : public CountingLoader {};

// Makes the parent folders too, since an ofstream does not create them.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

} // namespace

// Compares the text of the resolved path, not just the file it leads to. An absolute path bypasses
// the search paths and may name a directory, whereas a candidate found by searching has to be a
// file.
TEST(ResourceManager, ResolvesThroughTheSearchPathsInTheirGivenOrder) {
    ScratchFolder scratch;
    const std::string s = scratch.path().string();
    fs::create_directories(scratch / "a/model.glb"); // a directory named like the file
    touch(scratch / "b/model.glb");
    touch(scratch / "c/model.glb");
    touch(scratch / "b/sub/here.glb");
    touch(scratch / "top.glb");
    // With b/sub as the working directory, here.glb is found through ./ and ../model.glb leads to
    // b/model.glb.
    WorkingDirectory cwd(scratch / "b/sub");

    // Searching a and then b passes over a/model.glb, a directory, and returns b/model.glb. Empty
    // pieces in the list do not stand for the working directory, which is searched when written as
    // ./ in the list.
    struct Case {
        const char* what;
        std::string searchPaths;
        std::string path;
        std::string expected; // empty: not found
    } cases[] = {
        {"an absolute file", s + "/a", s + "/top.glb", s + "/top.glb"},
        {"an absolute directory passes as it is", "./", s + "/a", s + "/a"},
        {"an absolute path that is not there", "./", s + "/none.glb", ""},
        {"a directory candidate is skipped", s + "/a:" + s + "/b", "model.glb", s + "/b/model.glb"},
        {"the first given path wins", s + "/c:" + s + "/b", "model.glb", s + "/c/model.glb"},
        {"in either order", s + "/b:" + s + "/c", "model.glb", s + "/b/model.glb"},
        {"'..' is resolved", s + "/a/", "../b/model.glb", s + "/b/model.glb"},
        {"backslashes separate too", s + "/b", "sub\\..\\model.glb", s + "/b/model.glb"},
        {"'..' from the working directory climbs out of it", "./", "../model.glb", "../model.glb"},
        {"the working directory when asked for", "./", "here.glb", "./here.glb"},
        {"not the working directory unasked", s + "/a", "here.glb", ""},
        {"an empty piece is no request for it", ":" + s + "/a:", "here.glb", ""},
        {"an empty path names no file", s + "/b", "", ""},
    };
    for (const Case& c : cases) {
        Tulm::ResourceManager manager;
        manager.setSearchPaths(c.searchPaths);
        // A marker text, which shows that a failed lookup leaves the output argument alone.
        std::string resolved = "untouched";
        const bool found = manager.resolvePath(c.path, resolved);
        EXPECT_EQ(found, !c.expected.empty()) << c.what;
        EXPECT_EQ(resolved, found ? c.expected : "untouched") << c.what;
    }
}

// The text is split at colons; empty pieces are dropped and a repeated one keeps its first place,
// so b:a:b::a gives b, a. A new manager starts with ./, but setting an empty text leaves no path
// at all.
TEST(ResourceManager, SearchPathText) {
    Tulm::ResourceManager manager;
    EXPECT_EQ(manager.getSearchPaths(), std::vector<std::string>{"./"});
    struct Case {
        const char* text;
        std::vector<std::string> paths;
    } cases[] = {
        {"/opt/assets:./:../../../assets:", {"/opt/assets", "./", "../../../assets"}},
        {":./:../../../assets:", {"./", "../../../assets"}},
        {"b:a:b::a", {"b", "a"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The same manager serves all the cases, so each call must replace the list and not add to
        // it.
        manager.setSearchPaths(c.text);
        EXPECT_EQ(manager.getSearchPaths(), c.paths) << c.text;
    }
}

// The order is the asset path's pieces, then the program's folder with a closing slash, then the
// assets folder three levels above it: /a/b/c/d gives /a/assets. Relative pieces count from the
// program's folder, so ../x becomes /a/b/c/x.
TEST(ResourceManager, ProgramSearchPathsPutTheAssetPathFirst) {
    // A ./ piece becomes the program's folder, which is then listed once, in the earlier place.
    // With an empty program folder, relative pieces and both built-in entries fall away and the
    // absolute ones remain.
    struct Case {
        // Null stands for an unset variable and, like an empty text, adds no entries.
        const char* assetPath;
        std::string programFolder;
        std::vector<std::string> paths;
    } cases[] = {
        {"/opt/a:/opt/b", "/usr/lib/velmora/bin/", {"/opt/a", "/opt/b", "/usr/lib/velmora/bin/", "/usr/assets"}},
        {nullptr, "/usr/lib/velmora/bin", {"/usr/lib/velmora/bin/", "/usr/assets"}},
        {"", "/a/b/c/d", {"/a/b/c/d/", "/a/assets"}},
        {"a:b", "/a/b/c/d/", {"/a/b/c/d/a", "/a/b/c/d/b", "/a/b/c/d/", "/a/assets"}},
        {"./:/opt/a", "/a/b/c/d/", {"/a/b/c/d/", "/opt/a", "/a/assets"}},
        {"../x", "/a/b/c/d/", {"/a/b/c/x", "/a/b/c/d/", "/a/assets"}},
        {"/opt/a:rel", "", {"/opt/a"}},
    };
    Tulm::ResourceManager manager;
    for (const Case& c : cases) {
        manager.setSearchPaths(Tulm::ResourceManager::programSearchPaths(c.assetPath, c.programFolder));
        EXPECT_EQ(manager.getSearchPaths(), c.paths) << (c.assetPath ? c.assetPath : "(unset)");
    }

    // This process: the variable first, then the test program's folder and the folder three above it.
    const std::string program = fs::canonical("/proc/self/exe").string();
    // The first parent_path takes off the program's name and the next three climb.
    const std::string builtIn =
        fs::path(program).parent_path().parent_path().parent_path().parent_path().string() + "/assets";
    const char* saved = std::getenv("TULM_ASSET_PATH");
    // Copied, because setenv may change or free what getenv returned. The saved pointer is
    // afterwards only tested for null.
    const std::string previous = saved ? saved : "";
    ::setenv("TULM_ASSET_PATH", "/opt/assets", 1);
    // Without arguments the call reads the environment variable, which therefore has to be set by
    // now.
    manager.setSearchPaths(Tulm::ResourceManager::programSearchPaths());
    EXPECT_EQ(manager.getSearchPaths(),
              (std::vector<std::string>{"/opt/assets", fs::path(program).parent_path().string() + "/", builtIn}));
    // The environment belongs to the whole process, so later tests need it as it was. A variable
    // that was unset must be unset again, not set to an empty text.
    if (saved) {
        ::setenv("TULM_ASSET_PATH", previous.c_str(), 1);
    } else {
        ::unsetenv("TULM_ASSET_PATH");
    }
}

// The extension is what follows the last dot of the last path part, in its given case:
// archive.tar.gz gives gz and dir.d/file gives nothing. A dot that begins or ends the name does
// not count.
TEST(ResourceManager, ExtensionRule) {
    ScratchFolder scratch;
    // A real directory, because its .glb ending yields no extension only when the disk shows what
    // it is.
    fs::create_directories(scratch / "folder.glb");
    struct Case {
        std::string path;
        std::string extension;
    } cases[] = {
        {"Photo.PNG", "PNG"},     {"dir/archive.tar.gz", "gz"},
        {".hidden", ""},          {"name.", ""},
        {"dir.d/file", ""},       {"", ""},
        {"a/b/model.glb", "glb"}, {(scratch / "folder.glb").string(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tulm::ResourceManager::extensionOf(c.path), c.extension) << c.path;
    }
}

TEST(ResourceManager, LoadPicksTheLoaderByExtensionInAnyCase) {
    ScratchFolder scratch;
    touch(scratch / "model.glb");
    // On a case-sensitive file system these are three separate files, so the path that reaches the
    // loader must keep the spelling asked for.
    touch(scratch / "model.GLB");
    touch(scratch / "Model.Glb");
    touch(scratch / "model.obj");
    touch(scratch / "BOX.OBJ");
    fs::create_directories(scratch / "dir.glb");

    Tulm::ResourceManager manager;
    manager.setSearchPaths(scratch.path().string());
    auto* loader = static_cast<CountingLoader*>(manager.addLoader(std::make_unique<CountingLoader>(), {"glb"}));
    ASSERT_NE(loader, nullptr);
    // One loader per class: resources point at the one that made them, so it is never replaced.
    EXPECT_EQ(manager.addLoader(std::make_unique<CountingLoader>(), {"gltf"}), nullptr);
    // The refused loader must not leave its extension behind.
    EXPECT_EQ(manager.findLoader(std::string("gltf")), nullptr);

    // The test compares the address of these options, not what they hold.
    const Tulm::ResourceManager::Options options{16, 17};
    std::unique_ptr<Tulm::Resource> r(manager.load("model.glb", &options));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(loader->lastPath, (scratch / "model.glb").string());
    EXPECT_EQ(loader->lastOptions, &options);

    // Asset import takes extensions in lower case: the manager must find their loaders in any case too.
    EXPECT_EQ(manager.findLoader(std::string("GLB")), loader);
    for (const char* path : {"model.GLB", "Model.Glb"}) {
        std::unique_ptr<Tulm::Resource> any(manager.load(path, nullptr));
        EXPECT_NE(any, nullptr) << path;
        EXPECT_EQ(loader->lastPath, (scratch / path).string());
    }
    // One load of model.glb and the two in the loop.
    EXPECT_EQ(loader->loads, 3);

    // No loader for the type, a directory, a missing file: nothing reaches the loader.
    for (const char* path : {"model.obj", "dir.glb", "missing.glb"}) {
        EXPECT_EQ(manager.load(path, nullptr), nullptr) << path;
        EXPECT_EQ(manager.loadAsync(path, nullptr), nullptr) << path;
    }
    // An absolute directory does resolve, so here it is the empty extension of a directory that
    // leads to no loader.
    EXPECT_EQ(manager.load((scratch / "dir.glb").string(), nullptr), nullptr);
    EXPECT_EQ(loader->loads, 3);

    // Another class may take the extension over, whatever case either is written in.
    auto* other = static_cast<CountingLoader*>(manager.addLoader(std::make_unique<OtherLoader>(), {"glb", "OBJ"}));
    ASSERT_NE(other, nullptr);
    for (const char* path : {"model.obj", "BOX.OBJ"}) {
        std::unique_ptr<Tulm::Resource> o(manager.load(path, nullptr));
        EXPECT_NE(o, nullptr) << path;
    }
    // Both spellings of obj reach the new loader, although it was registered for OBJ.
    EXPECT_EQ(other->loads, 2);
    // Registering glb for another class leaves the first loader in place, where it can still be
    // found by its type.
    EXPECT_EQ(manager.findLoader(std::type_index(typeid(CountingLoader))), loader);
}

TEST(ResourceManager, UpdateCollectsPendingResourcesAtFullProgress) {
    ScratchFolder scratch;
    touch(scratch / "a.glb");
    Tulm::ResourceManager manager;
    manager.setSearchPaths(scratch.path().string());
    auto* loader = static_cast<CountingLoader*>(manager.addLoader(std::make_unique<CountingLoader>(), {"glb"}));

    // Three loads of one path make three separate resources, not a shared one.
    std::unique_ptr<Tulm::Resource> slow(manager.loadAsync("a.glb", nullptr));
    std::unique_ptr<Tulm::Resource> quick(manager.loadAsync("a.glb", nullptr));
    std::unique_ptr<Tulm::Resource> gone(manager.loadAsync("a.glb", nullptr));
    ASSERT_TRUE(slow && quick && gone);
    // Replaces the loader's 2 steps before the first update, so quick finishes on update 1 and
    // slow on update 3. The four updates therefore return 1, 0, 1 and 0.
    static_cast<Pending*>(slow.get())->steps = 3;
    static_cast<Pending*>(quick.get())->steps = 1;
    EXPECT_EQ(slow->loader, loader);
    EXPECT_EQ(loader->pending.size(), 3u);

    gone.reset(); // destroyed while pending: leaves the set and is never asked again
    EXPECT_EQ(loader->pending.size(), 2u);
    EXPECT_EQ(manager.update(), 1u);
    EXPECT_EQ(manager.update(), 0u);
    EXPECT_EQ(manager.update(), 1u);
    EXPECT_TRUE(loader->pending.empty());
    EXPECT_EQ(manager.update(), 0u);
    // Collected resources are not asked again, and keep their loader.
    EXPECT_EQ(static_cast<Pending*>(quick.get())->updates, 1);
    EXPECT_EQ(static_cast<Pending*>(slow.get())->updates, 3);
    EXPECT_EQ(quick->loader, loader);
}
