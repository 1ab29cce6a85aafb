#include "Tulm/Coord/detail/ProjDataFiles.h"

#include "CapturedLog.h"
#include "ScratchFolder.h"
#include "Tulm/Coord/detail/ProjDatabase.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <filesystem>
#include <string>
#include <unistd.h>

using Tulm::Coord::ProjDatabase;
using Tulm::Coord::ProjDataFiles;

namespace {

namespace fs = std::filesystem;

const std::string kGrid = std::string(ProjDataFiles::folder()) + "/BETA2007.gsb";

// A copy of a proj-data grid outside the folder, in a scratch folder.
class ProjDataFilesCopy : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kGrid.c_str(), R_OK) != 0)
            GTEST_SKIP() << "proj-data's BETA2007.gsb is not installed";
        ASSERT_FALSE(mScratch.path().empty());
        mCopy = mScratch / "BETA2007.gsb";
        fs::copy_file(kGrid, mCopy);
    }

    ScratchFolder mScratch;
    std::string mCopy;
};

} // namespace

TEST(ProjDataFiles, AllowsRegularFilesInsideTheFolderOnly) {
    const std::string folder = ProjDataFiles::folder();
    EXPECT_TRUE(ProjDataFiles::allowed((folder + "/proj.ini").c_str()));
    struct Case {
        std::string path;
        const char* why;
    };
    const Case refused[] = {
        {folder, "the folder itself"},
        {folder + "/no-such-grid.tif", "missing"},
        {folder + "/../proj/../../../etc/passwd", "climbs out"},
        {folder + "x/proj.ini", "a sibling with the same prefix"},
        {"/etc/passwd", "outside"},
        {"proj.ini", "relative to the working directory"},
        {"", "empty"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(ProjDataFiles::allowed(c.path.c_str())) << c.why << ": " << c.path;
    EXPECT_FALSE(ProjDataFiles::allowed(nullptr));
}

// PROJ opens a grid named by path without asking any finder; the confinement still refuses it, and says so.
TEST_F(ProjDataFilesCopy, GridNamedByPathIsNotOpened) {
    const std::string byPath = "+proj=hgridshift +grids=" + mCopy;
    PJ_CONTEXT* ctx = ProjDatabase::createContext();
    ASSERT_NE(ctx, nullptr);
    const std::string link = mScratch / "link.gsb";
    fs::create_symlink(mCopy, link);
    const std::string climbing = std::string(ProjDataFiles::folder()) + "/../../.." + mCopy;
    {
        CapturedLog log;
        for (const std::string& definition :
             {byPath, "+proj=hgridshift +grids=" + link, "+proj=hgridshift +grids=" + climbing}) {
            PJ* shift = proj_create(ctx, definition.c_str());
            EXPECT_EQ(shift, nullptr) << definition;
            proj_destroy(shift);
        }
        EXPECT_TRUE(log.saw("ProjDataFiles::open() -> file outside the PROJ data folder refused : " + mCopy));
    }

    // By name it is found in the folder, and a link into the folder leads to the folder's own file.
    PJ* byName = proj_create(ctx, "+proj=hgridshift +grids=BETA2007.gsb");
    EXPECT_NE(byName, nullptr);
    proj_destroy(byName);
    const std::string inward = mScratch / "inward.gsb";
    fs::create_symlink(kGrid, inward);
    PJ* linked = proj_create(ctx, ("+proj=hgridshift +grids=" + inward).c_str());
    EXPECT_NE(linked, nullptr);
    proj_destroy(linked);
    proj_context_destroy(ctx);

    // The copy is a grid PROJ reads on a context of its own, so the refusal was the confinement's. Last, because
    // PROJ keeps grids it has opened for every context of the process.
    PJ_CONTEXT* plain = proj_context_create();
    PJ* open = proj_create(plain, byPath.c_str());
    EXPECT_NE(open, nullptr);
    proj_destroy(open);
    proj_context_destroy(plain);
}
