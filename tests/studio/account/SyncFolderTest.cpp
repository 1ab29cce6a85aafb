/*
 * Checks that paths opened, removed or created through a folder handle stay below that folder, and
 * that a download written beside its target replaces it only on commit. Each test builds a fresh
 * scratch layout, with links leading out of the project, and opens a SyncFolder on its root. For a
 * download, openParent gives a descriptor of the target's folder, on which AsideDownload then
 * creates, writes and commits; the caller closes that descriptor itself.
 */
#include "studio/account/detail/SyncFolder.h"

#include "ScratchFolder.h"
#include "SyncFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using Tulm::Studio::IntegrationUI::AsideDownload;
using Tulm::Studio::IntegrationUI::SyncFolder;

namespace {

// A project folder with a file, a folder, a link that stays inside and links that lead out.
struct Layout {
    // Must stay the first member: the two paths below are built from it.
    ScratchFolder scratch;
    std::filesystem::path root = scratch / "project";
    std::filesystem::path outside = scratch / "outside";
    Layout() {
        velmoratest::writeBytes(root, "a.glb", 10, 1);
        velmoratest::writeBytes(root, "models/b.glb", 10, 2);
        velmoratest::writeBytes(outside, "secret.txt", 10, 3);
        // A relative target is resolved from the link's own folder, so this one leads to the
        // project's models.
        std::filesystem::create_symlink("models", root / "inside");
        std::filesystem::create_symlink(outside, root / "out");
        std::filesystem::create_symlink(outside / "secret.txt", root / "secret.txt");
        std::filesystem::create_symlink("../outside/secret.txt", root / "models/up.txt");
    }
};

// Closes the descriptor at once, since only whether the path could be opened matters.
bool opens(const SyncFolder& folder, const std::string& path) {
    const int fd = folder.openFile(path);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd >= 0;
}

} // namespace

TEST(SyncFolder, PathsStayBelowTheFolder) {
    Layout layout;
    const auto folder = SyncFolder::open(layout.root.string());
    ASSERT_TRUE(folder);
    EXPECT_FALSE(SyncFolder::open((layout.root / "a.glb").string())) << "a file is no folder";
    const struct {
        const char* path;
        bool opens;
    } cases[] = {
        {"a.glb", true},
        {"models/b.glb", true},
        {"./models/b.glb", true},
        {"inside/b.glb", true},
        {"models", false}, // a folder is no file
        {"../outside/secret.txt", false},
        {"models/../a.glb", false},
        {"/etc/passwd", false},
        {"out/secret.txt", false},
        {"secret.txt", false},
        {"models/up.txt", false},
        {"", false},
    };
    // "inside/b.glb" opens because its link ends below the root, while "models/../a.glb" is
    // refused although it would end there too: a ".." part is not accepted even when it leads back
    // inside.
    for (const auto& c : cases) {
        EXPECT_EQ(opens(*folder, c.path), c.opens) << c.path;
    }
    // Removing takes a link itself, never what it points at, and nothing through a link that leaves.
    EXPECT_TRUE(folder->remove("secret.txt"));
    // A plain exists would follow the link to the outside file, which must still stand, so a link
    // left behind is visible only through its own status.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(layout.root / "secret.txt")));
    EXPECT_FALSE(folder->remove("out/secret.txt"));
    EXPECT_FALSE(folder->remove("../outside/secret.txt"));
    EXPECT_TRUE(std::filesystem::exists(layout.outside / "secret.txt"));
    EXPECT_TRUE(folder->remove("never/there.glb")) << "a missing file is gone already";

    // Parents are made below the folder, never through a link that leaves it.
    int parent = folder->openParent("new/deep/c.glb", true);
    // The descriptor is that of "new/deep", the last folder of the path; c.glb itself is not
    // created.
    EXPECT_GE(parent, 0);
    ::close(parent);
    EXPECT_TRUE(std::filesystem::is_directory(layout.root / "new/deep"));
    EXPECT_LT(folder->openParent("out/made/c.glb", true), 0);
    EXPECT_FALSE(std::filesystem::exists(layout.outside / "made"));
    EXPECT_LT(folder->openParent("../x/c.glb", true), 0);
}

TEST(SyncFolder, AsideFilesReplaceOnlyWhenCommitted) {
    Layout layout;
    const auto folder = SyncFolder::open(layout.root.string());
    ASSERT_TRUE(folder);
    const std::string before = velmoratest::readBytes(layout.root / "a.glb");
    // The parent of a plain name is the root, so this one descriptor serves both downloads below.
    int parent = folder->openParent("a.glb", false);
    ASSERT_GE(parent, 0);
    {
        AsideDownload file;
        ASSERT_TRUE(file.create(parent, "a.glb"));
        ASSERT_TRUE(file.write("new", 3));
        // Size and checksum follow the bytes as they are written, so they can be compared with the
        // expected ones before anything is committed.
        EXPECT_EQ(file.size(), 3u);
        EXPECT_EQ(file.checksum(), velmoratest::zlibCrc("new"));
        EXPECT_TRUE(file.finish());
        // Dropped without a commit: the old file stays and nothing is left beside it.
    }
    EXPECT_EQ(velmoratest::readBytes(layout.root / "a.glb"), before);
    {
        AsideDownload file;
        ASSERT_TRUE(file.create(parent, "secret.txt"));
        ASSERT_TRUE(file.write("new", 3));
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(velmoratest::readBytes(layout.root / "secret.txt"), "new") << "the link is replaced by the file";
    EXPECT_EQ(velmoratest::readBytes(layout.outside / "secret.txt").size(), 10u) << "what it pointed at is untouched";
    ::close(parent);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(layout.root)) {
        ++entries;
    }
    // Counts the top level only, without following links, so b.glb and the files outside do not
    // add to it.
    EXPECT_EQ(entries, 5u) << "a.glb, models, inside, out, secret.txt, and nothing left beside them";
}
