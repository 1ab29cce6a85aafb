// The sync against a server of the tests' own that means harm: a project list nested 300,000 deep or 60 MiB
// long, and a file dripped a few bytes a second. The studio must neither crash nor hold a frame, and a transfer
// ends by the stall rule or by Cancel with nothing left beside its place.
#include "studio/account/MenuBarCallbacks.h"
#include "studio/account/PopupDownloadProject.h"
#include "studio/account/detail/SyncDownloadSessionImpl.h"
#include "studio/account/detail/SyncTransport.h"

#include "SignedInSession.h"
#include "TestServer.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Studio::ConfirmBoxManager;

namespace {

// Signs anyone in; answers the list it is given, a snapshot of one file, and that file a byte every 100 ms.
struct HostileSyncServer : velmoratest::TestServer {
    // Not guarded by a lock, so a test may set it only while no list request is being answered.
    std::string list = "[]";
    // Atomic because the server's thread counts while the test's thread reads.
    std::atomic<size_t> dripped{0};

    HostileSyncServer() {
        server.Post("/velmora-server/auth/login", [](const httplib::Request&, httplib::Response& out) {
            out.set_header("Set-Cookie", "velmora_session=x; Path=/velmora-server");
            out.set_content(R"({"email": "ana@velmora.dev"})", "application/json");
        });
        server.Get("/velmora-server/auth/logout",
                   [](const httplib::Request&, httplib::Response& out) { out.set_content("{}", "application/json"); });
        server.Get("/velmora-server/api/v1/app/project/list",
                   [this](const httplib::Request&, httplib::Response& out) { out.set_content(list, "application/json"); });
        server.Get("/velmora-server/api/v1/app/snapshot/s1", [](const httplib::Request&, httplib::Response& out) {
            out.set_content(R"({"asset_snapshot_entities": [{"path": "a.bin", "asset": "drip",
                               "asset_entity": {"checksum": 1, "size": 100000}}]})",
                            "application/json");
        });
        server.Get("/velmora-server/files/asset/drip", [this](const httplib::Request&, httplib::Response& out) {
            // The provider never calls done(), so the answer has no end of its own: it lasts until
            // a write fails because the client has gone. At ten bytes a second the announced
            // 100,000 bytes would take 10,000 seconds.
            out.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ++dripped;
                return sink.write("d", 1);
            });
        });
        // EXPECT and not ASSERT, since the fatal form contains a return with a value and cannot be
        // used in a constructor.
        EXPECT_TRUE(start());
    }
};

class HostileServer : public StudioProjectFixture {
protected:
    // The box manager and the stall rule belong to the whole process, so an open box or a
    // shortened time would otherwise reach the tests that follow.
    void TearDown() override {
        ConfirmBoxManager::instance().clear();
        TransferStall() = StallRule();
        StudioProjectFixture::TearDown();
    }
    // Files beside their places (".<leaf>.<digits>.part") in `where`.
    static int partFiles(const std::filesystem::path& where) {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(where)) {
            const std::string name = entry.path().filename().string();
            // The test for more than five characters keeps the subtraction from wrapping around.
            // The middle part is not checked, so ".notes.part" counts as well as
            // ".a.bin.0123456789abcdef.part".
            count += name.size() > 5 && name.front() == '.' && name.substr(name.size() - 5) == ".part";
        }
        return count;
    }
    HeadlessUI ui;
};

} // namespace

TEST_F(HostileServer, HugeAndDeepListsAreRefusedWithoutHoldingAFrame) {
    HostileSyncServer hostile;
    velmoratest::SignedInSession signIn(hostile.url(), folder.path());
    ASSERT_TRUE(signIn.signedIn);
    std::string huge = "[";
    const std::string item = R"({"id": "p", "name": "n", "snapshot_entities": []},)";
    while (huge.size() < (size_t(60) << 20)) {
        huge += item;
    }
    // Replaces the last comma, so the text is valid JSON and can be refused only for its size, not
    // for its syntax.
    huge.back() = ']';
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"300,000 levels deep", std::string(300000, '[') + std::string(300000, ']')},
        {"60 MiB long", std::move(huge)},
    };
    for (const auto& c : cases) {
        hostile.list = c.body;
        int result = 0;
        ConfirmBoxManager::instance().openWithId<PopupDownloadProject>(
            MenuBarCallbacks::DownloadBoxId,
            [&](PopupDownloadProject*, int closed, const std::string&) { result = closed; });
        std::chrono::steady_clock::duration longest{0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ConfirmBoxManager::instance().find(MenuBarCallbacks::DownloadBoxId) &&
               std::chrono::steady_clock::now() < end) {
            const auto start = std::chrono::steady_clock::now();
            ui.frame([] { ConfirmBoxManager::instance().renderAll(); });
            // Only the frame itself is timed, not the sleep after it, so parsing the list on the
            // frame's thread would show up here.
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The result is still 0 if the box did not close within the 20 seconds, so a box that
        // hangs fails here too.
        EXPECT_EQ(result, 3) << c.name << ": refused";
        EXPECT_LT(longest, std::chrono::milliseconds(100)) << c.name;
    }
}

TEST_F(HostileServer, ADrippedFileEndsByTheStallRuleAndByCancel) {
    HostileSyncServer hostile;
    velmoratest::SignedInSession signIn(hostile.url(), folder.path());
    ASSERT_TRUE(signIn.signedIn);
    const std::filesystem::path target = folder / "copy";
    std::filesystem::create_directories(target);
    // What a killed download left, and a file of the user's that only looks like one.
    const std::filesystem::path stale = target / ".a.bin.0123456789abcdef.part";
    std::ofstream(stale) << "old";
    // partFiles() counts this one as well, so one is the count with no transfer's file present.
    // The name lacks the digits, and the download must leave it alone.
    std::ofstream(target / ".notes.part") << "mine";
    // Shortened to keep the test quick. Bytes keep arriving all the time, so the rule has to act
    // on too little progress and not just on silence.
    TransferStall().time = std::chrono::seconds(2);

    // Both passes use the same folder, so the first also shows that a failed download leaves
    // nothing that would disturb the next.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "stalled");
        auto session = SyncDownloadSessionImpl::create("s1");
        ASSERT_TRUE(session->setFolder(target.string()));
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::seconds(20);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < end) {
            ended = session->update();
            // Two part files are the user's own and the one being written, so the cancel hits a
            // transfer that is under way.
            if (cancel && !ended && hostile.dripped > 0 && partFiles(target) == 2) {
                session->cancel();
                ended = session->update();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(ended);
        if (cancel) {
            EXPECT_EQ(session->state(), SyncDownloadSessionImpl::Failed);
        } else {
            EXPECT_EQ(session->failedCount(), 1) << "the file failed";
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(cancel ? 2 : 8));
        // The stalled pass must last at least the two seconds of the rule; an earlier end would
        // mean that the file failed for another reason.
        EXPECT_GE(took, cancel ? std::chrono::seconds(0) : std::chrono::seconds(2)) << "dripping, not stalled";
        // The session is dropped before the wait below, so its clean-up must not depend on further
        // update() calls.
        session.reset();
        // The file beside its place goes once the transfer has let go of it.
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (partFiles(target) > 1 && std::chrono::steady_clock::now() < gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(partFiles(target), 1) << "only the user's own file";
        EXPECT_FALSE(std::filesystem::exists(stale)) << "the stale one went at the download";
        // An unfinished file must never appear under its final name, whether the transfer stalled
        // or was cancelled.
        EXPECT_FALSE(std::filesystem::exists(target / "a.bin"));
    }
}
