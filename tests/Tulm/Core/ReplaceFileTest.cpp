// Replacing a file through a file written beside it: the bytes and the mode asked for on success, and on every
// failure the reason, the old file as it was and nothing left beside it.
#include "Tulm/Core/ReplaceFile.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

unsigned defaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

// Files may grow to `bytes` at most while it lives: a write past it fails with EFBIG as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);
    }

private:
    rlimit previous{};
    void (*handler)(int) = nullptr;
};

struct Case {
    const char* name;
    const char* target; // below the scratch folder
    const char* old;    // what is there first, null for nothing
    unsigned oldMode;   // of the old file
    Tulm::FileMode mode;
    rlim_t sizeLimit;    // 0: none
    bool folderAtTarget; // a folder stands where the file goes
    Tulm::FileReplaced::Failure failure;
    int error;
    unsigned wantMode; // on success; 0 for the usual mode under the mask
};

const Case cases[] = {
    {"new file", "a.txt", nullptr, 0, Tulm::FileMode::KEEP, 0, false, Tulm::FileReplaced::NONE, 0, 0},
    {"keeps the old mode", "a.txt", "old", 0640, Tulm::FileMode::KEEP, 0, false, Tulm::FileReplaced::NONE, 0, 0640},
    {"private over a shared file", "a.txt", "old", 0644, Tulm::FileMode::PRIVATE, 0, false, Tulm::FileReplaced::NONE, 0,
     0600},
    {"private new file", "a.txt", nullptr, 0, Tulm::FileMode::PRIVATE, 0, false, Tulm::FileReplaced::NONE, 0, 0600},
    {"full disk", "a.txt", "old", 0644, Tulm::FileMode::KEEP, 8, false, Tulm::FileReplaced::WRITE, EFBIG, 0},
    {"a folder as the path", "a.txt", nullptr, 0, Tulm::FileMode::KEEP, 0, true, Tulm::FileReplaced::WRITE, EISDIR, 0},
    {"missing folder", "missing/a.txt", nullptr, 0, Tulm::FileMode::PRIVATE, 0, false, Tulm::FileReplaced::CREATE_ASIDE,
     ENOENT, 0},
};

} // namespace

TEST(ReplaceFile, WritesBesideAndRenamesOrKeepsTheOldFile) {
    const std::string bytes(4096, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const fs::path target = dir / c.target;
        if (c.old) {
            std::ofstream(target) << c.old;
            fs::permissions(target, fs::perms(c.oldMode));
        }
        if (c.folderAtTarget) {
            fs::create_directory(target);
        }
        Tulm::FileReplaced replaced;
        if (c.sizeLimit) {
            FileSizeLimit limit(c.sizeLimit);
            replaced = Tulm::replaceFile(target.string(), bytes, c.mode);
        } else {
            replaced = Tulm::replaceFile(target.string(), bytes, c.mode);
        }
        EXPECT_EQ(replaced.failure, c.failure);
        EXPECT_EQ(bool(replaced), c.failure == Tulm::FileReplaced::NONE);
        EXPECT_EQ(replaced.error, c.error) << std::strerror(replaced.error);
        if (!replaced) {
            if (c.old) {
                EXPECT_EQ(readFile(target), c.old);
                EXPECT_EQ(modeOf(target), c.oldMode);
            }
            EXPECT_EQ(fs::is_directory(target), c.folderAtTarget);
        } else {
            EXPECT_EQ(readFile(target), bytes);
            EXPECT_EQ(modeOf(target), c.wantMode ? c.wantMode : defaultMode());
        }
        // Nothing is left beside the path: only the target (or the folder in its place) or nothing.
        const fs::path folder = target.parent_path();
        if (fs::is_directory(folder)) {
            const auto entries = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
            EXPECT_EQ(entries, (c.old || c.folderAtTarget || replaced) ? 1 : 0);
        }
    }
}

TEST(ReplaceFile, ReplacesALinkAndLeavesItsTargetAlone) {
    ScratchFolder dir;
    const fs::path target = dir / "target";
    std::ofstream(target) << "target";
    const fs::path link = dir / "prefs.json";
    fs::create_symlink(target, link);
    ASSERT_TRUE(Tulm::replaceFile(link.string(), "mine", Tulm::FileMode::PRIVATE));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readFile(link), "mine");
    EXPECT_EQ(modeOf(link), 0600u);
    EXPECT_EQ(readFile(target), "target");
}
