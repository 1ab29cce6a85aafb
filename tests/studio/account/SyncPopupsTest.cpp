// The Sync menu's popups in headless UI frames, through the confirm-box manager as the editor draws them, against
// the AR server in process and against a fake that holds or spoils answers.
#include "studio/account/MenuBarCallbacks.h"
#include "studio/account/PopupDownloadProject.h"
#include "studio/account/PopupUploadProject.h"
#include "studio/account/detail/SyncPopupInternals.h"

#include "FakeSyncServer.h"
#include "RunningArServer.h"
#include "SignedInSession.h"
#include "SyncFixtures.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/core/ScriptedFileBrowser.h"
#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/interchange/PopupUnsavedWork.h"
#include "studio/interchange/Saver.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Studio::ConfirmBoxManager;
using Tulm::Widgets::Toasts;

namespace {

// Both lists count from 0 in the forms, so the order here matters: p2 is index 1, and choosing it
// leaves no snapshot to pick, while p1 at index 0 brings the single snapshot s1 at index 0.
constexpr const char* kTwoProjects =
    R"([{"id": "p1", "name": "Mall", "snapshot_entities": [{"id": "s1", "description": "first",
         "user_entity": {"email": "ana@velmora.dev"}}]},
        {"id": "p2", "name": "Station", "snapshot_entities": []}])";

// Nothing moves in a popup until a frame draws it, so these tests wait by drawing: framesUntil()
// alternates frames with a look at the form, the toast or the manager. Tests reach the form
// through internal() and set its fields or call submit() where a user would click.
class SyncPopups : public StudioProjectFixture {
protected:
    // The manager is one instance for the whole process, and some tests end with a box still open.
    // Clearing it before the base fixture takes its own state down keeps such a box out of the
    // next test.
    void TearDown() override {
        ConfirmBoxManager::instance().clear();
        StudioProjectFixture::TearDown();
    }
    void frame() {
        ui.frame([] { ConfirmBoxManager::instance().renderAll(); });
    }
    // Frames (a millisecond apart) until `done` holds, for at most ten seconds.
    template <typename Predicate> bool framesUntil(Predicate done) {
        // The condition is tested before the first frame, so one that already holds draws nothing.
        // The deadline is looked at between frames, and a timeout returns false so that the
        // caller's ASSERT_TRUE ends the test there.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A box counts as closed once the manager no longer finds its id. Pointers and references
    // taken from the box, such as its internal() form, must not be used after that.
    bool open(int32_t id) const { return ConfirmBoxManager::instance().find(id) != nullptr; }
    // The last toast as "level title / text".
    static std::string toast() {
        // The newest toast alone is compared, and an empty queue gives an empty string. In the
        // texts the tests expect, the leading level is 2 for a success, 3 for failed files and 4
        // for a refused list.
        if (Toasts::queue().empty()) {
            return "";
        }
        const auto& t = Toasts::queue().back();
        return std::to_string(t.level) + " " + t.title + " / " + t.message;
    }
    // The folder has to exist before SaveAs writes into it, and the checksum is read after the
    // save that sets it. The list holds the project file and then the assets, so savedProject(6)
    // makes 7 entries, the total the upload title shows.
    Project* savedProject(int assets) {
        Project* p = makeProject();
        std::filesystem::create_directories(folder / "project");
        EXPECT_TRUE(Saver::SaveAs(p, (folder / "project/Mall.vlproj").string()));
        std::vector<velmoratest::ListedFile> files = {{"Mall.vlproj", p->fileChecksum, 1}};
        for (int k = 0; k < assets; ++k) {
            files.push_back(velmoratest::writeBytes(folder / "project", "f" + std::to_string(k) + ".glb", 100, k));
        }
        velmoratest::writeDownloadList(folder / "project/Mall.download.asset", files);
        return p;
    }

    HeadlessUI ui;
};

// What a close callback was given, with a count that shows it ran once and not again in a later
// frame. Callbacks write to it by reference, so it must outlive the box.
struct Closed {
    int result = 0;
    std::string path;
    int calls = 0;
};

} // namespace

// Each case opens a box and then just draws frames: the list is asked for without a click, and a
// bad answer must close the box by itself with result 3. The real server supplies the 401 and 403,
// the fake the answers a working server would not give. An empty list or a first project without
// snapshots is an error for a download, which has nothing to fetch.
TEST_F(SyncPopups, ARefusedListClosesWithTheError) {
    velmoratest::RunningArServer real;
    velmoratest::FakeSyncServer fake;
    savedProject(0);
    const struct {
        const char* name;
        std::string base;
        const char* email; // null: not signed in
        long status;
        // When null, the case talks to the real server and the fake is left alone, which is why
        // the status beside it is 0 and unused.
        const char* body;
        bool upload;
    } cases[] = {
        {"401 to an upload", real.url(), nullptr, 0, nullptr, true},
        {"401 to a download", real.url(), nullptr, 0, nullptr, false},
        {"403 to a non-member", real.url(), "bo@example.org", 0, nullptr, true},
        {"a list that is no JSON", fake.url(), "ana@velmora.dev", 200, "<html>", true},
        {"an object, not a list", fake.url(), "ana@velmora.dev", 200, R"({"projects": []})", false},
        {"a project without a name", fake.url(), "ana@velmora.dev", 200, R"([{"id": "p"}])", true},
        {"an empty list to a download", fake.url(), "ana@velmora.dev", 200, "[]", false},
        {"a first project without snapshots", fake.url(), "ana@velmora.dev", 200,
         R"([{"id": "p", "name": "n", "snapshot_entities": []}])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<velmoratest::SignedInSession> signIn;
        Tulm::Studio::AuthSession& auth = Tulm::Studio::AuthSession::instance();
        // Read before the sign-in or the direct assignment below can change the base, so that the
        // end of the loop puts back the value the case started with.
        const std::string savedBase = auth.serverBase;
        if (c.email) {
            signIn = std::make_unique<velmoratest::SignedInSession>(c.base, folder.path(), c.email);
        } else {
            auth.serverBase = c.base;
        }
        if (c.body) {
            // The answer is in place before the box opens, because the box asks for the list
            // without waiting for the test.
            std::lock_guard lock(fake.mutex);
            fake.listStatus = c.status;
            fake.listBody = c.body;
        }
        Closed closed;
        const int32_t id = c.upload ? MenuBarCallbacks::UploadBoxId : MenuBarCallbacks::DownloadBoxId;
        if (c.upload) {
            ConfirmBoxManager::instance().openWithId<PopupUploadProject>(id, [&](PopupUploadProject*, int result) {
                closed.result = result;
                ++closed.calls;
            });
        } else {
            ConfirmBoxManager::instance().openWithId<PopupDownloadProject>(
                id, [&](PopupDownloadProject*, int result, const std::string& path) {
                    // The braces are evaluated before the assignment, so closed.calls + 1 reads
                    // the old count: the first call turns 0 into 1, and a second would show as 2.
                    closed = {result, path, closed.calls + 1};
                });
        }
        ASSERT_TRUE(framesUntil([&] { return !open(id); }));
        EXPECT_EQ(closed.calls, 1);
        // Across these tests the result is 1 when the form is closed without a transfer, 2 after a
        // success and 3 after a refusal or failed files.
        EXPECT_EQ(closed.result, 3);
        EXPECT_EQ(toast(),
                  c.upload ? "4 Failed to upload project / Bad Request" : "4 Failed to download project / Bad Request");
        auth.serverBase = savedBase;
    }
}

// The three ids cover a project found in the list, one never uploaded and one the list does not
// know. The last two both start as New, with -1 selected and the name taken from Mall.vlproj.
TEST_F(SyncPopups, TheUploadFormStartsFromTheProject) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    server.listBody = kTwoProjects;
    Project* p = savedProject(0);
    for (const char* uploadedTo : {"p2", "", "elsewhere"}) {
        p->syncProject = uploadedTo;
        PopupUploadProject* box = MenuBarCallbacks::OpenUpload();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(MenuBarCallbacks::OpenUpload(), box) << "a second click shows the same box";
        PopupUploadProject::Internal& form = box->internal();
        ASSERT_TRUE(framesUntil([&] { return form.state == PopupReady; }));
        if (std::string(uploadedTo) == "p2") {
            EXPECT_EQ(form.selected, 1);
            EXPECT_EQ(form.name, "Station");
        } else {
            EXPECT_EQ(form.selected, -1) << "New";
            EXPECT_EQ(form.name, "Mall") << "the project file's stem";
        }
        EXPECT_EQ(form.description, "");
        // Choosing New by hand empties the name, unlike the opening state, which offers the file's
        // stem. Choosing a listed project takes the name from the list.
        form.select(-1);
        EXPECT_EQ(form.name, "");
        form.select(0);
        EXPECT_EQ(form.name, "Mall");
        // Setting the result closes the box in a later frame. The loop must wait for that, since
        // opening while the box is still there returns the same box with the old selection, and
        // the next id would not be tried.
        form.result = 1;
        ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::UploadBoxId); }));
    }
    p->filePath.clear();
    EXPECT_EQ(MenuBarCallbacks::OpenUpload(), nullptr) << "a project without a file cannot go";
}

TEST_F(SyncPopups, TheTitleCountsTheFilesDone) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    savedProject(6);
    server.holdBridges = true;
    for (int k = 0; k < 6; ++k) {
        // A 200 to the bridge says the server has the file already, so the six assets are done as
        // soon as their bridges are answered. The project file is not named here and still needs
        // its upload.
        server.bridgeStatus["f" + std::to_string(k) + ".glb"] = 200;
    }
    PopupUploadProject* box = MenuBarCallbacks::OpenUpload();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->title(), "Upload Project");
    ASSERT_TRUE(framesUntil([&] { return box->internal().state == PopupReady; }));
    box->internal().submit();
    // No frame has run since submit(), so the submit's answer has not been taken in and there is
    // no total to show.
    EXPECT_STREQ(box->title(), "Uploading project..") << "no files counted yet";
    ASSERT_TRUE(framesUntil([&] { return server.bridgeCount() == 4; }));
    EXPECT_STREQ(box->title(), "Uploading project.. (0/7)");
    // Seven files go as a batch of four and one of three. Letting the first four through brings
    // the title to 4/7, and that count must show before the rest are let go.
    server.release(4);
    ASSERT_TRUE(framesUntil([&] { return std::string(box->title()) == "Uploading project.. (4/7)"; }));
    // The last three bridges may not have reached the server yet; the permission given here still
    // holds when they do.
    server.release(7);
    ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::UploadBoxId); }));
    EXPECT_EQ(toast(), "2 Successfully upload project / s1");
}

TEST_F(SyncPopups, FailedFilesGiveAWarningNeverTheSuccess) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    Project* p = savedProject(2);
    server.uploadStatus["f1.glb"] = 500;
    PopupUploadProject* up = MenuBarCallbacks::OpenUpload();
    ASSERT_TRUE(framesUntil([&] { return up->internal().state == PopupReady; }));
    up->internal().submit();
    ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::UploadBoxId); }));
    EXPECT_EQ(toast(), "3 Failed to upload project / 1/3 files failed");

    // A download with a spoilt file: the warning, and the downloaded project is not opened.
    server.listBody = kTwoProjects;
    // The three bytes served for f.glb fit its size but not its checksum of 1, so it is the one
    // failure among two files and must not be left in the target folder.
    server.snapshotBody = R"({"asset_snapshot_entities": [
        {"path": "Copy.vlproj", "asset": "v", "asset_entity": {"checksum": 0, "size": 0}},
        {"path": "f.glb", "asset": "g", "asset_entity": {"checksum": 1, "size": 3}}]})";
    server.files["v"] = {200, ""};
    server.files["g"] = {200, "abc"};
    const std::filesystem::path target = folder / "target";
    std::filesystem::create_directories(target);
    ScriptedFileBrowser picker({NFD::FileBrowser::ACCEPTED, {target.string()}});
    PopupDownloadProject* down = MenuBarCallbacks::OpenDownload();
    ASSERT_NE(down, nullptr);
    ASSERT_TRUE(framesUntil([&] { return down->internal().state == PopupReady; }));
    // submit() starts no transfer yet: it asks for a folder, and picker.run() delivers the
    // scripted answer. Its return of 1 shows that one dialog was asked for.
    down->internal().submit();
    EXPECT_EQ(picker.run(), 1);
    EXPECT_EQ(picker.kinds, std::vector<uint32_t>{NFD::FileBrowser::PICK_FOLDER});
    EXPECT_EQ(picker.options.message, "Download Project To..");
    EXPECT_EQ(picker.options.defaultPath, (folder / "project").string()) << "it starts beside the open project";
    ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::DownloadBoxId); }));
    EXPECT_EQ(toast(), "3 Failed to download project / 1/2 files failed");
    // The same pointer as before: a successful download puts another project in its place, so an
    // unchanged one shows that nothing was opened.
    EXPECT_EQ(project(), p) << "the open project stays";
    EXPECT_FALSE(std::filesystem::exists(target / "f.glb"));
}

TEST_F(SyncPopups, TheDownloadFormAndItsFolder) {
    velmoratest::RunningArServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    // A snapshot on the server to choose.
    Project* p = savedProject(2);
    PopupUploadProject* up = MenuBarCallbacks::OpenUpload();
    ASSERT_TRUE(framesUntil([&] { return up->internal().state == PopupReady; }));
    up->internal().description = "first";
    up->internal().submit();
    ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::UploadBoxId); }));
    const std::string snapshot = p->syncSnapshot; // the project is replaced by the download below
    ASSERT_EQ(toast(), "2 Successfully upload project / " + snapshot);

    const std::filesystem::path target = folder / "target";
    std::filesystem::create_directories(target);
    // The cancelled run comes first because the accepted one replaces the open project, and
    // because a cancel leaves the target folder and the server as they were for the second run.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "a folder chosen" : "the picker cancelled");
        ScriptedFileBrowser picker(
            {accept ? NFD::FileBrowser::ACCEPTED : NFD::FileBrowser::CANCELLED, {target.string()}});
        Closed closed;
        // Opened with a callback of its own to record the arguments, which are then handed to the
        // menu's handler so that the checks on project() see what the menu would do. The toast
        // does not depend on that handler: the refused lists show theirs without it.
        PopupDownloadProject* box = ConfirmBoxManager::instance().openWithId<PopupDownloadProject>(
            MenuBarCallbacks::DownloadBoxId, [&](PopupDownloadProject* self, int result, const std::string& path) {
                closed = {result, path, closed.calls + 1};
                MenuBarCallbacks::onDownloadClosed(self, result, path);
            });
        PopupDownloadProject::Internal& form = box->internal();
        ASSERT_TRUE(framesUntil([&] { return form.state == PopupReady; }));
        ASSERT_EQ(form.projects.size(), 1u);
        EXPECT_EQ(form.projects[0].name, "Mall");
        EXPECT_EQ(form.projects[0].snapshots[0].description, "first");
        EXPECT_EQ(form.projects[0].snapshots[0].email, "ana@velmora.dev");
        EXPECT_EQ(form.selectedSnapshot, 0);
        form.replace = false;
        // Download, as its button does.
        form.submit();
        picker.run();
        if (!accept) {
            // One frame gives the box a chance to act on the cancel. The session exists by then
            // but is still Idle, so the user could press Download again.
            frame();
            EXPECT_EQ(form.state, PopupReady) << "the box stays ready";
            ASSERT_TRUE(form.session);
            EXPECT_EQ(form.session->state(), SyncDownloadSessionImpl::Idle);
            form.result = 1;
            ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::DownloadBoxId); }));
            EXPECT_EQ(closed.result, 1);
            continue;
        }
        EXPECT_EQ(form.state, PopupBusy);
        ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::DownloadBoxId); }));
        EXPECT_EQ(closed.result, 2);
        // The path handed to the callback is the chosen folder joined with the project file's name
        // in the snapshot, Mall.vlproj.
        EXPECT_EQ(closed.path, (target / "Mall.vlproj").string());
        EXPECT_EQ(toast(), "2 Successfully download project / " + snapshot);
        ASSERT_NE(project(), nullptr);
        EXPECT_EQ(project()->filePath, (target / "Mall.vlproj").string()) << "the downloaded project is open";
        // The bytes have gone from the project folder to the server and back into the target, so
        // this compares the whole round trip.
        EXPECT_TRUE(velmoratest::sameFiles(target / "f1.glb", folder / "project/f1.glb"));
    }
}

TEST_F(SyncPopups, SnapshotsFollowTheChosenProjectAndReplaceNeedsAFile) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    server.listBody = kTwoProjects;
    makeProject(); // never saved
    PopupDownloadProject* box = MenuBarCallbacks::OpenDownload();
    ASSERT_NE(box, nullptr);
    PopupDownloadProject::Internal& form = box->internal();
    ASSERT_TRUE(framesUntil([&] { return form.state == PopupReady; }));
    // The form opens on the first project and its first snapshot, so a user who changes nothing
    // gets p1 and s1.
    EXPECT_EQ(form.selectedProject, 0);
    EXPECT_EQ(form.selectedSnapshot, 0);
    // The flag is set behind the form's back and the next frame takes it away again, as the
    // project was never saved and has no file.
    form.replace = true;
    frame();
    EXPECT_FALSE(form.replace) << "nothing to replace without a file";
    form.selectProject(1);
    EXPECT_EQ(form.selectedSnapshot, -1) << "Station has no snapshot";
    // With -1 as the snapshot, submit() returns before it makes a session, so the state and the
    // title stay as they were and no folder is asked for.
    form.submit();
    EXPECT_FALSE(form.session) << "Download does nothing without a snapshot";
    EXPECT_EQ(form.state, PopupReady);
    EXPECT_STREQ(box->title(), "Download Project");
}

TEST_F(SyncPopups, ADownloadAsksAboutUnsavedWorkFirst) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    server.listBody = kTwoProjects;
    Project* p = savedProject(0);
    // The order counts: Settle() takes the present state as the one without changes, so the edit
    // made after it is what HasChanges() reports.
    UnsavedWork::Observe();
    UnsavedWork::Settle();
    p->syncSnapshot = "edited";
    ASSERT_TRUE(UnsavedWork::HasChanges());
    EXPECT_EQ(MenuBarCallbacks::OpenDownload(), nullptr) << "the question comes first";
    auto* question = dynamic_cast<PopupUnsavedWork*>(
        ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<PopupUnsavedWork>()));
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(open(MenuBarCallbacks::DownloadBoxId));
    // The choice is acted on in the next frame, which opens the download box itself.
    // OpenDownload() has already returned null by then, so the box is looked up by its id.
    question->choice = PopupUnsavedWork::Discard;
    frame();
    EXPECT_TRUE(open(MenuBarCallbacks::DownloadBoxId)) << "Discard goes on to the download";
}

// An asset's file outside the project's folder cannot travel: the form names it before the upload starts. The
// snapshot is made with every other file, so the result is the success, naming the file again; only a file that
// was to travel and did not (here the project file itself) makes the warning.
TEST_F(SyncPopups, AFileThatCannotTravelIsNamedBeforeAndAfter) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    // This exact text is searched for in the form and expected in the toast, so the asset must be
    // given the same string.
    const std::string outside = (folder / "elsewhere/far.png").string();
    const std::string without = "Uploaded without the files outside the project's folder or unreadable: " + outside;
    const std::string notUploaded = "Not uploaded, outside the project's folder or unreadable: " + outside;
    const struct {
        const char* name;
        bool listed;           // the download list names it, as the AR expansion's save writes it
        // When the project file is refused, the total of 3 is Mall.vlproj, f0.glb and far.png: the
        // file left out is part of the total but not of the failures, so the text says 1/3 and not
        // 2/3.
        const char* refused;   // a path the server answers 500 to
        std::string expected;
    } cases[] = {
        {"an asset's file outside the folder", false, nullptr, "2 Successfully upload project / s1\n" + without},
        {"listed as ../elsewhere/far.png", true, nullptr, "2 Successfully upload project / s1\n" + without},
        {"and the project file refused", true, "Mall.vlproj",
         "3 Failed to upload project / 1/3 files failed\n" + notUploaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One server serves all the cases, so a refusal from an earlier one is cleared here. Its
        // record of bridges is kept, and the check at the end of the loop covers the earlier cases
        // too.
        server.uploadStatus.clear();
        if (c.refused) {
            server.uploadStatus[c.refused] = 500;
        }
        // Saving again also rewrites the download list, so the cases that want far.png in it must
        // write their own after this.
        Project* p = savedProject(1);
        velmoratest::writeBytes(folder.path(), "elsewhere/far.png", 300, 5);
        auto* asset = p->create<Asset>("far.png");
        asset->setFilePath(outside, true);
        asset->assetType = Asset::Texture;
        p->assets.push_back(asset);
        if (c.listed) {
            velmoratest::writeDownloadList(folder / "project/Mall.download.asset",
                                           {{"Mall.vlproj", p->fileChecksum, 1},
                                            {"f0.glb", velmoratest::zlibCrc(readFile(folder / "project/f0.glb")), 100},
                                            {"../elsewhere/far.png", 1, 300}});
        }

        Closed closed;
        PopupUploadProject* up = ConfirmBoxManager::instance().openWithId<PopupUploadProject>(
            MenuBarCallbacks::UploadBoxId, [&](PopupUploadProject*, int result) { closed = {result, "", closed.calls + 1}; });
        ASSERT_TRUE(framesUntil([&] { return up->internal().state == PopupReady; }));
        // The form knows the file as soon as it is ready, before submit(), so the user can still
        // turn back.
        EXPECT_NE(up->internal().stranded.find(outside), std::string::npos) << up->internal().stranded;
        up->internal().submit();
        ASSERT_TRUE(framesUntil([&] { return !open(MenuBarCallbacks::UploadBoxId); }));
        EXPECT_EQ(toast(), c.expected);
        EXPECT_EQ(closed.result, c.refused ? 3 : 2);
        std::lock_guard lock(server.mutex);
        for (const auto& bridge : server.bridges) {
            EXPECT_EQ(bridge.path.find("far.png"), std::string::npos) << "never offered: " << bridge.path;
        }
    }
}
