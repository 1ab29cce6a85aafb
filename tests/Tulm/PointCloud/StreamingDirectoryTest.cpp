// Output directories of the streaming conversion under the private cache root.
#include "PointCloudTestSupport.h"

#include "Tulm/PointCloud/StreamingDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

using namespace Tulm::PointCloudFileFormat;
using pointcloudtest::LogCapture;
using pointcloudtest::TempFolder;

namespace {

class StreamingDirectory : public testing::Test {
protected:
    void SetUp() override {
        const char* previous = std::getenv("XDG_CACHE_HOME");
        hadCache = previous != nullptr;
        previousCache = previous ? previous : "";
        ::setenv("XDG_CACHE_HOME", cache.path.c_str(), 1);
        clearStreamingDirectories();
    }
    void TearDown() override {
        clearStreamingDirectories();
        if (hadCache) {
            ::setenv("XDG_CACHE_HOME", previousCache.c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    std::string source(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(sources.file(relative)).parent_path());
        return sources.write(relative, "");
    }
    std::string processDir() const { return cache.path + "/velmora/streaming/" + std::to_string(::getpid()); }

    TempFolder cache;
    TempFolder sources;
    bool hadCache = false;
    std::string previousCache;
};

mode_t modeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

} // namespace

TEST_F(StreamingDirectory, OneNewPrivateDirectoryPerSource) {
    const std::string site = source("scans/site.pcd");
    const std::string dir = streamingDirectory(site);
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::regex_match(dir, std::regex(processDir() + "/scans_site_pcd_[0-9]{1,3}")));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(modeOf(cache.path + "/velmora/streaming"), 0700u);
    EXPECT_EQ(modeOf(processDir()), 0700u);
    EXPECT_EQ(modeOf(dir), 0700u);

    // The same file through another path is the same source.
    EXPECT_EQ(streamingDirectory(sources.path + "/scans/../scans/./site.pcd"), dir);
    const std::string cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(sources.path);
    EXPECT_EQ(streamingDirectory("scans/site.pcd"), dir);
    std::filesystem::current_path(cwd);

    std::filesystem::create_symlink(site, sources.file("link.pcd"));
    EXPECT_EQ(streamingDirectory(sources.file("link.pcd")), dir);

    // The process holds the lock of its folder while it runs.
    const int fd = ::open((processDir() + "/.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);

    // Forgetting gives the source a new directory next time, and leaves the old one on disk.
    clearStreamingDirectories();
    const std::string again = streamingDirectory(site);
    EXPECT_NE(again, dir);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST_F(StreamingDirectory, NamesakesNeverShareADirectory) {
    const std::string a = streamingDirectory(source("a/scans/site.pcd"));
    const std::string b = streamingDirectory(source("b/scans/site.pcd"));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);

    // With every other number taken, the third namesake gets the one free name, never one that exists.
    int free = -1;
    for (int n = 0; n < 1000; ++n) {
        const std::string name = processDir() + "/scans_site_pcd_" + std::to_string(n);
        if (!std::filesystem::exists(name)) {
            if (free < 0) {
                free = n;
                continue;
            }
            std::filesystem::create_directory(name);
        }
    }
    ASSERT_GE(free, 0);
    EXPECT_EQ(streamingDirectory(source("c/scans/site.pcd")), processDir() + "/scans_site_pcd_" + std::to_string(free));
    LogCapture log;
    EXPECT_EQ(streamingDirectory(source("d/scans/site.pcd")), "");
    EXPECT_TRUE(log.contains("[FATAL] PointCloudFileFormat::streamingDirectory() -> cannot create folder"));

    // Forgetting one source leaves the others.
    forgetStreamingDirectory(sources.file("a/scans/site.pcd"));
    EXPECT_EQ(streamingDirectory(sources.file("b/scans/site.pcd")), b);
}

TEST_F(StreamingDirectory, NamesAreNFCAndNamesakesInOtherFormsStayApart) {
    // "Cafe" with a combining acute accent, and the same name precomposed: two files on Linux.
    const std::string decomposed = streamingDirectory(source("Scans/Cafe\xCC\x81.pcd"));
    const std::string composed = streamingDirectory(source("Scans/Caf\xC3\xA9.pcd"));
    EXPECT_TRUE(std::regex_match(decomposed, std::regex(processDir() + "/Scans_Caf\xC3\xA9_pcd_[0-9]+")));
    EXPECT_TRUE(std::regex_match(composed, std::regex(processDir() + "/Scans_Caf\xC3\xA9_pcd_[0-9]+")));
    EXPECT_NE(decomposed, composed);

    // A very long name is shortened to fit a file name, never cut inside a character.
    const std::string longName = streamingDirectory(source("Scans/" + std::string(79, 'a') + "\xC3\xA9" + ".pcd"));
    ASSERT_FALSE(longName.empty());
    EXPECT_NE(longName.find("/Scans_" + std::string(79, 'a') + "_pcd_"), std::string::npos);
}

TEST_F(StreamingDirectory, TheRootMustBeAPrivateFolderOfThisUser) {
    // An existing root open to others is closed; a root that is a link is refused.
    std::filesystem::create_directories(cache.path + "/velmora/streaming");
    ::chmod((cache.path + "/velmora/streaming").c_str(), 0755);
    EXPECT_EQ(streamingRoot(), cache.path + "/velmora/streaming");
    EXPECT_EQ(modeOf(cache.path + "/velmora/streaming"), 0700u);

    TempFolder elsewhere;
    std::filesystem::remove(cache.path + "/velmora/streaming");
    std::filesystem::create_directory_symlink(elsewhere.path, cache.path + "/velmora/streaming");
    LogCapture log;
    EXPECT_EQ(streamingDirectory(source("scans/site.pcd")), "");
    EXPECT_TRUE(log.contains("not a folder of this user"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path));
}
