// Downloads of snapshots from the AR server in process (the copies compared with cmp) and from a fake that
// answers what a real server never should: paths out of the folder, error pages, short and spoilt files.
#include "studio/account/detail/SyncDownloadSessionImpl.h"
#include "studio/account/detail/SyncUploadSessionImpl.h"

#include "FakeSyncServer.h"
#include "RunningArServer.h"
#include "SignedInSession.h"
#include "SyncFixtures.h"
#include "studio/interchange/Saver.h"
#include "studio/interchange/StudioProjectFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using Tulm::Studio::IntegrationUI::Project;
using Tulm::Studio::IntegrationUI::Saver;
using Tulm::Studio::IntegrationUI::SyncDownloadSessionImpl;
using Tulm::Studio::IntegrationUI::SyncUploadSessionImpl;
using velmoratest::ListedFile;

namespace {

// Drives a session by calling update until it returns true, with a millisecond between calls, and
// gives up with false after 20 seconds. True means only that the session ended, well or not, so
// callers look at its state and counts afterwards. A template, because it takes upload and
// download sessions alike.
template <typename Session> bool run(Session& session) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (session.update()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Every file below `folder`, by relative path.
std::set<std::string> tree(const std::filesystem::path& folder) {
    // A sorted set, so comparisons do not depend on the order in which the directory lists its
    // entries.
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // symlink_status looks at the link itself, so a link to a folder is listed under its own
        // name, and the iterator does not enter it by default. A link to a folder outside thus
        // shows as one entry without its contents.
        if (!std::filesystem::is_directory(entry.symlink_status())) {
            out.insert(entry.path().lexically_relative(folder).string());
        }
    }
    return out;
}

// One element of a snapshot's asset_snapshot_entities as JSON text. `path` is the place below the
// target, `asset` the id under which the fake server holds the bytes; checksum and size are what
// the download is measured against, so a test can make them disagree with the bytes sent.
std::string entity(const std::string& path, const std::string& asset, uint32_t checksum, uint64_t size) {
    return nlohmann::json{{"path", path}, {"asset", asset}, {"asset_entity", {{"checksum", checksum}, {"size", size}}}}
        .dump();
}

// Keeps the project in a folder of its own below the scratch folder, so that download targets and
// files meant to lie outside the project can stand beside it.
class SyncDownloadSession : public StudioProjectFixture {
protected:
    std::filesystem::path root() const { return folder / "project"; }
    void SetUp() override {
        StudioProjectFixture::SetUp();
        std::filesystem::create_directories(root());
    }
    // A project saved with its files and uploaded to `server`: the snapshot's id. The download list then shows
    // the folder as it is, as the saver writes it after every save.
    std::string uploaded() {
        Project* p = makeProject();
        EXPECT_TRUE(Saver::SaveAs(p, (root() / "Mall.vlproj").string()));
        // The zeros are placeholders: relist() puts in the project file's real checksum and size
        // after the upload.
        files = {{"Mall.vlproj", 0, 0}};
        // `files` already holds the project file, so its size gives the seeds 1, 2 and 3, and the
        // three files differ in content though each has 3000 bytes.
        for (const char* name : {"a.glb", "models/b.glb", "textures/c 1.png"}) {
            files.push_back(velmoratest::writeBytes(root(), name, 3000, unsigned(files.size())));
        }
        velmoratest::writeDownloadList(root() / "Mall.download.asset", files);
        auto upload = SyncUploadSessionImpl::create(p, "Mall", "");
        EXPECT_TRUE(upload->start());
        EXPECT_TRUE(run(*upload));
        EXPECT_EQ(upload->failedCount(), 0);
        relist();
        return p->syncSnapshot;
    }
    // Takes checksum and size of each listed file from the disk and rewrites the list. A listed
    // path that does not exist would not fail here: it reads as no bytes and is listed with size
    // 0.
    void relist() {
        for (ListedFile& f : files) {
            const std::string bytes = velmoratest::readBytes(root() / f.path);
            f.checksum = velmoratest::zlibCrc(bytes);
            f.size = bytes.size();
        }
        velmoratest::writeDownloadList(root() / "Mall.download.asset", files);
    }

    // The order matters: the project file is at 0 and "textures/c 1.png" at 3, and the replacing
    // test erases by that position.
    std::vector<ListedFile> files;
};

} // namespace

TEST_F(SyncDownloadSession, IntoAFolderEveryFileComes) {
    velmoratest::RunningArServer server;
    // Declared after the server, so it is destroyed first and its logout still finds the server
    // running.
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    const std::string snapshot = uploaded();
    const std::filesystem::path target = folder / "copy";
    std::filesystem::create_directories(target);

    auto session = SyncDownloadSessionImpl::create(snapshot);
    EXPECT_FALSE(session->update()) << "an idle session does nothing";
    EXPECT_FALSE(session->setFolder((folder / "none").string())) << "no such folder";
    EXPECT_FALSE(session->setFolder((root() / "a.glb").string())) << "a file";
    // A refused folder leaves the session idle, so the next call may still give it a good one.
    EXPECT_EQ(session->state(), SyncDownloadSessionImpl::Idle);
    ASSERT_TRUE(session->setFolder(target.string()));
    EXPECT_FALSE(session->setFolder(target.string())) << "not while it runs";
    ASSERT_TRUE(run(*session));
    EXPECT_EQ(session->state(), SyncDownloadSessionImpl::Finished);
    // The project file and the three assets.
    EXPECT_EQ(session->entryCount(), 4);
    EXPECT_EQ(session->failedCount(), 0);
    EXPECT_EQ(session->projectFilePath(), (target / "Mall.vlproj").string());
    EXPECT_EQ(tree(target), (std::set<std::string>{"Mall.vlproj", "a.glb", "models/b.glb", "textures/c 1.png"}));
    // `files` describes the uploaded folder, so each downloaded copy is compared with its source
    // byte for byte.
    for (const ListedFile& f : files) {
        EXPECT_TRUE(velmoratest::sameFiles(root() / f.path, target / f.path)) << f.path;
    }
    EXPECT_FALSE(session->setProject(project())) << "nor once it finished";
}

TEST_F(SyncDownloadSession, ReplacingKeepsCurrentFilesAndRemovesStaleOnes) {
    velmoratest::RunningArServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    const std::string snapshot = uploaded();

    // Every listed file equals the snapshot's: nothing is fetched or removed; only the snapshot was asked.
    size_t before = server.host.requestCount();
    // The upload made requests too, so this run is measured by the difference from the count taken
    // just before.
    auto same = SyncDownloadSessionImpl::create(snapshot);
    ASSERT_TRUE(same->setProject(project()));
    ASSERT_TRUE(run(*same));
    EXPECT_EQ(same->state(), SyncDownloadSessionImpl::Finished);
    EXPECT_EQ(same->entryCount(), 0);
    EXPECT_EQ(same->projectFilePath(), (root() / "Mall.vlproj").string());
    EXPECT_EQ(server.host.requestCount() - before, 1u);

    // A changed file is fetched again; a listed file the snapshot lacks goes; a file beside the list that the
    // snapshot holds is replaced; a listed path out of the folder is left alone.
    const std::string server_a = velmoratest::readBytes(root() / "a.glb");
    // 50 bytes from another seed take the place of the 3000 uploaded ones, which server_a keeps
    // for the comparison after the run.
    velmoratest::writeBytes(root(), "a.glb", 50, 77);
    velmoratest::writeBytes(root(), "old.glb", 10, 5);
    velmoratest::writeBytes(folder.path(), "outside/keep.txt", 10, 6);
    files.push_back({"old.glb", 0, 0});
    // Run after the changes, so the list agrees with the disk about a.glb and old.glb. What makes
    // a.glb stale is its difference from the snapshot, not from the list.
    relist();
    // Added after relist(), so the checksum 1 stays as given here.
    files.push_back({"../outside/keep.txt", 1, 10});
    velmoratest::writeDownloadList(root() / "Mall.download.asset", files);
    std::filesystem::remove(root() / "textures/c 1.png");
    velmoratest::writeBytes(root(), "textures/c 1.png", 7, 1);
    // Position 3 follows from uploaded(): Mall.vlproj, a.glb, models/b.glb, then this one; old.glb
    // and the outside path come after it.
    files.erase(files.begin() + 3); // the list no longer names c 1.png
    velmoratest::writeDownloadList(root() / "Mall.download.asset", files);

    before = server.host.requestCount();
    auto changed = SyncDownloadSessionImpl::create(snapshot);
    ASSERT_TRUE(changed->setProject(project()));
    ASSERT_TRUE(run(*changed));
    EXPECT_EQ(changed->failedCount(), 0);
    // Counts the files to fetch, not those in the snapshot: Mall.vlproj and models/b.glb still
    // match and are left out.
    EXPECT_EQ(changed->entryCount(), 2) << "a.glb and c 1.png";
    // One request for the snapshot and one for each of the two files.
    EXPECT_EQ(server.host.requestCount() - before, 3u);
    EXPECT_EQ(velmoratest::readBytes(root() / "a.glb"), server_a);
    // 3000 bytes again instead of the 7 written above, although the list did not name the file.
    EXPECT_EQ(velmoratest::readBytes(root() / "textures/c 1.png").size(), 3000u);
    EXPECT_FALSE(std::filesystem::exists(root() / "old.glb"));
    EXPECT_TRUE(std::filesystem::exists(folder / "outside/keep.txt"));
    EXPECT_FALSE(changed->setFolder(root().string())) << "a finished session takes no new target";
}

TEST_F(SyncDownloadSession, WhatTheServerSendsAmissKeepsTheOldFile) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    const std::filesystem::path target = folder / "copy";
    // Equal in length, so only the checksum can tell the spoilt bytes from the good ones.
    const std::string good(10, 'g'), spoilt(10, 's');
    for (const char* name : {"missing.glb", "short.glb", "spoilt.glb", "huge.glb"}) {
        velmoratest::writeBytes(target, name, 20, 3);
    }
    velmoratest::writeBytes(folder.path(), "outside/x.glb", 5, 4);
    // Comes after the loop, which creates the target folder on the way to its first file.
    std::filesystem::create_symlink(folder / "outside", target / "link");
    // Reads at the time of the call, so after the run it returns what is there then, to be held
    // against `kept`.
    const auto before = [&](const std::string& name) { return velmoratest::readBytes(target / name); };
    // One copy stands for all four files, since they were written with the same size and seed.
    const std::string kept = before("missing.glb");
    // The ids tie each entity to an answer set below: "g" sends what was promised, "m" has no file
    // on the server, "s" sends 5 of 10 bytes, "c" sends 10 wrong ones and "h" sends 10 where 2^32
    // + 10 are listed. The last four entities have a path or an id that is refused before any
    // request.
    server.snapshotBody = "{\"asset_snapshot_entities\": [" + entity("good.glb", "g", velmoratest::zlibCrc(good), 10) +
                          "," + entity("missing.glb", "m", velmoratest::zlibCrc(good), 10) + "," +
                          entity("short.glb", "s", velmoratest::zlibCrc(good), 10) + "," +
                          entity("spoilt.glb", "c", velmoratest::zlibCrc(good), 10) + "," +
                          // 10 bytes in 32 bits: a wrapped size would take the 10 bytes sent for it.
                          entity("huge.glb", "h", velmoratest::zlibCrc(good), (uint64_t(1) << 32) + 10) + "," +
                          entity("link/x.glb", "g", velmoratest::zlibCrc(good), 10) + "," +
                          entity("../up.glb", "g", 1, 1) + "," + entity("/abs.glb", "g", 1, 1) + "," +
                          entity("a/../b.glb", "g", 1, 1) + "," + entity("id.glb", "../../etc", 1, 1) + "]}";
    server.files["g"] = {200, good};
    server.files["s"] = {200, good.substr(0, 5)};
    server.files["c"] = {200, spoilt};
    server.files["h"] = {200, good};

    auto session = SyncDownloadSessionImpl::create("snap");
    ASSERT_TRUE(session->setFolder(target.string()));
    ASSERT_TRUE(run(*session));
    // Finished says that the session got through its list, even with files that failed; the counts
    // tell how it went.
    EXPECT_EQ(session->state(), SyncDownloadSessionImpl::Finished);
    // Of the ten entities, the four refused ones are not entries: good, missing, short, spoilt,
    // huge and link/x.glb remain.
    EXPECT_EQ(session->entryCount(), 6);
    EXPECT_EQ(session->refusedCount(), 4);
    // Refused entities count as failed too, so this total includes refusedCount().
    EXPECT_EQ(session->failedCount(), 4 + 5) << "four refused; four answered amiss and the link out of the folder";
    EXPECT_EQ(velmoratest::readBytes(target / "good.glb"), good);
    for (const char* name : {"missing.glb", "short.glb", "spoilt.glb", "huge.glb"}) {
        EXPECT_EQ(before(name), kept) << name << " keeps its old bytes";
    }
    // The download would have brought 10 bytes, so 5 shows that nothing was written through the
    // link.
    EXPECT_EQ(velmoratest::readBytes(folder / "outside/x.glb").size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(folder / "up.glb"));
    EXPECT_EQ(tree(target),
              (std::set<std::string>{"good.glb", "missing.glb", "short.glb", "spoilt.glb", "huge.glb", "link"}))
        << "nothing is left beside the files";
    std::lock_guard lock(server.mutex);
    // The ids in use are single letters and only "../../etc" begins with a dot, so a dot at
    // position 0 would mean that it was sent.
    for (const std::string& id : server.fileRequests) {
        EXPECT_NE(id.find('.'), 0u) << "an unusable id is never asked for";
    }
}

TEST_F(SyncDownloadSession, TheProjectFileIsTheFirstVlproj) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    const struct {
        const char* name;
        std::vector<std::string> paths;
        std::string projectFile;
    } cases[] = {
        {"the first of two", {"a/Plan.vlproj", "b/Other.vlproj"}, "a/Plan.vlproj"},
        {"upper case does not count", {"X.VLPROJ", "c/Y.vlproj"}, "c/Y.vlproj"},
        {"none", {"a.glb"}, ""},
        {"an empty snapshot", {}, ""},
    };
    for (const auto& c : cases) {
        const std::filesystem::path target = folder / "t";
        // Emptied for each case, so that a project file from the case before cannot be taken for
        // this one's.
        std::filesystem::remove_all(target);
        std::filesystem::create_directories(target);
        std::string list;
        for (const std::string& path : c.paths) {
            // A comma goes before each entity but the first; without paths the list stays empty
            // and the body holds "[]". All paths share the one-byte asset "g".
            list += (list.empty() ? "" : ",") + entity(path, "g", velmoratest::zlibCrc("x"), 1);
        }
        {
            std::lock_guard lock(server.mutex);
            server.snapshotBody = "{\"asset_snapshot_entities\": [" + list + "]}";
            server.files["g"] = {200, "x"};
        }
        auto session = SyncDownloadSessionImpl::create("snap");
        ASSERT_TRUE(session->setFolder(target.string()));
        ASSERT_TRUE(run(*session)) << c.name;
        EXPECT_EQ(session->entryCount(), int32_t(c.paths.size())) << c.name;
        // The empty case is compared apart, because joining an empty name to the target would give
        // the folder with a trailing slash, not an empty string.
        EXPECT_EQ(session->projectFilePath(), c.projectFile.empty() ? "" : (target / c.projectFile).string()) << c.name;
    }
}

TEST_F(SyncDownloadSession, AnUnusableSnapshotAnswerTouchesNothing) {
    velmoratest::FakeSyncServer server;
    velmoratest::SignedInSession signIn(server.url(), folder.path());
    const std::filesystem::path target = folder / "t";
    // Bears the path that the broken entities name, so a session that acted on them would be
    // dealing with an existing file.
    velmoratest::writeBytes(target, "a.glb", 10, 1);
    const struct {
        const char* name;
        long status;
        std::string body;
    } cases[] = {
        {"404", 404, "{}"},
        {"not JSON", 200, "<html>"},
        {"no list", 200, "{}"},
        {"an entity without its sizes", 200, R"({"asset_snapshot_entities": [{"path": "a.glb", "asset": "g"}]})"},
        {"a negative size", 200,
         R"({"asset_snapshot_entities": [{"path": "a.glb", "asset": "g", "asset_entity": {"checksum": 1, "size": -1}}]})"},
    };
    for (const auto& c : cases) {
        {
            // The server lives through all cases, so each one sets both status and body anew.
            std::lock_guard lock(server.mutex);
            server.snapshotStatus = c.status;
            server.snapshotBody = c.body;
        }
        auto session = SyncDownloadSessionImpl::create("snap");
        ASSERT_TRUE(session->setFolder(target.string()));
        ASSERT_TRUE(run(*session)) << c.name;
        EXPECT_EQ(session->state(), SyncDownloadSessionImpl::Failed) << c.name;
        // Unlike a finished session, a failed one accepts a target again. This second start is not
        // driven any further: the session is dropped at the end of the pass.
        EXPECT_TRUE(session->setFolder(target.string())) << "a failed session may be pointed again";
        // Compares names only: a.glb was not removed and no other file came beside it.
        EXPECT_EQ(tree(target), std::set<std::string>{"a.glb"}) << c.name;
    }
    auto refused = SyncDownloadSessionImpl::create("a/b");
    // The target is accepted whatever the id looks like; the failure shows only once the session
    // runs.
    ASSERT_TRUE(refused->setFolder(target.string()));
    ASSERT_TRUE(run(*refused));
    EXPECT_EQ(refused->state(), SyncDownloadSessionImpl::Failed) << "an id that would change the URL is not sent";
}
