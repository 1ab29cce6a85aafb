/*
 * Runs the process-wide version checker against a small HTTP server in the test, and checks its
 * version parsing separately. For each case a fresh server gives one canned answer, or stalls, and
 * the test reads the verdict, the log line and the number of requests. The checker is a singleton,
 * so its address, versions and decided flag carry over from one case to the next unless they are
 * reset. The flag has to be false before the first question, or the checker would not ask the new
 * server.
 */
#include "studio/account/VersionChecker.h"

#include "CapturedLog.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Tulm::Studio::VersionChecker;

namespace {

// The process-wide checker pointed at a server of the test's own, put back afterwards.
class VersionCheckerFixture : public ::testing::Test {
protected:
    // Both versions start at 1.0.0-0 and nothing is decided, so the first IsValid() has to ask.
    // The 800 ms timeout leaves the stalled case well inside the two seconds the test allows.
    void SetUp() override {
        VersionChecker& c = VersionChecker::instance();
        saved = c.serverBase;
        c.latestVersion = c.minimumVersion = {1, 0, 0, 0};
        c.decided = false;
        c.timeout = std::chrono::milliseconds(800);
    }
    void TearDown() override {
        VersionChecker& c = VersionChecker::instance();
        c.serverBase = saved;
        c.decided = false;
        c.latestVersion = c.minimumVersion = {1, 0, 0, 0};
    }
    std::string saved;
};

// Builds the body the server sends: "1.6.4-4" becomes major 1, minor 6, patch 4 and fix 4, as
// numbers.
std::string answer(const char* latest, const char* minimum) {
    const auto v = [](const char* text) {
        int a, b, c, d;
        std::sscanf(text, "%d.%d.%d-%d", &a, &b, &c, &d);
        return nlohmann::json{{"major", a}, {"minor", b}, {"patch", c}, {"fix", d}};
    };
    return nlohmann::json{{"latest", v(latest)}, {"minimum", v(minimum)}}.dump();
}

} // namespace

TEST_F(VersionCheckerFixture, TheServersVersionsDecideOnce) {
    const struct {
        const char* name;
        std::string body;
        bool silent;
        bool valid;
        const char* logged;
    } cases[] = {
        {"the minimum is this version", answer("1.6.4-4", "1.6.4-4"), false, true, "[DEBUG] Studio::IntegrationUI::"
                                                                                     "VersionChecker::IsValid() -> sucess, current : v1.6.4-4, latest : v1.6.4-4, minimum : v1.6.4-4"},
        {"the minimum is newer", answer("1.7.0-1", "1.6.5-0"), false, false,
         "[FATAL] Studio::IntegrationUI::VersionChecker::IsValid() -> failed, current : v1.6.4-4, latest : v1.7.0-1, "
         "minimum : v1.6.5-0"},
        {"no JSON", "<html>", false, false, "[WARN] Studio::IntegrationUI::VersionChecker::update() -> invalid format"},
        {"a version of strings", R"({"latest": "1.6.4-4", "minimum": "1.0.0-0"})", false, false, "invalid format"},
        {"a stalled server", "", true, false,
         "[DEBUG] Studio::IntegrationUI::VersionChecker::update() -> failed to update version, status_code : 0"},
    };
    // SetUp runs once for the whole table, so each pass resets by itself the state it depends on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velmoratest::TestServer server;
        server.server.Get("/velmora-server/api/v1/version", [&](const httplib::Request&, httplib::Response& out) {
            if (c.silent) {
                server.host.hold();
                return;
            }
            out.set_content(c.body, "application/json");
        });
        ASSERT_TRUE(server.start());
        VersionChecker& checker = VersionChecker::instance();
        checker.serverBase = server.url();
        checker.decided = false;
        CapturedLog log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(VersionChecker::IsValid(), c.valid);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "within the limit";
        EXPECT_TRUE(log.saw(c.logged));
        if (c.silent) {
            EXPECT_FALSE(log.saw("IsValid()")) << "a failed update writes only its own line";
        }
        // The count is taken after the first answer, so the checks below measure only what later
        // calls add.
        const size_t asked = server.host.requestCount();
        EXPECT_EQ(VersionChecker::IsValid(), c.valid);
        EXPECT_EQ(server.host.requestCount(), asked) << "later calls do not ask again";
        EXPECT_EQ(checker.recheck(false), c.valid);
        EXPECT_EQ(server.host.requestCount(), asked);
        checker.recheck(true);
        EXPECT_EQ(server.host.requestCount(), asked + 1) << "a retry asks again";
        // Without this the 1.6.5-0 minimum of the second case would still be in the checker when
        // the "no JSON" case starts.
        checker.latestVersion = checker.minimumVersion = {1, 0, 0, 0};
    }
}

TEST(VersionChecker, ParsesVersionObjects) {
    using Version = VersionChecker::Version;
    // Fractions are cut towards zero (2.9 gives 2, -1.5 gives -1), booleans count as 1 and 0, and
    // numbers beyond 32 bits stop at the nearest limit. A missing field, a string or an array
    // fails the parse.
    const struct {
        const char* json;
        bool ok;
        Version version;
    } cases[] = {
        {R"({"major": 1, "minor": 6, "patch": 4, "fix": 4})", true, {1, 6, 4, 4}},
        {R"({"major": 2.9, "minor": -1.5, "patch": true, "fix": false})", true, {2, -1, 1, 0}},
        {R"({"major": 1e12, "minor": -5000000000, "patch": 18446744073709551615, "fix": 0})", true,
         {INT32_MAX, INT32_MIN, INT32_MAX, 0}},
        {R"({"major": 1, "minor": 6, "patch": 4})", false, {}},
        {R"({"major": "1", "minor": 6, "patch": 4, "fix": 4})", false, {}},
        {R"([1, 6, 4, 4])", false, {}},
    };
    for (const auto& c : cases) {
        // No expected version contains a 9, so a field the parser failed to write would show in
        // the comparison.
        Version v{9, 9, 9, 9};
        EXPECT_EQ(VersionChecker::parseVersion(nlohmann::json::parse(c.json), v), c.ok) << c.json;
        if (c.ok) {
            EXPECT_TRUE(v == c.version) << c.json << " gives " << v.major << "." << v.minor << "." << v.patch << "-"
                                        << v.fix;
        }
    }
    // The patch decides before the fix is looked at: 4 is below 5, although the fix 4 is above 0.
    EXPECT_TRUE((Version{1, 6, 4, 4} < Version{1, 6, 5, 0}));
    EXPECT_TRUE((Version{1, 6, 4, 4} >= Version{1, 6, 4, 4}));
}
