/*
 * Checks where a project's download list lives and how its JSON is read back into items. Lists are
 * written through the shared fixture or as raw text, always to the same path, and one vector of
 * items and one skip count serve the whole reading test, so each read must also replace what the
 * last one left. Status and skip count are separate answers: an item that cannot be used is
 * counted and passed over, while a list that is broken as a whole gives no items.
 */
#include "studio/account/LocalDownloadList.h"

#include "CapturedLog.h"
#include "ScratchFolder.h"
#include "SyncFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using Tulm::Studio::IntegrationUI::LocalDownloadList;

TEST(LocalDownloadList, SitsBesideTheProjectFile) {
    EXPECT_EQ(LocalDownloadList::pathOf("/p/mall.vlproj"), "/p/mall.download.asset");
    // Only the last extension goes: the inner dot of "a.b" stays part of the name.
    EXPECT_EQ(LocalDownloadList::pathOf("/p/a.b.vlproj"), "/p/a.b.download.asset");
}

TEST(LocalDownloadList, ReadsTheSaversFormatAndSkipsWhatDoesNotRead) {
    ScratchFolder folder;
    const std::string list = (folder / "mall.download.asset").string();
    velmoratest::writeDownloadList(list, {{"mall.vlproj", 0xCBF43926u, 1234},
                                          {"models/\xc3\x84.glb", 7, (uint64_t(1) << 32) + 5},
                                          {"../outside.png", 1, 2}});
    std::vector<LocalDownloadList::Item> items;
    // Starts at a number that no case expects, so the zero below shows that read wrote it.
    size_t skipped = 9;
    ASSERT_EQ(LocalDownloadList::read(list, items, &skipped), LocalDownloadList::Read);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(skipped, 0u);
    EXPECT_EQ(items[0].path, "mall.vlproj");
    EXPECT_EQ(items[0].checksum, 0xCBF43926u);
    EXPECT_EQ(items[1].size, (uint64_t(1) << 32) + 5) << "sizes of 4 GiB and more keep their 64 bits";
    EXPECT_EQ(items[2].path, "../outside.png") << "read as listed: its users refuse it";

    // The AR expansion's lists hold sizes of 4 GiB and more wrapped to 32 bits: the listed file beside the list gives
    // them back whole, when its size wraps to the listed one.
    const uint64_t huge = (uint64_t(1) << 32) + 5;
    std::ofstream(folder / "big.bin").close();
    // Sets the length without writing data, so a file system with sparse files needs hardly any
    // room for it.
    std::filesystem::resize_file(folder / "big.bin", huge);
    // 2^32 + 5 taken modulo 2^32 is 5, so an entry listing 5 fits the file and one listing 6 does
    // not.
    velmoratest::writeDownloadList(list, {{"big.bin", 1, 5}, {"big.bin", 1, 6}, {"./big.bin", 1, 5}, {"gone.bin", 1, 5}});
    ASSERT_EQ(LocalDownloadList::read(list, items), LocalDownloadList::Read);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].size, huge) << "wrapped";
    EXPECT_EQ(items[1].size, 6u) << "another size stays as listed";
    EXPECT_EQ(items[2].size, huge);
    EXPECT_EQ(items[3].size, 5u) << "no file";

    const struct {
        const char* name;
        std::string text;
        LocalDownloadList::Status status;
        size_t items;
        size_t skipped;
    } cases[] = {
        {"not JSON", "{\"assets\": [", LocalDownloadList::Unreadable, 0, 0},
        {"no assets", "{\"files\": []}", LocalDownloadList::Unreadable, 0, 0},
        {"assets not an array", "{\"assets\": {}}", LocalDownloadList::Unreadable, 0, 0},
        {"an empty list", "{\"assets\": []}", LocalDownloadList::Read, 0, 0},
        {"items of the wrong kinds",
         "{\"assets\": [{\"path\": \"a\", \"checksum\": 1, \"size\": 2}, {\"path\": 3, \"checksum\": 1, \"size\": 2},"
         " {\"path\": \"b\", \"checksum\": 4294967296, \"size\": 2}, {\"path\": \"c\", \"checksum\": -1, \"size\": 2},"
         " {\"path\": \"d\", \"checksum\": 1}, {\"path\": \"e\", \"checksum\": 1, \"size\": 1.5}, 7]}",
         LocalDownloadList::Read, 1, 6},
        {"nested past the bound", std::string(100000, '[') + std::string(100000, ']'), LocalDownloadList::Unreadable, 0,
         0},
    };
    // Of the seven items of the wrong kinds only "a" is read: a path that is a number, a checksum
    // of 2^32 (one past 32 bits), a negative checksum, no size, a fractional size and a bare 7
    // make the six skipped.
    for (const auto& c : cases) {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before read opens it.
        std::ofstream(list, std::ios::binary | std::ios::trunc) << c.text;
        CapturedLog log;
        EXPECT_EQ(LocalDownloadList::read(list, items, &skipped), c.status) << c.name;
        EXPECT_EQ(items.size(), c.items) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
    EXPECT_EQ(LocalDownloadList::read((folder / "none.download.asset").string(), items), LocalDownloadList::Missing);
    EXPECT_EQ(LocalDownloadList::read(folder.path().string(), items), LocalDownloadList::Missing) << "a folder";
}
