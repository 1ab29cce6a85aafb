// Assets: paths against the project folder, checksums against zlib, state bits and reloading.
#include "studio/document/Asset.h"

#include "studio/files/FileSystem.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"

#include "Tulm/Resource/Resource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;
namespace FileSystem = Tulm::Studio::FileSystem;
namespace Document = Tulm::Studio::IntegrationUI;

namespace {

// A resource that says when it goes.
struct CountedResource : Tulm::Resource {
    explicit CountedResource(int* deleted) : deleted(deleted) {}
    // The count lives outside the resource, so it can still be read once the resource is gone. The
    // int must therefore outlive the resource that points to it.
    ~CountedResource() override { ++*deleted; }
    int* deleted;
};

void writeFile(const fs::path& path, const std::string& bytes) {
    // An ofstream creates no folders, so a path such as models/a.glb would fail to open without
    // this step.
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a caller may checksum it on the next line. With trunc, an empty string leaves an
    // empty file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string randomBytes(size_t n, unsigned seed) {
    // The standard fixes mt19937's output for a given seed, so the same bytes come back on every
    // run and a failure can be repeated.
    std::mt19937 engine(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(engine() & 0xFF);
    }
    return bytes;
}

uint32_t zlibCrc(const std::string& bytes) {
    // A CRC started at 0 over no bytes stays 0, so an empty string gives 0 here, the value an
    // emptied file must report too.
    return static_cast<uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A project saved as <scratch>/x.vlproj.
class AssetInProject : public ::testing::Test {
protected:
    AssetInProject() {
        // mkdtemp writes the folder's name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/velmora-asset-XXXXXX";
        folder = ::mkdtemp(pattern);
        project = new Project();
        // Only the path is set, and no project file is written. Relative asset paths need nothing
        // more than its parent folder.
        project->filePath = (folder / "x.vlproj").string();
        asset = project->create<Document::Asset>("a.glb");
        project->assets.push_back(asset);
    }
    ~AssetInProject() override {
        // The project goes first, while the folder its assets point into still exists.
        Project::dispose(project);
        fs::remove_all(folder);
    }

    // The counter has 16 bits and may wrap, so compare revisions for equality or cast their
    // difference back to uint16_t.
    uint16_t revision() const { return asset->referenceInfo()->revision; }

    fs::path folder;
    Project* project;
    Document::Asset* asset;
};

using Asset = AssetInProject;

TEST_F(Asset, RelativePathResolvesAgainstTheProjectFolder) {
    // Neither the file nor models/ exists yet, so the path has to be normalised without their
    // help.
    asset->setFilePath("models/../models/a.glb", false);
    EXPECT_EQ(asset->filePath(), (folder / "models/a.glb").string());
    EXPECT_TRUE(asset->state & Document::Asset::FileMissing);
    EXPECT_TRUE(asset->isBroken());
    EXPECT_EQ(asset->pendingFlags, 0u); // refreshState consumed the re-check
    EXPECT_EQ(asset->relativePath(""), "models/a.glb");
    // An empty base stands for the project folder. From <folder>/other the way leads one step up
    // first, hence the "../"; that folder need not exist.
    EXPECT_EQ(asset->relativePath((folder / "other").string()), "../models/a.glb");

    writeFile(folder / "models/a.glb", "glTF");
    // Writing the file does not touch the asset; recheck() clears FileMissing. The checksum is in
    // place afterwards too, although setFilePath was called with false.
    asset->recheck();
    EXPECT_FALSE(asset->state & Document::Asset::FileMissing);
    EXPECT_TRUE(asset->isUsable());
    EXPECT_EQ(asset->checksum(), zlibCrc("glTF"));

    // Setting the same path again, with or without the checksum, costs nothing.
    const int32_t changes = project->changeCounter();
    const uint16_t before = revision();
    // One spelling is absolute and the other relative, so the comparison with the stored path has
    // to come after resolving.
    asset->setFilePath((folder / "models/a.glb").string(), false);
    asset->setFilePath("models/a.glb", true);
    EXPECT_EQ(project->changeCounter(), changes);
    EXPECT_EQ(revision(), before);

    // A project without a file resolves against the working directory.
    project->filePath.clear();
    asset->setFilePath("b.png", false);
    EXPECT_EQ(asset->filePath(), (fs::current_path() / "b.png").string());
}

TEST_F(Asset, ChecksumOfARealFileEqualsZlibs) {
    // Several whole chunks and a remainder, so that the chunked reading shows.
    const std::string bytes = randomBytes(3 * 4096 + 123, 7);
    writeFile(folder / "cloud.ply", bytes);
    EXPECT_EQ(asset->setFilePath("cloud.ply", true), zlibCrc(bytes));
    // The second argument caps the bytes read from the start: 4096 of the 12411 here, which gives
    // the sum of the first 4096 bytes alone.
    EXPECT_EQ(FileSystem::checksum(folder / "cloud.ply", 4096), zlibCrc(bytes.substr(0, 4096)));

    const fs::path system = "/usr/share/common-licenses/GPL-3";
    // The file is not present on every system; without it the test rests on the random bytes
    // alone.
    if (fs::exists(system)) {
        std::ifstream in(system, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(FileSystem::checksum(system, UINT64_MAX), zlibCrc(text));
    }
}

TEST_F(Asset, FileChangedWhileLoadedIsUnloadedAtTheNextUpdate) {
    writeFile(folder / "a.glb", "first");
    asset->setFilePath("a.glb", true);
    int deleted = 0;
    asset->setResource(std::make_unique<CountedResource>(&deleted));
    const uint16_t before = revision();
    const int32_t changes = project->changeCounter();

    writeFile(folder / "a.glb", "second version");
    EXPECT_EQ(asset->updateChecksum(), zlibCrc("second version"));
    EXPECT_TRUE(asset->state & Document::Asset::ReloadRequested);
    EXPECT_TRUE(asset->isBroken());
    EXPECT_EQ(project->changeCounter(), changes + 1);
    // updateChecksum() only marks the asset. The resource stays alive until the next update, so
    // code that still uses it in between does not lose it.
    EXPECT_EQ(deleted, 0);

    project->update();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(asset->resource(), nullptr);
    EXPECT_FALSE(asset->state & Document::Asset::ReloadRequested);
    // The subtraction is done in int; the cast brings a wrapped counter back into range. From
    // 65534 to 1 it gives -65533, which becomes 3.
    EXPECT_EQ(uint16_t(revision() - before), 3); // two in refreshState, one in unload

    // Emptied: a readable empty file is a change too, though its checksum is 0.
    asset->setResource(std::make_unique<CountedResource>(&deleted));
    writeFile(folder / "a.glb", "");
    EXPECT_EQ(asset->updateChecksum(), 0u);
    EXPECT_TRUE(asset->state & Document::Asset::ReloadRequested);
    // The asset's own update() unloads as well, without going through the project.
    asset->update();
    EXPECT_EQ(deleted, 2);
}

TEST_F(Asset, MissingOrSpecialFilesKeepTheOldChecksum) {
    writeFile(folder / "a.glb", "content");
    const uint32_t known = asset->setFilePath("a.glb", true);
    fs::remove(folder / "a.glb");
    const int32_t changes = project->changeCounter();
    // With the file gone there is nothing to sum, so the last known value is returned. FileMissing
    // is checked only after recheck().
    EXPECT_EQ(asset->updateChecksum(), known);
    EXPECT_EQ(project->changeCounter(), changes); // no content change counted
    asset->recheck();
    EXPECT_TRUE(asset->state & Document::Asset::FileMissing);

    // A FIFO or a directory is not a file: the checksum must not wait on it.
    const fs::path fifo = folder / "pipe.glb";
    // Opening a FIFO for reading normally blocks until a writer opens it, so a checksum that
    // skipped the file type check would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileSystem::isRegularFile(fifo));
    bool failed = false;
    // 0 is also the sum of an empty file, so the result alone cannot show a failure; the flag
    // does.
    EXPECT_EQ(FileSystem::checksum(fifo, UINT64_MAX, &failed), 0u);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(FileSystem::isRegularFile(folder));
    // The FIFO exists, yet it counts as missing. The checksum stays that of a.glb, although the
    // path has moved on.
    asset->setFilePath("pipe.glb", true);
    EXPECT_TRUE(asset->state & Document::Asset::FileMissing);
    EXPECT_EQ(asset->checksum(), known);
}

TEST_F(Asset, TypeComesFromTheExtensionInAnyCase) {
    struct Case {
        const char* path;
        int32_t type;
    };
    // The whole extension decides: h5 and h5shp give different types. The dot in dir.png/file
    // belongs to a folder and does not count.
    const Case cases[] = {
        {"a.png", Document::Asset::Texture},
        {"A.PNG", Document::Asset::Texture},
        {"b.JpEg", Document::Asset::Texture},
        {"sky.ktx", Document::Asset::IBL},
        {"m.gltf", Document::Asset::Model},
        {"m.DXF", Document::Asset::Model},
        {"c.pcd", Document::Asset::PointCloud},
        {"c.h5", Document::Asset::PointCloud},
        {"s.sv", Document::Asset::StreetView},
        {"v.h5shp", Document::Asset::VectorMap},
        {"v.sqlite", Document::Asset::VectorMap},
        {"x.mp3", Document::Asset::Audio},
        {"x.mp4", Document::Asset::Video},
        {"f.atlas", Document::Asset::Atlas},
        {"t.hfb", Document::Asset::HeightField},
        {"noextension", Document::Asset::Unknown},
        {"archive.tar.gz", Document::Asset::Unknown},
        {"dir.png/file", Document::Asset::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Document::Asset::typeForPath(c.path), c.type) << c.path;
    }
    EXPECT_STREQ(Document::Asset::typeLabelOf(Document::Asset::PointCloud), "Point Cloud");
    EXPECT_STREQ(Document::Asset::typeLabelOf(99), "Unknown");
}

TEST_F(Asset, DictionaryFindsAssetsByPathOnceRebuilt) {
    writeFile(folder / "models/a.glb", "x");
    asset->setFilePath("models/a.glb", true);
    EXPECT_EQ(project->findAssetByPath("models/a.glb"), nullptr); // not rebuilt yet
    project->update();
    EXPECT_EQ(project->findAssetByPath("models/a.glb"), asset);
    EXPECT_EQ(project->findAssetByPath((folder / "models/a.glb").string()), asset);
    // The file is still on disk; the removed state alone takes the asset out of the dictionary at
    // the next rebuild.
    asset->setRemoved(true);
    project->update();
    EXPECT_EQ(project->findAssetByPath("models/a.glb"), nullptr);
}

} // namespace
