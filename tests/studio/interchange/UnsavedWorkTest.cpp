// Whether the project changed: the bytes a save would write against those of its last save or settled load, the
// title's "*" that follows it, and the work a program ended from outside keeps for the next start.
#include "studio/interchange/UnsavedWork.h"
#include "StudioProjectFixture.h"
#include "studio/interchange/PopupRecoverWork.h"
#include "studio/interchange/RecoveryFile.h"
#include "studio/interchange/Saver.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include <sys/stat.h>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

class UnsavedWork_ : public StudioProjectFixture {
protected:
    // Without a current project: the next one is new to the rule, wherever it stands.
    void SetUp() override {
        StudioProjectFixture::SetUp();
        UnsavedWork::Observe();
    }
    // The frame's two calls: the editor's shortcuts, then after the project's update.
    void frame() {
        UnsavedWork::Observe();
        UnsavedWork::Settle();
    }
    // A new project saved as `name` in the scratch folder and opened again from its file, settled.
    Project* savedAndOpened(const std::string& name) {
        makeProject();
        const fs::path path = folder / name;
        if (!Saver::SaveAs(project(), path.string()) || !FileAction::OpenProject(path.string())) {
            return nullptr;
        }
        frame();
        return project();
    }
    Layer* firstLayer() const { return project()->stages.front()->layers.front(); }
    bool marked() const { return window.titlePrefix == "*"; }
};
using UnsavedWorkRule = UnsavedWork_;

std::string jqLayerName(const fs::path& file) {
    const std::string command = "jq -r '.stages[0].layers[0].name' '" + file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

} // namespace

TEST_F(UnsavedWorkRule, EveryEditCountsAndNoneIsInvented) {
    Project* opened = savedAndOpened("plan.vlproj");
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(UnsavedWork::HasChanges()) << "a project just opened from its file";
    EXPECT_FALSE(marked());

    // Touches without an edit: nothing changed.
    opened->stages.front()->touch();
    opened->countChange();
    frame();
    EXPECT_FALSE(UnsavedWork::HasChanges());

    // An edit that no command counts, as a panel row makes it.
    Layer* layer = firstLayer();
    const std::string name = layer->name;
    layer->name = name + " (edited)";
    EXPECT_TRUE(UnsavedWork::HasChanges());
    EXPECT_TRUE(marked()) << "the title shows the change";
    layer->name = name;
    EXPECT_FALSE(UnsavedWork::HasChanges()) << "put back as it was saved";
    EXPECT_FALSE(marked());

    // A save is the new baseline.
    layer->name = name + " (saved)";
    ASSERT_TRUE(UnsavedWork::HasChanges());
    ASSERT_TRUE(Saver::Save(opened));
    EXPECT_FALSE(UnsavedWork::HasChanges());
    EXPECT_FALSE(marked());
}

TEST_F(UnsavedWorkRule, KeptWorkRecoversChangedAndSavesToItsOwnPath) {
    ScratchFolder data;
    ScopedEnv home("XDG_DATA_HOME", data.path().c_str());
    Project* opened = savedAndOpened("kept.vlproj");
    ASSERT_NE(opened, nullptr);
    const fs::path own = folder / "kept.vlproj";
    firstLayer()->name = "unsaved layer";
    ASSERT_TRUE(RecoveryFile::write(*opened, 1700000000));
    const fs::path kept = RecoveryFile::path();
    ASSERT_TRUE(fs::exists(kept));
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the user's own";

    // The next start: a new project, then the offer's Recover.
    makeProject();
    frame();
    RecoveryFile::Found found;
    ASSERT_TRUE(RecoveryFile::read(found));
    EXPECT_EQ(found.projectPath, own.string());
    EXPECT_EQ(found.time, 1700000000);
    PopupRecoverWork offer(0, 0, found);
    offer.choice = PopupRecoverWork::Recover;
    offer.onClose(2);
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->filePath, own.string());
    EXPECT_EQ(firstLayer()->name, "unsaved layer");
    EXPECT_FALSE(fs::exists(kept)) << "recovered work is not offered again";
    frame();
    EXPECT_TRUE(UnsavedWork::HasChanges()) << "recovered work is unsaved work";
    EXPECT_TRUE(marked());
    EXPECT_EQ(jqLayerName(own), "Reference") << "the file keeps what was saved until a save";
    ASSERT_TRUE(Saver::Save(project()));
    EXPECT_EQ(jqLayerName(own), "unsaved layer");
    EXPECT_FALSE(UnsavedWork::HasChanges());

    // Discard removes the kept work; a box closed without an answer keeps it.
    ASSERT_TRUE(RecoveryFile::write(*project(), 1700000001));
    ASSERT_TRUE(RecoveryFile::read(found));
    PopupRecoverWork closed(0, 0, found);
    closed.onClose(1);
    EXPECT_TRUE(fs::exists(kept));
    PopupRecoverWork discarded(0, 0, found);
    discarded.choice = PopupRecoverWork::Discard;
    discarded.onClose(1);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_FALSE(RecoveryFile::read(found));
}

// A venue opened from its file takes the bytes the open read as its baseline: its first frame does not make the
// bytes a save would write (which take a venue seconds), and no change is missed or invented for it.
TEST_F(UnsavedWorkRule, AVenueOpenedFromItsFileWaitsForNoComparison) {
    makeProject();
    Stage* ground = project()->stages.front();
    auto* pois = project()->create<Layer>("Venue POIs");
    pois->stage = ground;
    ground->layers.push_back(pois);
    for (int i = 0; i < 12000; ++i) {
        auto* poi = project()->create<POIItem>("Shop " + std::to_string(i));
        poi->setPosition(double3(i % 100, 0.0, i / 100));
        poi->setLayer(pois);
        pois->items.push_back(poi);
    }
    const fs::path path = folder / "venue.vlproj";
    ASSERT_TRUE(Saver::SaveAs(project(), path.string()));
    ASSERT_TRUE(FileAction::OpenProject(path.string()));
    Project* opened = project();
    const auto settleStart = std::chrono::steady_clock::now();
    frame();
    const auto settled = std::chrono::steady_clock::now() - settleStart;
    uint32_t crc = 0;
    const auto compareStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(ProjectFile::checksum(*opened, crc));
    const auto compared = std::chrono::steady_clock::now() - compareStart;
    EXPECT_EQ(crc, opened->fileChecksum) << "the studio's own file is what a save writes";
    EXPECT_LT(settled * 10, compared) << "the first frame makes no bytes of a save";

    EXPECT_FALSE(UnsavedWork::HasChanges()) << "untouched since it was opened";
    EXPECT_FALSE(marked());
    opened->countChange();
    frame();
    EXPECT_TRUE(marked()) << "the title follows the change counter";
    EXPECT_FALSE(UnsavedWork::HasChanges()) << "a counted change that changed no byte";
    EXPECT_FALSE(marked());

    // An edit that no command counts still follows a click, which moves the signal; the comparison finds it.
    Layer* layer = nullptr;
    for (Layer* candidate : opened->stages.front()->layers) {
        layer = candidate->name == "Venue POIs" ? candidate : layer;
    }
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->items.size(), 12000u);
    const std::string name = layer->items.back()->name;
    layer->items.back()->name = name + " (edited)";
    opened->countChange();
    frame();
    EXPECT_TRUE(UnsavedWork::HasChanges());
    EXPECT_TRUE(marked());
    layer->items.back()->name = name;
    EXPECT_FALSE(UnsavedWork::HasChanges()) << "put back as it was saved";
    layer->items.back()->name = name + " (saved)";
    ASSERT_TRUE(Saver::Save(opened));
    EXPECT_FALSE(UnsavedWork::HasChanges()) << "a save is the new baseline";
}
