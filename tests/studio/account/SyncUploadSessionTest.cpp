// Uploads of a saved project against the AR server in process (whose stored copies are compared with cmp) and
// against a fake whose bridge answers the test holds, to watch the batches.
#include "studio/account/detail/SyncUploadSessionImpl.h"

#include "FakeSyncServer.h"
#include "RunningArServer.h"
#include "SignedInSession.h"
#include "SyncFixtures.h"
#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/interchange/Saver.h"
#include "studio/interchange/StudioProjectFixture.h"

#include "Tulm/Net/HttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

using Tulm::Studio::IntegrationUI::Project;
using Tulm::Studio::IntegrationUI::Saver;
using Tulm::Studio::IntegrationUI::SyncUploadSessionImpl;
using velmoratest::ListedFile;

namespace {

// The tests drive a session without any popup by calling update() themselves, and compare what the
// server received with `files`, which is kept in the order of the download list: the project file
// at index 0, then the assets from index 1.
class SyncUploadSession : public StudioProjectFixture {
protected:
    // A new project saved as <folder>/project/Mall.vlproj, with `assets` files of its own beside it, listed after
    // the project file in a download list when `list` is set.
    Project* savedProject(int assets, bool list = true) {
        Project* p = makeProject();
        // The save comes first, as the checksum and the size in the entry below are those of the
        // written file.
        EXPECT_TRUE(Saver::SaveAs(p, (root() / "Mall.vlproj").string()));
        files = {{"Mall.vlproj", p->fileChecksum, std::filesystem::file_size(root() / "Mall.vlproj")}};
        // The names cover a non-ASCII letter, a space and subfolders, which the upload has to
        // encode. There are ten, so `assets` must not be larger. With the project file in front,
        // the batches of an eight-asset project begin at Mall.vlproj, b.glb and g.glb.
        const char* names[] = {"models/\xc3\x84.glb",
                               "textures/t 1.png",
                               "a.glb",
                               "b.glb",
                               "c.glb",
                               "d/e.glb",
                               "f.glb",
                               "g.glb",
                               "h.glb",
                               "i.glb"};
        for (int k = 0; k < assets; ++k) {
            // The size grows with k, from 1000 bytes to 1700 for the eighth file, and k also goes
            // in as the last argument, so a mix-up between two files shows in the size.
            files.push_back(velmoratest::writeBytes(root(), names[k], 1000 + 100 * k, unsigned(k)));
        }
        if (list) {
            velmoratest::writeDownloadList(root() / "Mall.download.asset", files);
        }
        return p;
    }
    std::filesystem::path root() const { return folder / "project"; }
    // Here update() does the session's work on the test's thread and returns true once the session
    // has ended, whether Finished or Failed; callers check the state afterwards. False means that
    // twenty seconds were not enough.
    static bool run(SyncUploadSessionImpl& session) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            if (session.update()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Updates until `done` holds, for at most five seconds.
    template <typename Predicate> static bool updateUntil(SyncUploadSessionImpl& session, Predicate done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            session.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The project folder lies inside the base fixture's folder, so the base is set up first.
    void SetUp() override {
        StudioProjectFixture::SetUp();
        std::filesystem::create_directories(root());
    }

    std::vector<ListedFile> files;
};

// The "sync" record of a project file, wherever the file puts it.
const nlohmann::json* syncRecord(const nlohmann::json& value) {
    if (value.is_object()) {
        const auto it = value.find("sync");
        // A "sync" key counts when it holds an object with a snapshot; anything else under that
        // name is searched like any other value.
        if (it != value.end() && it->is_object() && it->contains("snapshot")) {
            return &*it;
        }
    }
    // True for objects and arrays, and the loop over an object visits its values. Strings and
    // numbers end the search on their branch.
    if (value.is_structured()) {
        for (const auto& child : value) {
            if (const nlohmann::json* found = syncRecord(child)) {
                return found;
            }
        }
    }
    return nullptr;
}

} // namespace

// The first upload sends 9 files, the project file and 8 assets, and is checked in three places:
// the session's counts, the ids in the saved file and the server's stored copies. The second shows
// that files the server already has are asked about but not sent.
TEST_F(SyncUploadSession, EveryListedFileReachesTheServerAndTheIdsTheProject) {
    velmoratest::RunningArServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    ASSERT_TRUE(signIn.signedIn);
    Project* p = savedProject(8);

    auto session = SyncUploadSessionImpl::create(p, "Mall", "first");
    EXPECT_FALSE(session->update()) << "an idle session does nothing";
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(run(*session));
    EXPECT_EQ(session->state(), SyncUploadSessionImpl::Finished);
    EXPECT_EQ(session->entryCount(), 9);
    EXPECT_EQ(session->doneCount(), 9);
    EXPECT_EQ(session->failedCount(), 0);
    ASSERT_FALSE(p->syncProject.empty());
    ASSERT_FALSE(p->syncSnapshot.empty());
    // The ids were saved into the file.
    const nlohmann::json saved = nlohmann::json::parse(readFile(root() / "Mall.vlproj"));
    const nlohmann::json* sync = syncRecord(saved);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ((*sync)["project"], p->syncProject);
    EXPECT_EQ((*sync)["snapshot"], p->syncSnapshot);

    // The server's copies are the local files, byte for byte.
    Tulm::Net::HttpRequest r;
    r.url = server.url("/velmora-server/api/v1/app/snapshot/" + p->syncSnapshot + "?assets=true");
    r.cookies = Tulm::Studio::AuthSession::instance().cookies();
    const nlohmann::json snapshot = nlohmann::json::parse(Tulm::Net::HttpClient::send(r).body);
    ASSERT_EQ(snapshot["asset_snapshot_entities"].size(), 9u);
    // The server keeps each file under its asset id and not its path, so the snapshot's entities
    // are needed to pair a stored copy with the local file.
    for (const nlohmann::json& entity : snapshot["asset_snapshot_entities"]) {
        const std::string path = entity["path"];
        EXPECT_TRUE(velmoratest::sameFiles(root() / path, std::filesystem::path(server.ar.filesFolder()) /
                                                              entity["asset"].get<std::string>()))
            << path;
    }

    // Again: the server holds every asset, so only the project file (changed by the save of the new ids) goes
    // again: the submit, nine bridges and one upload.
    const size_t before = server.host.requestCount();
    auto again = SyncUploadSessionImpl::create(p, "Mall", "second");
    ASSERT_TRUE(again->start());
    ASSERT_TRUE(run(*again));
    EXPECT_EQ(again->failedCount(), 0);
    EXPECT_EQ(server.host.requestCount() - before, 11u);
}

// With the bridges held, the test decides when a batch may end and looks at what the session has
// sent by then. Nine files make batches of 4, 4 and 1.
TEST_F(SyncUploadSession, FourAtATimeEachBatchAfterTheLast) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    Project* p = savedProject(8);
    server.holdBridges = true;
    server.bridgeStatus["c.glb"] = 200; // in the second batch: every file of the first is uploaded
    server.uploadStatus["b.glb"] = 500;

    auto session = SyncUploadSessionImpl::create(p, "Mall", "first");
    ASSERT_TRUE(session->start());
    // The entries appear once the submit has been answered, so reaching 9 means the session has
    // moved on to its files.
    ASSERT_TRUE(updateUntil(*session, [&] { return session->entryCount() == 9; }));
    ASSERT_TRUE(server.waitFor([&] { return server.bridges.size() == 4; }));
    // At least 40 ms of updates with no answer let go: a session that did not wait for its batch
    // would use them to send the fifth bridge.
    for (int k = 0; k < 20; ++k) {
        session->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(server.bridgeCount(), 4u) << "the fifth waits for the first four";
    EXPECT_EQ(session->pendingCount(), 4);
    // Three of the four answers go out. Each is a 404, so the upload of that file follows, and it
    // does so without a call to update(), as the wait below makes none. The next batch does need
    // one, which is why the later waits use updateUntil().
    server.release(3);
    ASSERT_TRUE(server.waitFor([&] { return server.uploads.size() == 3; }));
    for (int k = 0; k < 20; ++k) {
        session->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(server.bridgeCount(), 4u) << "one of the batch is still in flight";
    server.release(4);
    // The fourth file ends the first batch, and the next update may send b.glb, c.glb, d/e.glb and
    // f.glb, which brings the bridges from 4 to 8. The ninth waits in the same way for these.
    ASSERT_TRUE(updateUntil(*session, [&] { return server.bridgeCount() == 8; }));
    server.release(8);
    ASSERT_TRUE(updateUntil(*session, [&] { return server.bridgeCount() == 9; }));
    server.release(9);
    ASSERT_TRUE(run(*session));
    EXPECT_EQ(session->state(), SyncUploadSessionImpl::Finished) << "a failed file does not fail the session";

    std::lock_guard lock(server.mutex);
    ASSERT_EQ(server.submits.size(), 1u);
    // The parts of the submit are checked by position: name, description, parent snapshot and then
    // the cookie.
    EXPECT_EQ(server.submits[0][0].second, "Mall");
    EXPECT_EQ(server.submits[0][1].second, "first");
    EXPECT_EQ(server.submits[0][2].second, "") << "a project never uploaded has no parent";
    EXPECT_EQ(server.submits[0][3].second, "velmora_session=fake") << "the session's cookie, as it came";
    ASSERT_EQ(server.bridges.size(), 9u);
    for (const auto& bridge : server.bridges) {
        EXPECT_EQ(bridge.snapshot, "s1");
    }
    // The batches go in list order (within one, in whatever order they arrive).
    for (size_t batch = 0; batch < 3; ++batch) {
        std::set<std::string> sent, listed;
        // Bridges 0 to 3 are compared with files 0 to 3, then 4 to 7; the last batch would end at
        // 12 and is cut to 9, which leaves file 8. Sets are compared because requests in one batch
        // may arrive in either order.
        for (size_t k = batch * 4; k < std::min<size_t>(9, batch * 4 + 4); ++k) {
            sent.insert(server.bridges[k].path);
            listed.insert(files[k].path);
        }
        EXPECT_EQ(sent, listed) << "batch " << batch;
    }
    for (const auto& bridge : server.bridges) {
        if (bridge.path == "models/\xc3\x84.glb") {
            // The name is the last part of the path, while the path itself keeps its folder.
            EXPECT_EQ(bridge.name, "\xc3\x84.glb");
            EXPECT_EQ(bridge.checksum, std::to_string(files[1].checksum));
            EXPECT_EQ(bridge.size, std::to_string(files[1].size));
        }
    }
    // A bridge 200 sends no upload; every 404 does, under the path percent-encoded.
    EXPECT_EQ(server.uploads.size(), 8u);
    bool sawUmlaut = false;
    for (const auto& upload : server.uploads) {
        EXPECT_NE(upload.path, "c.glb");
        if (upload.path == "models/\xc3\x84.glb") {
            sawUmlaut = true;
            // Encoding goes byte by byte with lower-case hex digits: the slash becomes %2f and the
            // letter, two bytes in UTF-8, becomes %c3%84. Dots stay as they are, and the space in
            // the other path becomes %20.
            EXPECT_EQ(upload.fileName, "models%2f%c3%84.glb");
            EXPECT_EQ(upload.bytes, files[1].size);
        }
        if (upload.path == "textures/t 1.png") {
            EXPECT_EQ(upload.fileName, "textures%2ft%201.png");
        }
    }
    EXPECT_TRUE(sawUmlaut);
    EXPECT_EQ(session->failedCount(), 1) << "the upload answered 500";
    // The status of an entry is that of its last answer: the bridge's 200 for c.glb, the upload's
    // for the rest, so b.glb alone shows 500.
    for (const auto& entry : session->entryList()) {
        EXPECT_EQ(entry.status, entry.path == "b.glb" ? 500 : 200) << entry.path;
    }
}

// In NFC the letter is one code point, the bytes c3 84, and must be encoded as those bytes; the
// decomposed form would start with a plain A. Both files go in one batch, so either may be the
// first upload.
TEST_F(SyncUploadSession, TheFileNameOfAnNfcPathIsPercentEncoded) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    Project* p = savedProject(0, false);
    files.push_back(velmoratest::writeBytes(root(), "\xc3\x84.glb", 10, 1));
    velmoratest::writeDownloadList(root() / "Mall.download.asset", files);
    auto session = SyncUploadSessionImpl::create(p, "Mall", "");
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(run(*session));
    std::lock_guard lock(server.mutex);
    ASSERT_EQ(server.uploads.size(), 2u);
    EXPECT_TRUE(server.uploads[0].fileName == "%c3%84.glb" || server.uploads[1].fileName == "%c3%84.glb");
}

// One session object goes through all the refusals and then succeeds, which shows that a failed
// run leaves nothing behind that stops the next. The answers cover an error status, text that is
// no JSON, an id that is a number and a missing snapshot.
TEST_F(SyncUploadSession, ARefusedSubmitEndsItAndStartRunsAgain) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    Project* p = savedProject(2);
    const uint32_t checksum = p->fileChecksum;
    const struct {
        long status;
        const char* body;
    } refusals[] = {{400, "{}"},
                    {200, "not json"},
                    {200, R"({"project": {"id": 1}, "snapshot": {"id": "s"}})"},
                    {200, R"({"project": {"id": "p"}})"}};
    auto session = SyncUploadSessionImpl::create(p, "", "");
    for (const auto& refusal : refusals) {
        {
            // The lock has a block of its own so that it is released before the session runs and
            // the server has to answer.
            std::lock_guard lock(server.mutex);
            server.submitStatus = refusal.status;
            server.submitBody = refusal.body;
        }
        ASSERT_TRUE(session->start()) << refusal.body;
        EXPECT_FALSE(session->start()) << "not while it runs";
        ASSERT_TRUE(run(*session));
        EXPECT_EQ(session->state(), SyncUploadSessionImpl::Failed) << refusal.body;
        // The entries are made after an accepted submit, so a refused one leaves none. The
        // unchanged checksum below shows that the project file was not saved either.
        EXPECT_EQ(session->entryCount(), 0);
        EXPECT_TRUE(p->syncSnapshot.empty());
        EXPECT_EQ(p->fileChecksum, checksum) << "nothing saved";
    }
    {
        std::lock_guard lock(server.mutex);
        server.submitStatus = 200;
        server.submitBody = R"({"project": {"id": "p1", "name": "Mall"}, "snapshot": {"id": "s1"}})";
    }
    ASSERT_TRUE(session->start()) << "a failed session runs again from the submit";
    ASSERT_TRUE(run(*session));
    EXPECT_EQ(session->state(), SyncUploadSessionImpl::Finished);
    // The project file and its two assets.
    EXPECT_EQ(session->entryCount(), 3);
    EXPECT_EQ(p->syncSnapshot, "s1");
    EXPECT_FALSE(session->start()) << "a finished session does not";
}

TEST_F(SyncUploadSession, WithoutAListTheProjectFileAloneGoes) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    const struct {
        const char* name;
        // The three outcomes differ: without a list the project file goes alone, an empty list is
        // taken at its word and sends nothing, and a list that cannot be parsed still sends the
        // project file but adds one failed entry, so the damage shows in the count.
        const char* list; // null: none
        int entries;
        int failed;
    } cases[] = {{"no list", nullptr, 1, 0},
                 {"an empty list", "{\"assets\": []}", 0, 0},
                 {"a list that does not read", "{\"assets\": 3", 2, 1}};
    for (const auto& c : cases) {
        Project* p = savedProject(0, false);
        if (c.list) {
            writeFile(root() / "Mall.download.asset", c.list);
        }
        auto session = SyncUploadSessionImpl::create(p, "Mall", "");
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(run(*session)) << c.name;
        EXPECT_EQ(session->state(), SyncUploadSessionImpl::Finished) << c.name;
        ASSERT_EQ(session->entryCount(), c.entries) << c.name;
        EXPECT_EQ(session->failedCount(), c.failed) << c.name;
        if (c.entries > 0) {
            // The project file as the save after the submit wrote it.
            const auto& entry = session->entryList()[0];
            EXPECT_EQ(entry.path, "Mall.vlproj");
            EXPECT_EQ(entry.snapshot, "s1");
            // Saving the new ids changes the project file, so the entry has to be filled in after
            // that save. A checksum taken before it would not match the bytes on disk, which the
            // next check reads again.
            EXPECT_EQ(entry.checksum, p->fileChecksum);
            EXPECT_EQ(entry.checksum, velmoratest::zlibCrc(readFile(root() / "Mall.vlproj")));
            EXPECT_EQ(entry.size, std::filesystem::file_size(root() / "Mall.vlproj"));
        }
        // The next case must not find this one's list. Removing a file that is not there is no
        // error, so the first case passes through here as well.
        std::filesystem::remove(root() / "Mall.download.asset");
    }
}

// Four ways to name a file are listed: with "..", as an absolute path, through a link that leaves
// the folder and through one that stays inside. The first two can be told from the path and are
// left out; the third looks like an ordinary path inside the folder, so it becomes an entry that
// fails.
TEST_F(SyncUploadSession, ListedPathsOutsideTheFolderAreRefused) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    Project* p = savedProject(1, false);
    velmoratest::writeBytes(folder.path(), "outside/secret.txt", 10, 9);
    velmoratest::writeBytes(root(), "models/ok.glb", 10, 8);
    std::filesystem::create_symlink(folder / "outside", root() / "out");
    // A relative link target is resolved from the folder that holds the link, so this one leads to
    // the project's own models folder.
    std::filesystem::create_symlink("models", root() / "inside");
    files.push_back({"../outside/secret.txt", 1, 10});
    files.push_back({(folder / "outside/secret.txt").string(), 1, 10});
    files.push_back({"out/secret.txt", 1, 10});
    files.push_back({"inside/ok.glb", 1, 10});
    velmoratest::writeDownloadList(root() / "Mall.download.asset", files);

    auto session = SyncUploadSessionImpl::create(p, "Mall", "");
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(run(*session));
    EXPECT_EQ(session->state(), SyncUploadSessionImpl::Finished);
    // The project file, one asset and the four paths added above. The two left out remain entries
    // but are not counted as failed.
    EXPECT_EQ(session->entryCount(), 6);
    EXPECT_EQ(session->failedCount(), 1) << "the link that leads out was offered and did not arrive";
    EXPECT_EQ(session->leftOutFiles(),
              (std::vector<std::string>{"../outside/secret.txt", (folder / "outside/secret.txt").string()}))
        << "the paths out of the folder are left out, as listed";
    std::lock_guard lock(server.mutex);
    for (const auto& bridge : server.bridges) {
        EXPECT_NE(bridge.path, "../outside/secret.txt") << "never offered";
        EXPECT_NE(bridge.path.front(), '/') << "never offered";
    }
    std::vector<std::string> uploaded;
    for (const auto& upload : server.uploads) {
        uploaded.push_back(upload.path);
    }
    // Uploads arrive in no fixed order, so they are sorted first. The comparison is by bytes,
    // which puts the capital M of Mall.vlproj before the lower-case names.
    std::sort(uploaded.begin(), uploaded.end());
    EXPECT_EQ(uploaded, (std::vector<std::string>{"Mall.vlproj", "inside/ok.glb", "models/\xc3\x84.glb"}))
        << "the link that leaves the folder is not followed; the one that stays inside is";
}

// Beyond the download list, the upload carries every file the project's assets need inside its folder (a point
// cloud, a street-view capture): the server stores them byte for byte. An asset's file outside the folder cannot
// travel: it is left out and named, never offered, and fails nothing; so too when the download list names it, as
// the AR expansion's save writes it (from the project's folder, with a "..").
TEST_F(SyncUploadSession, TheAssetsInsideTheFolderTravelAndOneOutsideIsNamed) {
    velmoratest::RunningArServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    ASSERT_TRUE(signIn.signedIn);
    // The download list names the project file and one asset. The three files below are known to
    // the project through its assets alone, until the second half of the test adds the outside one
    // to the list.
    Project* p = savedProject(1);
    velmoratest::writeBytes(root(), "scans/room.pcd", 70000, 3);
    velmoratest::writeBytes(root(), "captures/walk.h5", 50000, 4);
    velmoratest::writeBytes(folder.path(), "elsewhere/far.png", 300, 5);
    const std::filesystem::path outside = folder / "elsewhere/far.png";
    const struct {
        std::filesystem::path path;
        int32_t type;
    } assets[] = {{root() / "scans/room.pcd", Tulm::Studio::IntegrationUI::Asset::PointCloud},
                  {root() / "captures/walk.h5", Tulm::Studio::IntegrationUI::Asset::StreetView},
                  {outside, Tulm::Studio::IntegrationUI::Asset::Texture}};
    for (const auto& a : assets) {
        auto* asset = p->create<Tulm::Studio::IntegrationUI::Asset>(a.path.filename().string());
        asset->setFilePath(a.path.string(), true);
        asset->assetType = a.type;
        p->assets.push_back(asset);
    }

    auto session = SyncUploadSessionImpl::create(p, "Mall", "whole");
    ASSERT_TRUE(session->start());
    ASSERT_TRUE(run(*session));
    EXPECT_EQ(session->state(), SyncUploadSessionImpl::Finished);
    // Named by the asset's full path. This stays so when the list gives it as
    // ../elsewhere/far.png, because the two are recognised as the same file; a listed path with no
    // asset behind it is named as the list writes it.
    EXPECT_EQ(session->leftOutFiles(), std::vector<std::string>{outside.string()});
    EXPECT_EQ(session->failedCount(), 0) << "the file outside is left out, not failed";

    Tulm::Net::HttpRequest r;
    r.url = server.url("/velmora-server/api/v1/app/snapshot/" + p->syncSnapshot + "?assets=true");
    r.cookies = Tulm::Studio::AuthSession::instance().cookies();
    const nlohmann::json snapshot = nlohmann::json::parse(Tulm::Net::HttpClient::send(r).body);
    std::set<std::string> stored;
    for (const nlohmann::json& entity : snapshot["asset_snapshot_entities"]) {
        const std::string path = entity["path"];
        stored.insert(path);
        // This runs for each stored file, so the point cloud and the capture are compared with
        // their local copies along with the listed files.
        EXPECT_TRUE(velmoratest::sameFiles(root() / path, std::filesystem::path(server.ar.filesFolder()) /
                                                              entity["asset"].get<std::string>()))
            << path;
    }
    EXPECT_EQ(stored.count("scans/room.pcd"), 1u);
    EXPECT_EQ(stored.count("captures/walk.h5"), 1u);
    EXPECT_EQ(stored.count("models/\xc3\x84.glb"), 1u) << "the listed files still go";
    for (const std::string& path : stored) {
        EXPECT_EQ(path.find("far.png"), std::string::npos) << "never offered: " << path;
    }
    // The extra files are added to the upload's own entries and not written back to the list on
    // disk.
    EXPECT_EQ(readFile(root() / "Mall.download.asset").find("room.pcd"), std::string::npos)
        << "the download list stays as the expansion writes it";

    // Listed as the expansion lists it: one entry, left out once.
    files.push_back({"../elsewhere/far.png", velmoratest::zlibCrc(readFile(outside)), 300});
    velmoratest::writeDownloadList(root() / "Mall.download.asset", files);
    auto listed = SyncUploadSessionImpl::create(p, "Mall", "listed");
    ASSERT_TRUE(listed->start());
    ASSERT_TRUE(run(*listed));
    EXPECT_EQ(listed->state(), SyncUploadSessionImpl::Finished);
    EXPECT_EQ(listed->leftOutFiles(), std::vector<std::string>{outside.string()});
    EXPECT_EQ(listed->failedCount(), 0);
    // The left-out file is still one of the entries, marked by its leftOut text. With the list and
    // the asset both pointing to it, a count of 2 would mean it had been entered once for each.
    EXPECT_EQ(std::count_if(listed->entryList().begin(), listed->entryList().end(),
                            [](const SyncUploadSessionImpl::Entry& e) { return !e.leftOut.empty(); }),
              1)
        << "told once, as the list's entry";
}
