#include "Tulm/Resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class CountingLoader : public Tulm::ResourceLoader {
public:
    Tulm::Resource* load(const std::string& path, const Options*) override {
        lastPath = path;
        return new Tulm::Resource();
    }
    Tulm::Resource* load(const void*, size_t, const Options*) override { return nullptr; }
    Tulm::Resource* loadAsync(const std::string& path, const Options* options) override { return load(path, options); }
    std::string lastPath;
};

class Pending : public Tulm::Resource {
public:
    float update() override { return ++steps >= 2 ? 1.0f : 0.5f; }
    int steps = 0;
};

} // namespace

TEST(ResourceManager, ExtensionsSearchPathsAndPendingSweep) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / ("resources" + std::to_string(::getpid()));
    fs::create_directories(root / "a" / "model.glb");
    fs::create_directories(root / "b");
    std::ofstream(root / "b" / "model.glb") << "x";
    std::ofstream(root / "b" / "photo.PNG") << "x";

    Tulm::ResourceManager manager;
    EXPECT_EQ(manager.getSearchPaths().size(), 1u);
    EXPECT_EQ(*manager.getSearchPaths().begin(), "./");
    auto* loader = static_cast<CountingLoader*>(
        manager.addLoader(std::make_unique<CountingLoader>(), {"glb", "gltf", "png"}));

    EXPECT_EQ(Tulm::ResourceManager::extensionOf("dir/archive.tar.gz"), "gz");
    EXPECT_EQ(Tulm::ResourceManager::extensionOf(".hidden"), "");
    EXPECT_EQ(Tulm::ResourceManager::extensionOf("name."), "");

    // A directory on the first search path is skipped for the file on the next one.
    manager.setSearchPaths({(root / "a").string(), (root / "b").string() + "/"});
    std::string resolved;
    ASSERT_TRUE(manager.resolvePath("model.glb", resolved));
    EXPECT_EQ(resolved, (root / "b" / "model.glb").string());
    EXPECT_TRUE(manager.resolvePath("./sub/../model.glb", resolved));
    EXPECT_FALSE(manager.resolvePath("missing.glb", resolved));

    std::unique_ptr<Tulm::Resource> r(manager.load("model.glb", nullptr));
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(loader->lastPath, (root / "b" / "model.glb").string());
    // No case folding: PNG is not png.
    EXPECT_EQ(manager.load("photo.PNG", nullptr), nullptr);
    EXPECT_EQ(manager.load("model.obj", nullptr), nullptr);

    auto* pending = new Pending();
    auto* gone = new Pending();
    pending->loader = gone->loader = loader;
    loader->pending.insert(pending);
    loader->pending.insert(gone);
    delete gone; // leaves the set
    EXPECT_EQ(manager.update(), 0u);
    EXPECT_EQ(manager.update(), 1u);
    EXPECT_TRUE(loader->pending.empty());
    delete pending;
    fs::remove_all(root);
}
