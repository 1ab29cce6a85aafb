// The update box against a loopback version server and the download page it may open.
#include "studio/shell/UpdatePopups.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/account/VersionChecker.h"

#include "TestServer.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Tulm::Studio::IntegrationUI;
using Tulm::Studio::VersionChecker;
using Tulm::Studio::ConfirmBoxManager;

namespace {

// Checks the update box, the version request behind it and the opening of the download page
// without leaving the machine: a test server gives the versions, and a recorder stands in for the
// system's opener. The version checker is one shared instance, so the fixture saves the fields it
// touches, sets short timeouts and restores them afterwards. The server tests point serverBase at
// their own server, cause a request and then ask PopupSoftwareUpdate what it makes of the result.
std::vector<std::string> opened;
// Keeps the address and returns 0, on which OpenDownloadPage reports true.
int recordOpen(const char* url) {
    opened.emplace_back(url);
    return 0;
}

class UpdatePopups : public StudioProjectFixture {
protected:
    void SetUp() override {
        StudioProjectFixture::SetUp();
        VersionChecker& checker = VersionChecker::instance();
        saved = checker;
        // Older than the running 1.6.4-4, so no update is offered until a server has answered.
        checker.latestVersion = {1, 0, 0, 0};
        checker.connectTimeout = std::chrono::milliseconds(500);
        checker.timeout = std::chrono::milliseconds(800);
        opened.clear();
        PopupSoftwareUpdate::opener = recordOpen;
    }
    void TearDown() override {
        // An open box keeps OpenSoftwareUpdate from asking the server, so none may be left for the
        // next test.
        ConfirmBoxManager::instance().clear();
        VersionChecker& checker = VersionChecker::instance();
        checker.latestVersion = saved.latestVersion;
        checker.minimumVersion = saved.minimumVersion;
        checker.serverBase = saved.serverBase;
        checker.connectTimeout = saved.connectTimeout;
        checker.timeout = saved.timeout;
        StudioProjectFixture::TearDown();
    }
    // Copies single fields and not the whole checker. The assignment operator lets SetUp write
    // saved = checker, while TearDown puts the fields back one by one, so another saved field
    // needs a line in both places.
    struct Saved {
        VersionChecker::Version latestVersion, minimumVersion;
        std::string serverBase;
        std::chrono::milliseconds connectTimeout, timeout;
        Saved& operator=(const VersionChecker& c) {
            latestVersion = c.latestVersion;
            minimumVersion = c.minimumVersion;
            serverBase = c.serverBase;
            connectTimeout = c.connectTimeout;
            timeout = c.timeout;
            return *this;
        }
    } saved;
};

} // namespace

TEST_F(UpdatePopups, TheLatestVersionFromTheServerDecidesWhetherAnUpdateIsOffered) {
    // Versions compare from left to right against the running 1.6.4-4: 1.7.0-0 is newer despite
    // its lower fix number, and 1.6.3-9 is older despite its higher one. An equal version counts
    // as up to date.
    const struct {
        const char* latest;
        bool upToDate;
    } cases[] = {{"1.6.4-4", true}, {"1.6.4-5", false}, {"1.7.0-0", false}, {"1.6.3-9", true}};
    for (const auto& c : cases) {
        // A new server for each case, so that its request count starts from zero.
        velmoratest::TestServer server;
        server.server.Get("/velmora-server/api/v1/version", [&](const httplib::Request&, httplib::Response& out) {
            int v[4];
            // Splits 1.6.4-5 into 1, 6, 4 and 5, which the reply carries as JSON numbers.
            std::sscanf(c.latest, "%d.%d.%d-%d", &v[0], &v[1], &v[2], &v[3]);
            out.set_content("{\"latest\": {\"major\": " + std::to_string(v[0]) + ", \"minor\": " +
                                std::to_string(v[1]) + ", \"patch\": " + std::to_string(v[2]) +
                                ", \"fix\": " + std::to_string(v[3]) +
                                "}, \"minimum\": {\"major\": 1, \"minor\": 0, \"patch\": 0, \"fix\": 0}}",
                            "application/json");
        });
        ASSERT_TRUE(server.start());
        VersionChecker& checker = VersionChecker::instance();
        checker.serverBase = server.url();
        // Reset for each case, so that the previous answer cannot decide this one.
        checker.latestVersion = {1, 0, 0, 0};
        ConfirmBoxManager::instance().clear();
        OpenSoftwareUpdate(); // asks the server once, as the box is made
        EXPECT_EQ(server.host.requestCount(), 1u) << c.latest;
        OpenSoftwareUpdate();
        EXPECT_EQ(server.host.requestCount(), 1u) << "an open box does not ask again";
        EXPECT_EQ(PopupSoftwareUpdate::IsUpToDate(), c.upToDate) << c.latest;
    }
}

TEST_F(UpdatePopups, ASilentOrBrokenServerLeavesTheVersionAsItWas) {
    // The bodies that name a latest version say 9.0.0-0, newer than the running one, so accepting
    // one by mistake would turn IsUpToDate false.
    const struct {
        const char* what;
        bool silent;
        int status;
        const char* body;
    } cases[] = {{"silent", true, 200, ""},
                 {"error status, no JSON", false, 500, "Internal Server Error"},
                 {"not JSON", false, 200, "9.0.0-0"},
                 {"versions as strings", false, 200, R"({"latest": "9.0.0-0", "minimum": "1.0.0-0"})"}};
    for (const auto& c : cases) {
        velmoratest::TestServer server;
        server.server.Get(".*", [&](const httplib::Request&, httplib::Response& out) {
            if (c.silent) {
                // The silent case leaves its status and body unused; the client has to give up by
                // its own timeouts.
                server.host.hold();
                return;
            }
            out.status = c.status;
            out.set_content(c.body, "application/json");
        });
        ASSERT_TRUE(server.start());
        VersionChecker& checker = VersionChecker::instance();
        checker.serverBase = server.url();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(checker.update()) << c.what;
        // The 500 ms and 800 ms limits add up to 1.3 seconds, which leaves slack for a slow
        // machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what << ": it times out";
        EXPECT_TRUE(checker.latestVersion == VersionChecker::Version({1, 0, 0, 0})) << c.what;
        EXPECT_TRUE(PopupSoftwareUpdate::IsUpToDate()) << c.what;
    }
}

TEST_F(UpdatePopups, OnlyAnHttpsOrLoopbackDownloadPageIsOpened) {
    // The same host passes with https and fails with plain http, which is accepted for the
    // loopback address. An https base still fails without a host or with a space in it.
    const struct {
        const char* base;
        bool opens;
    } cases[] = {{"https://ar.example.org", true},  {"https://ar.example.org/", true},
                 {"http://127.0.0.1:47760", true},  {"http://ar.example.org", false},  {"file:///etc", false},
                 {"javascript:alert(1)//", false}, {"", false},
                 {"https://", false},               {"https://a.org/x y", false}};
    for (const auto& c : cases) {
        // Emptied for each case, so that a refusal shows as no call to the opener and not just as
        // a false result.
        opened.clear();
        EXPECT_EQ(PopupSoftwareUpdate::OpenDownloadPage(c.base), c.opens) << c.base;
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1u);
            // Trailing slashes are cut before the path is added. The second base has 23 characters
            // and its last non-slash at index 21, so 22 are kept and it yields the same page as
            // the first.
            EXPECT_EQ(opened[0], std::string(c.base).substr(0, std::string(c.base).find_last_not_of('/') + 1) +
                                     "/velmora-server/api/v1/download");
        } else {
            EXPECT_TRUE(opened.empty()) << c.base;
        }
    }
}

TEST_F(UpdatePopups, TheNoticeIsCarriedByTheProgram) {
    const std::string_view notice = PopupOpenSource::NoticeText();
    // Looks for two library names only, so the wording around them is free to change.
    EXPECT_NE(notice.find("Dear ImGui"), std::string_view::npos);
    EXPECT_NE(notice.find("Filament"), std::string_view::npos);
}

