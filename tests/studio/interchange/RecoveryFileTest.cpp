// The work a program ended from outside kept: the record keeps the project's path byte for byte (older builds'
// records still read), a path recovery cannot take gives an unsaved new project that asks where to save, a file
// larger than any this studio writes is refused with a toast, and the offer answers Return with Recover.
#include "studio/interchange/RecoveryFile.h"
#include "StudioProjectFixture.h"
#include "studio/core/ScriptedFileBrowser.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"
#include "studio/files/PlatformServices.h"
#include "studio/interchange/PopupRecoverWork.h"
#include "studio/interchange/Saver.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include "Tulm/Core/Base64.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <set>

#include <unistd.h>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

// Gives the tests a data folder of their own and helpers that keep work, start anew and recover
// it. The three aliases below let the tests run under separate suite names.
class RecoveryFile_ : public StudioProjectFixture {
protected:
    void SetUp() override {
        StudioProjectFixture::SetUp();
        UnsavedWork::Observe();
    }
    // What a frame does for the tracking of unsaved work, in this order. Call it after changing or
    // replacing the project, before asking HasChanges.
    void frame() {
        UnsavedWork::Observe();
        UnsavedWork::Settle();
    }
    // Needs a project with at least one stage that has a layer; front() of an empty list is
    // undefined.
    Layer* firstLayer() const { return project()->stages.front()->layers.front(); }
    // A new project whose first layer is renamed, kept as the work of a project at `own`; then the next start's
    // new project.
    void keepWork(const std::string& own, const std::string& layerName) {
        makeProject();
        frame();
        // Set in memory only: nothing is saved at `own`, so it may be a path that cannot exist.
        // The record is then written directly, without waiting for the program to be ended.
        project()->filePath = own;
        firstLayer()->name = layerName;
        ASSERT_TRUE(RecoveryFile::write(*project(), 1700000000));
        // The kept project is replaced, so a layer found later under the kept name can only have
        // come from the recovery file.
        makeProject();
        frame();
    }
    // The offer's Recover, as a click gives it.
    static void recover(const RecoveryFile::Found& found) {
        // The box is built outside the manager and no frame is drawn. `choice` has to be set
        // before onClose, as 2 alone does not say whether to recover or discard.
        PopupRecoverWork offer(0, 0, found);
        offer.choice = PopupRecoverWork::Recover;
        offer.onClose(2);
    }
    static std::string layerNameIn(const fs::path& file) {
        // Parses without exceptions: a file that is missing or broken gives a discarded document
        // and, in the end, an empty name.
        const nlohmann::json document = nlohmann::json::parse(readFile(file), nullptr, false);
        const nlohmann::json* name = document.is_discarded() ? nullptr : &document;
        // Walks to stages[0].layers[0].name. The key "0" takes the first element when the value at
        // hand is an array; a missing key or an empty array sets the pointer to null, which ends
        // the walk with an empty result.
        for (const char* key : {"stages", "0", "layers", "0", "name"}) {
            if (!name) {
                break;
            }
            if (name->is_array() && key[0] == '0' && !name->empty()) {
                name = &(*name)[0];
            } else if (name->is_object() && name->contains(key)) {
                name = &(*name)[key];
            } else {
                name = nullptr;
            }
        }
        return name && name->is_string() ? name->get<std::string>() : std::string();
    }
    // The names directly in the folder, without looking into subfolders, so that two states of a
    // folder compare as sets.
    static std::set<std::string> filesIn(const fs::path& at) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(at)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    ScratchFolder data;
    // Declared after `data`, whose path it uses, and so undone before that folder goes. As a
    // member it is set before SetUp runs, so the recovery file lands in the scratch folder and not
    // in the user's own data.
    ScopedEnv dataHome{"XDG_DATA_HOME", data.path().c_str()};
};
using RecoveryFileRecord = RecoveryFile_;
using RecoveryFileBound = RecoveryFile_;
using PopupRecoverWorkKeys = RecoveryFile_;

} // namespace

TEST_F(RecoveryFileRecord, ALatin1PathComesBackByteForByteAndItsOwnFileIsSaved) {
    // The byte E9 is "é" in Latin-1 but not valid UTF-8 here, so a JSON string cannot carry this
    // path unchanged.
    const fs::path own = folder / "caf\xe9.vlproj";
    makeProject();
    ASSERT_TRUE(Saver::SaveAs(project(), own.string()));
    ASSERT_TRUE(FileAction::OpenProject(own.string()));
    frame();
    const std::string saved = layerNameIn(own);
    // layerNameIn gives an empty string on failure, so an empty name here would make the later
    // comparison meaningless.
    ASSERT_FALSE(saved.empty());
    firstLayer()->name = "unsaved layer";
    ASSERT_TRUE(RecoveryFile::write(*project(), 1700000000));
    // Stands for the next start: the changed project is gone from memory and only the recovery
    // file has the new layer name.
    makeProject();
    frame();

    RecoveryFile::Found found;
    ASSERT_TRUE(RecoveryFile::read(found));
    EXPECT_EQ(found.projectPath, own.string()) << "the kept path's bytes";
    recover(found);
    ASSERT_NE(project(), nullptr);
    EXPECT_EQ(project()->filePath, own.string());
    EXPECT_EQ(firstLayer()->name, "unsaved layer");
    EXPECT_EQ(layerNameIn(own), saved) << "the file keeps its save until the next";
    ASSERT_TRUE(Saver::Save(project()));
    EXPECT_EQ(layerNameIn(own), "unsaved layer") << "the user's own file is the one saved";
    // Comparing the whole folder would reveal a second file saved under a converted spelling of
    // the name.
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{own.filename().string()}) << "no file of another name";
}

TEST_F(RecoveryFileRecord, RecordsOfOlderBuildsReadAndDamagedOnesDoNot) {
    const std::string own = (folder / "kept.vlproj").string();
    const std::string latin = (folder / "caf\xe9.vlproj").string();
    // Encodes the path's raw bytes, which is how a record can hold a path that is not valid UTF-8.
    const std::string bytes = Tulm::Base64::encode(latin.data(), latin.size());
    // Each record on the file's first line, then "{}" as the project's text.
    const std::string end = "\n";
    const struct Case {
        const char* name;
        std::string record;
        bool reads;
        std::string path;
    } cases[] = {
        {"an older build's record", R"({"path":")" + own + R"(","time":7})" + end, true, own},
        {"the bytes win over the text", R"({"path":"elsewhere","pathBytes":")" + bytes + R"(","time":7})" + end, true,
         latin},
        {"bytes that are not Base64", R"({"path":")" + own + R"(","pathBytes":"no Base64!","time":7})" + end, false,
         ""},
        {"a path that is not text", R"({"path":5,"time":7})" + end, false, ""},
        {"no time", R"({"path":")" + own + R"("})" + end, false, ""},
        {"no line end", R"({"path":")" + own + R"(","time":7})", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written around RecoveryFile::write, which would not produce these older or damaged
        // records.
        ASSERT_TRUE(TulmStudio_WritePrivateFile(RecoveryFile::path(), c.record + "{}"));
        RecoveryFile::Found found;
        // A marker value: if a record is refused, it must still be there, so read() may not fill
        // in half a result.
        found.projectPath = "before";
        ASSERT_EQ(RecoveryFile::read(found), c.reads);
        if (c.reads) {
            EXPECT_EQ(found.projectPath, c.path);
            EXPECT_EQ(found.time, 7);
            // The project's text starts right after the record's line end. Each record here
            // includes that line end, so its length is the offset of the "{}".
            EXPECT_EQ(found.textStart, int64_t(c.record.size()));
        } else {
            EXPECT_EQ(found.projectPath, "before") << "nothing taken from a damaged record";
        }
    }
}

TEST_F(RecoveryFileRecord, APathItCannotTakeWritesNothingAndAsksWhereToSave) {
    // The relative paths below would resolve against the working folder, so the test moves into an
    // empty one where any file written by mistake shows up.
    ScratchFolder cwd;
    WorkingDirectory inside(cwd.path());
    // A folder with a project's name: the path exists, yet it cannot be saved to as a file.
    fs::create_directory(folder / "project.vlproj");
    const struct Case {
        const char* name;
        std::string kept;
    } cases[] = {
        {"relative", "x"},
        {"relative in a folder", "sub/x.vlproj"},
        {"missing folder", (folder / "gone" / "x.vlproj").string()},
        {"a folder", (folder / "project.vlproj").string()},
        {"never saved", ""},
    };
    int named = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, as the files saved by earlier cases are still in the folder.
        const std::set<std::string> before = filesIn(folder.path());
        keepWork(c.kept, "kept layer");
        RecoveryFile::Found found;
        ASSERT_TRUE(RecoveryFile::read(found));
        // The path is already dropped when the record is read, before Recover is chosen.
        EXPECT_EQ(found.projectPath, "") << "recovered as a new project";
        recover(found);
        ASSERT_NE(project(), nullptr);
        EXPECT_EQ(project()->filePath, "");
        EXPECT_EQ(title(), " - New Project");
        EXPECT_EQ(firstLayer()->name, "kept layer");
        frame();
        EXPECT_TRUE(UnsavedWork::HasChanges()) << "recovered work is unsaved work";
        EXPECT_TRUE(filesIn(cwd.path()).empty()) << "nothing in the working folder";
        EXPECT_EQ(filesIn(folder.path()), before) << "nothing beside the kept path";

        // A new name per case, chosen1, chosen2 and so on, so that no save meets a file that is
        // already there.
        const fs::path chosen = folder / ("chosen" + std::to_string(++named));
        ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, {chosen.string()}});
        FileAction::SaveProject();
        EXPECT_EQ(dialog.run(), 1);
        EXPECT_EQ(dialog.kinds, std::vector<uint32_t>{NFD::FileBrowser::SAVE}) << "Save asks where";
        // The dialog's answer has no extension; saving adds it, so chosen1 becomes chosen1.vlproj.
        const fs::path file = chosen.string() + ".vlproj";
        EXPECT_EQ(project()->filePath, file.string());
        EXPECT_EQ(layerNameIn(file), "kept layer");
        EXPECT_FALSE(UnsavedWork::HasChanges());
        EXPECT_TRUE(filesIn(cwd.path()).empty());
    }
}

TEST_F(RecoveryFileBound, AFileLargerThanAnyItWritesIsRefusedWithAToast) {
    keepWork((folder / "kept.vlproj").string(), "kept layer");
    const std::string kept = RecoveryFile::path();
    const uint64_t bound = RecoveryFile::maxSize();
    // 1 << 26 bytes are 64 MiB; the bound has to leave room for large projects.
    ASSERT_GT(bound, uint64_t(1) << 26);
    Project* const current = project();

    // At the bound the record reads (the text is not read before Recover); one byte more and the file is not read.
    ASSERT_EQ(::truncate(kept.c_str(), off_t(bound)), 0) << "a sparse file";
    RecoveryFile::Found found;
    EXPECT_TRUE(RecoveryFile::read(found));
    ASSERT_EQ(::truncate(kept.c_str(), off_t(bound + 1)), 0);
    CapturedLog log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RecoveryFile::read(found));
    // A refusal by size alone does not depend on how long the file is, so it has to come at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(log.saw("RecoveryFile::read() -> larger than any work this studio keeps, not read : " +
                        std::to_string(bound + 1) + " bytes, at most " + std::to_string(bound) + " : " + kept));
    const auto [level, message] = lastToast();
    EXPECT_EQ(level, 3) << "a warning";
    EXPECT_NE(message.find("larger than any project this studio could have written and was not opened"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(kept), std::string::npos) << message;
    EXPECT_EQ(project(), current) << "the studio goes on with its project";
    EXPECT_TRUE(fs::exists(kept)) << "the file stays for the user to move";
    // `found` was filled by the read at the bound, when the file still fitted. Recover must
    // therefore check the size again and not rely on the earlier read.
    EXPECT_FALSE(RecoveryFile::recover(found)) << "nor does Recover read it";
    EXPECT_EQ(project(), current);
}

namespace {

// Draws the open boxes; HeadlessUI calls it for each frame and key tap below.
void pass() {
    Tulm::Studio::ConfirmBoxManager::instance().renderAll();
}

} // namespace

TEST_F(PopupRecoverWorkKeys, ReturnRecoversAndTabMovesTheMarkToDiscard) {
    const struct Case {
        const char* name;
        std::vector<int> keys;
        // A key held since before the box opened, say from confirming something else, must not
        // answer the question.
        bool downAtOpen;    // Return already down in the box's first frame
        const char* answer; // "recovered", "discarded" or "open"
    } cases[] = {
        {"Return", {Tulm::KeyCode::kEnter}, false, "recovered"},
        {"Tab, Return", {Tulm::KeyCode::kTab, Tulm::KeyCode::kEnter}, false, "discarded"},
        {"Tab, Tab, Return", {Tulm::KeyCode::kTab, Tulm::KeyCode::kTab, Tulm::KeyCode::kEnter}, false, "recovered"},
        {"a Return that went down before the box", {}, true, "open"},
    };
    auto& boxes = Tulm::Studio::ConfirmBoxManager::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty path keeps the work as that of a project that was never saved, so the cases
        // need no project file.
        keepWork("", "kept layer");
        // The project of the new start. Recover replaces it, while Discard or no answer leaves it
        // in place.
        Project* const fresh = project();
        RecoveryFile::Found found;
        ASSERT_TRUE(RecoveryFile::read(found));
        HeadlessUI ui;
        boxes.open<PopupRecoverWork>(found);
        // Set before the first frame, so that in the last case the box already opens with Return
        // down. For the others this leaves the key up.
        ui.setKey(Tulm::KeyCode::kEnter, c.downAtOpen);
        ui.frames(3, pass);
        // The release is given a frame of its own, so the taps that follow count as new presses.
        ui.setKey(Tulm::KeyCode::kEnter, false);
        ui.frame(pass);
        for (int key : c.keys) {
            ui.tap(key, pass);
        }
        ui.frames(2, pass);
        const std::string answer = c.answer;
        EXPECT_EQ(boxes.empty(), answer != "open");
        // Either answer uses up the recovery file; while the question is open the file has to
        // stay, or the work would be lost.
        EXPECT_EQ(fs::exists(RecoveryFile::path()), answer == "open");
        if (answer == "recovered") {
            EXPECT_NE(project(), fresh);
            EXPECT_EQ(firstLayer()->name, "kept layer");
        } else {
            EXPECT_EQ(project(), fresh);
        }
        // The "open" case leaves both its box and its file behind, so they are cleared before
        // another case starts.
        boxes.clear();
        RecoveryFile::remove();
    }
}
