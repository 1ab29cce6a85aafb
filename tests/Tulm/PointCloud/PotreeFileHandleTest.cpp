// Which paths are Potree 2.0 sets, in both forms, and reading their parts: paths resolved as the set's readers
// resolve them, HDF5 files told by their exact extension and their three links, sets on files nobody may write.
#include "CloudSetTestSupport.h"
#include "PotreeTestSupport.h"

#include "Tulm/PointCloud/PointCloudImplPotree.h"
#include "Tulm/PointCloud/detail/PotreeFileHandle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;
using Tulm::Potree::FileHandle;
using Tulm::Potree::FileHandleStream;

// Checks which paths FileHandle accepts as a set and what FileHandleStream then reads from its
// parts. A handle is opened on the set first; a stream made from it opens one part by name and
// reads by byte offset, whether that part is a file in a directory or a dataset in an HDF5 file.
// The sets are created in a TempFolder, and checks that need HDF5 files are skipped when h5py is
// absent.
TEST(PotreeFileHandle, PathsResolveDotsSeparatorsAndATrailingSeparator) {
    // A trailing separator of either kind drops the last component, so "/a/b/set/" becomes "/a/b"
    // and "set/" becomes ".". Backslashes count as separators, and an empty path stays empty.
    const struct {
        const char* given;
        const char* resolved;
    } cases[] = {
        {"/a/b/set", "/a/b/set"},     {"/a/./b//set", "/a/b/set"}, {"/a/x/../b/set", "/a/b/set"},
        {"\\a\\b\\set", "/a/b/set"}, {"/a/b/set/", "/a/b"},       {"/a/b/set\\", "/a/b"},
        {"set/", "."},               {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileHandle::normalise(c.given), c.resolved) << c.given;
    }
}

TEST(PotreeFileHandle, SetsAreCompleteDirectoriesOrH5FilesWithTheThreeLinks) {
    TempFolder folder;
    const potreetest::Set set;
    const auto built = potreetest::build(set, {{0, {{1, 1, 1}}}});
    const std::string dir = potreetest::writeDirectory(folder, "set", set, built);
    const std::string lacking = potreetest::writeDirectory(folder, "lacking", set, built);
    // This copy differs from the accepted set only in the absent octree.bin, so its refusal comes
    // from that one part.
    std::filesystem::remove(lacking + "/octree.bin");
    std::filesystem::create_directories(dir + "/inner");
    // The folder x is never created, so the path through "x/.." is accepted only if the dots are
    // resolved in the text before the file system sees them.
    const struct {
        std::string path;
        bool set;
        bool h5;
    } base[] = {
        {dir, true, false},
        {dir + "/inner/", true, false}, // examined as its parent
        {dir + "/", false, false},      // the folder holding the set
        {folder.path + "/x/../set", true, false},
        {lacking, false, false},
        {folder.file("missing"), false, false},
        {dir + "/metadata.json", false, false},
    };
    // The return value, ok(), the inverse of failed() and the static isDataSet() must all give the
    // same verdict for a path.
    for (const auto& c : base) {
        FileHandle handle;
        EXPECT_EQ(handle.open(c.path), c.set) << c.path;
        EXPECT_EQ(handle.ok(), c.set) << c.path;
        EXPECT_EQ(handle.failed(), !c.set) << c.path;
        EXPECT_EQ(Tulm::PointCloudImplPotree::isDataSet(c.path.c_str()), c.set) << c.path;
    }
    // Placed after the directory cases, so those are checked even where the HDF5 part is skipped.
    if (!cloudtest::haveH5py()) {
        GTEST_SKIP() << "python3-h5py is not installed";
    }
    const std::string h5 = folder.file("set.h5");
    ASSERT_TRUE(cloudtest::write("potree " + h5 + " --h5 --points 50"));
    // The same content under an upper-case extension must be refused, which shows that the
    // comparison is case-sensitive.
    std::filesystem::copy_file(h5, folder.file("set.H5"));
    // A valid HDF5 file with only two of the three links; the one it lacks is "r".
    const char* noRoot = "f = h5py.File(sys.argv[1], 'w')\n"
                         "f['metadata.json'] = np.zeros(4, np.uint8)\nf['hierarchy.bin'] = np.zeros(4, np.uint8)\n";
    ASSERT_TRUE(cloudtest::python(folder.path, noRoot, folder.file("noroot.h5")));
    const struct {
        std::string path;
        bool set;
    } forms[] = {{h5, true}, {folder.file("set.H5"), false}, {folder.file("noroot.h5"), false}};
    for (const auto& c : forms) {
        FileHandle handle;
        EXPECT_EQ(handle.open(c.path), c.set) << c.path;
        // isH5() reports the form, not success: it is true for noroot.h5 although open() refuses
        // that file, and false for set.H5.
        EXPECT_EQ(handle.isH5(), c.set || c.path.ends_with("noroot.h5")) << c.path;
        EXPECT_EQ(Tulm::PointCloud::kindOf(c.path.c_str()) == Tulm::PointCloud::Kind::POTREE, c.set) << c.path;
    }
}

TEST(PotreeFileHandle, PartsReadByOffsetInBothForms) {
    if (!cloudtest::haveH5py()) {
        GTEST_SKIP() << "python3-h5py is not installed";
    }
    TempFolder folder;
    // The same bytes as a file and as datasets of one- and four-byte elements.
    std::string bytes;
    // Each byte equals its own offset, so a value that was read tells where it came from.
    for (int i = 0; i < 64; ++i) {
        bytes.push_back(char(i));
    }
    const std::string dir = potreetest::writeDirectory(folder, "set", "{}", "", bytes);
    // The view turns the 64 bytes into 16 little-endian four-byte elements without changing them.
    // The metadata here is no JSON, so opening a set must not depend on parsing it.
    const char* script = "f = h5py.File(sys.argv[1], 'w')\nb = np.arange(64, dtype=np.uint8)\n"
                         "f['metadata.json'] = b\nf['hierarchy.bin'] = b\nf['r'] = b\nf['r4'] = b.view('<u4')\n";
    const std::string h5 = folder.file("set.h5");
    ASSERT_TRUE(cloudtest::python(folder.path, script, h5));
    const struct {
        std::string set;
        std::string part;
    } parts[] = {{dir, "octree.bin"}, {h5, "r"}, {h5, "r4"}};
    for (const auto& p : parts) {
        FileHandle handle;
        ASSERT_TRUE(handle.open(p.set)) << p.set;
        FileHandleStream stream(handle);
        ASSERT_TRUE(stream.open(p.part)) << p.part;
        // Sizes are in bytes for every form; for r4 a count of elements would give 16.
        EXPECT_EQ(stream.size(), 64u) << p.part;
        uint8_t got[16] = {};
        // Offsets are in bytes as well: 16 bytes from offset 8 are the values 8 to 23, which in r4
        // are elements 2 to 5.
        EXPECT_EQ(stream.read(got, 8, 16), 16u) << p.part;
        EXPECT_EQ(got[0], 8) << p.part;
        EXPECT_EQ(got[15], 23) << p.part;
        // Past the end only what is there.
        EXPECT_EQ(stream.read(got, 56, 16), 8u) << p.part;
        // Offset 80 lies wholly beyond the 64 bytes, so the read gives 0 and not some remainder
        // computed from 64 - 80.
        EXPECT_EQ(stream.read(got, 80, 16), 0u) << p.part;
    }
    FileHandle handle;
    ASSERT_TRUE(handle.open(h5));
    FileHandleStream missing(handle);
    LogCapture log;
    EXPECT_FALSE(missing.open("r7"));
    EXPECT_TRUE(missing.failed());
    EXPECT_TRUE(log.contains("FileHandleStream::open() -> failed to find dataset : r7"));
    uint8_t none[4];
    // After a failed open the stream can still be asked to read and delivers nothing.
    EXPECT_EQ(missing.read(none, 0, 4), 0u);
}

// Parts are opened for reading only: a set on files that cannot be written opens and reads.
TEST(PotreeFileHandle, ASetOnFilesNobodyMayWriteOpens) {
    TempFolder folder;
    const potreetest::Set set;
    const auto built = potreetest::build(set, {{0, {{1, 1, 1}, {2, 2, 2}}}});
    const std::string dir = potreetest::writeDirectory(folder, "set", set, built);
    // Files and folder both lose their write permission, so opening a part for reading and writing
    // would fail for an ordinary user. The folder gets it back at the end, since removing its
    // entries needs write access to it.
    for (const char* part : {"metadata.json", "hierarchy.bin", "octree.bin"}) {
        ::chmod((dir + "/" + part).c_str(), 0444);
    }
    ::chmod(dir.c_str(), 0555);
    FileHandle handle;
    ASSERT_TRUE(handle.open(dir));
    for (const char* part : {"metadata.json", "hierarchy.bin", "octree.bin"}) {
        FileHandleStream stream(handle);
        EXPECT_TRUE(stream.open(part)) << part;
    }
    // The superuser may write any file of a normal file system, but no one may write a sysfs attribute.
    const char* readOnly = "/sys/devices/system/cpu/online";
    // Permission bits do not hold back the superuser, so the checks above prove nothing when run
    // as root. This branch covers that case and runs only if the attribute can be read.
    if (::geteuid() == 0 && ::access(readOnly, R_OK) == 0) {
        ::chmod(dir.c_str(), 0755);
        std::filesystem::remove(dir + "/octree.bin");
        // The set stays complete, because the link stands in under the name of the part just
        // removed.
        std::filesystem::create_symlink(readOnly, dir + "/octree.bin");
        FileHandle linked;
        ASSERT_TRUE(linked.open(dir));
        FileHandleStream stream(linked);
        EXPECT_TRUE(stream.open("octree.bin"));
        char text[8] = {};
        // The text depends on the machine's processors, so only the arrival of some bytes is
        // checked.
        EXPECT_GT(stream.read(text, 0, sizeof(text)), 0u);
    }
    ::chmod(dir.c_str(), 0755);
}

} // namespace
