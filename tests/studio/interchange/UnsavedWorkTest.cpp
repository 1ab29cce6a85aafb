// Whether the project changed: the bytes a save would write against those of its last save or settled load, the
// title's "*" that follows it, and the work a program ended from outside keeps for the next start.
#include "studio/interchange/UnsavedWork.h"
#include "StudioProjectFixture.h"
#include "studio/interchange/PopupRecoverWork.h"
#include "studio/interchange/RecoveryFile.h"
#include "studio/interchange/Saver.h"
#include "studio/commands/CommandItemAddOrRemove.h"
#include "studio/commands/ControlCommands.h"
#include "studio/core/ActionSupport.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Studio::CommandFacing;
using Tulm::Studio::CommandRedo;
using Tulm::Studio::CommandUndo;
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
    // A frame as the editor makes it: the project's update, which counts what the commands changed, in between.
    void updatedFrame() {
        UnsavedWork::Observe();
        if (project()) {
            project()->update();
        }
        UnsavedWork::Settle();
    }
    // Frames, a few milliseconds apart, until the title's mark is `wanted` or `seconds` have passed; the longest
    // frame goes to `longest` when given.
    bool markedAfterFrames(bool wanted, int seconds = 30, std::chrono::steady_clock::duration* longest = nullptr) {
        using std::chrono::steady_clock;
        const steady_clock::time_point end = steady_clock::now() + std::chrono::seconds(seconds);
        while (marked() != wanted && steady_clock::now() < end) {
            const steady_clock::time_point start = steady_clock::now();
            updatedFrame();
            if (longest) {
                *longest = std::max(*longest, steady_clock::now() - start);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return marked();
    }
    // The layer of the current project's first stage named `name`, or null.
    Layer* layerNamed(const std::string& name) const {
        for (Layer* layer : project()->stages.front()->layers) {
            if (layer->name == name) {
                return layer;
            }
        }
        return nullptr;
    }
    // A new POI in the layer, added as the editor adds one: through a command, recorded at the flush.
    static void addPOI(Project& project, Layer* layer, const std::string& name) {
        auto* poi = project.create<POIItem>(name);
        poi->setPosition(double3(-5.0, 0.0, -5.0));
        IssueCommand<CommandItemAddOrRemove<CommandFacing::Add>>(true, &project, layer, poi);
        MapCommands().flush();
    }
    // A new project with a layer of `shops` POIs on a grid, saved as venue.vlproj and opened from that file; null
    // when the save or the open fails.
    Project* savedVenueOpened(int shops) {
        makeProject();
        Stage* ground = project()->stages.front();
        auto* pois = project()->create<Layer>("Venue POIs");
        pois->stage = ground;
        ground->layers.push_back(pois);
        for (int i = 0; i < shops; ++i) {
            auto* poi = project()->create<POIItem>("Shop " + std::to_string(i));
            poi->setPosition(double3(i % 100, 0.0, i / 100));
            poi->setLayer(pois);
            pois->items.push_back(poi);
        }
        const fs::path path = folder / "venue.vlproj";
        if (!Saver::SaveAs(project(), path.string()) || !FileAction::OpenProject(path.string())) {
            return nullptr;
        }
        return project();
    }
    static void undo() {
        MapCommands().execute<CommandUndo>();
        MapCommands().flush();
    }
    static void redo() {
        MapCommands().execute<CommandRedo>();
        MapCommands().flush();
    }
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
    Project* opened = savedVenueOpened(12000);
    ASSERT_NE(opened, nullptr);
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

// An undo takes an object back but not the id it was given, so the id counters a save would write stay ahead of
// the file's: back at the saved state the title is clear again, and a redo marks it.
TEST_F(UnsavedWorkRule, AnUndoToTheSavedStateClearsTheMarkAndARedoSetsIt) {
    struct Case {
        const char* edit;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a new layer",
         [this] {
             project()->stages.front()->createLayer("Added", UINT64_MAX, true);
             MapCommands().flush();
         }},
        {"a new POI", [this] { addPOI(*project(), layerNamed("POI"), "Kiosk"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        MapCommands().clear();
        Project* opened = savedAndOpened("undone.vlproj");
        ASSERT_NE(opened, nullptr);
        ASSERT_NE(layerNamed("POI"), nullptr);
        c.make();
        ASSERT_TRUE(markedAfterFrames(true));
        ASSERT_TRUE(Saver::Save(opened));
        EXPECT_FALSE(marked()) << "saved";
        const int32_t savedCounter = opened->uidCounter();

        c.make();
        EXPECT_TRUE(markedAfterFrames(true));
        undo();
        EXPECT_FALSE(markedAfterFrames(false)) << "undone back to the saved state";
        EXPECT_FALSE(UnsavedWork::HasChanges());
        EXPECT_GT(opened->uidCounter(), savedCounter) << "the ids handed out stay handed out";
        redo();
        EXPECT_TRUE(markedAfterFrames(true)) << "redone";
        EXPECT_TRUE(UnsavedWork::HasChanges());
        undo();
        EXPECT_FALSE(markedAfterFrames(false)) << "undone again";
    }
}

// A venue's comparison takes longer than a frame: the counter marks at once, and a comparison made a slice a frame
// then says whether the bytes differ, so an undo back to the saved state clears the mark without a long frame. A
// change made while it runs starts it again: it never clears the mark of a project that differs from its file.
TEST_F(UnsavedWorkRule, AVenueUndoneToItsSavedStateIsComparedOverFrames) {
    CapturedLog log;
    Project* opened = savedVenueOpened(30000);
    ASSERT_NE(opened, nullptr);
    MapCommands().clear();
    updatedFrame();
    Layer* layer = layerNamed("Venue POIs");
    ASSERT_NE(layer, nullptr);
    uint32_t crc = 0;
    const auto compareStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(ProjectFile::checksum(*opened, crc));
    const auto compared = std::chrono::steady_clock::now() - compareStart;

    addPOI(*opened, layer, "Kiosk");
    updatedFrame();
    EXPECT_TRUE(marked()) << "the counter marks at once";
    ASSERT_TRUE(Saver::Save(opened));
    EXPECT_FALSE(marked());
    addPOI(*opened, layer, "Stand");
    EXPECT_TRUE(markedAfterFrames(true));

    undo();
    std::chrono::steady_clock::duration longest{};
    EXPECT_FALSE(markedAfterFrames(false, 60, &longest)) << "undone back to the saved state";
    EXPECT_TRUE(log.saw("UnsavedWork::startRun() -> compares over frames : 30001 items"));
    EXPECT_LT(longest * 3, compared) << "no frame holds a whole comparison";

    redo();
    EXPECT_TRUE(markedAfterFrames(true)) << "redone";
    undo();
    ASSERT_FALSE(markedAfterFrames(false, 60)) << "undone again";

    // A touch that changed nothing starts a comparison; a shop is renamed while it runs, in the part it has counted
    // already, as a panel row renames it after a click: the comparison starts again and finds the change.
    const size_t runs = log.count("UnsavedWork::startRun()");
    const size_t answers = log.count("UnsavedWork::resumeRun() -> compared over frames");
    opened->countChange();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (log.count("UnsavedWork::startRun()") == runs && std::chrono::steady_clock::now() < end) {
        updatedFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(log.count("UnsavedWork::startRun()"), runs);
    ASSERT_EQ(log.count("UnsavedWork::resumeRun() -> compared over frames"), answers) << "a venue in one slice";
    layer->items.front()->name += " (renamed)";
    opened->countChange();
    bool cleared = false;
    while (log.count("UnsavedWork::resumeRun() -> compared over frames") == answers &&
           std::chrono::steady_clock::now() < end) {
        updatedFrame();
        cleared = cleared || !marked();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(cleared) << "a comparison the rename overtook answered";
    EXPECT_TRUE(log.saw("UnsavedWork::resumeRun() -> compared over frames : changed"));
    EXPECT_TRUE(marked());
    EXPECT_TRUE(UnsavedWork::HasChanges());
}
