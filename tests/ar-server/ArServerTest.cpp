/*
 * Runs the AR server inside the test process and checks its accounts and sessions, first by direct
 * calls and then over HTTP. A fixture opens the server, attaches it to a local test host and sends
 * requests with or without cookies. The session test is one long sequence: sign-ins hand out
 * cookies, later requests present them, and a revoke and a logout end them. Its final session
 * count depends on every sign-in made before it, so a login added anywhere changes the expected
 * number.
 */
#include "ar-server/ArServer.h"

#include "TestServer.h"

#include "Tulm/Net/HttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using Tulm::ArServer::Server;
using Tulm::ArServer::Settings;
using Tulm::Net::HttpClient;
using Tulm::Net::HttpCookies;
using Tulm::Net::HttpMethod;
using Tulm::Net::HttpRequest;
using Tulm::Net::HttpResponse;

namespace {

// The order in the constructor matters: the server is opened and its routes are attached before
// the host starts to take requests.
struct Running : velmoratest::TestServer {
    Server ar;
    explicit Running(Settings settings) : ar(std::move(settings)) {
        EXPECT_TRUE(ar.open());
        ar.attach(server);
        EXPECT_TRUE(start());
    }
    // With no cookies given, the request goes out without a session, which the 401 cases rely on.
    // The timeout turns a server that hangs into a failed check.
    HttpResponse get(const std::string& path, const HttpCookies& cookies = {}) {
        HttpRequest r;
        r.url = url("/velmora-server" + path);
        r.cookies = cookies;
        r.timeout = std::chrono::milliseconds(3000);
        return HttpClient::send(r);
    }
    HttpResponse login(const std::string& email, const std::string& password) {
        HttpRequest r;
        r.method = HttpMethod::Post;
        r.url = url("/velmora-server/auth/login");
        r.form = {{"email", email}, {"password", password}};
        r.timeout = std::chrono::milliseconds(3000);
        return HttpClient::send(r);
    }
};

Settings quick() {
    Settings s;
    // The domain is written with a capital on purpose or not, but the accounts below use lower
    // case and must still count as members, so the comparison ignores case.
    s.memberDomain = "Velmora.dev";
    s.hashCost = 1024; // the tests need no slow hash
    return s;
}

// The cookie values go back exactly as the server sent them. Encoding them again could change a
// value and the session would not be found.
HttpCookies jar(const HttpResponse& response) {
    HttpCookies cookies;
    cookies.items = response.cookies;
    cookies.encode = false;
    return cookies;
}

} // namespace

TEST(ArServer, PasswordsAreSaltedAndHashed) {
    Server ar(quick());
    ASSERT_TRUE(ar.open());
    EXPECT_FALSE(ar.addUser("", "x"));
    EXPECT_FALSE(ar.addUser("a@b", ""));
    ASSERT_TRUE(ar.addUser("Ana@Velmora.dev", "same password"));
    ASSERT_TRUE(ar.addUser("bo@example.org", "same password"));
    const std::string ana = ar.storedHash("ana@velmora.dev"), bo = ar.storedHash("bo@example.org");
    // rfind with position 0 tests for a prefix. The prefix records scrypt's parameters, here the
    // cost of 1024 from the settings, a block size of 8 and a parallelism of 1.
    EXPECT_EQ(ana.rfind("scrypt$1024$8$1$", 0), 0u) << ana;
    EXPECT_NE(ana, bo) << "each account has its own salt";
    EXPECT_EQ(ana.find("same password"), std::string::npos);
    EXPECT_TRUE(ar.checkPassword("ANA@velmora.dev", "same password"));
    EXPECT_FALSE(ar.checkPassword("ana@velmora.dev", "same passwort"));
    EXPECT_FALSE(ar.checkPassword("nobody@velmora.dev", "same password"));
    EXPECT_EQ(ar.userCount(), 2);
    // An address that exists is updated instead of added, so the count stays at 2.
    ASSERT_TRUE(ar.addUser("bo@example.org", "new"));
    EXPECT_TRUE(ar.checkPassword("bo@example.org", "new")) << "adding again sets a new password";
    EXPECT_EQ(ar.userCount(), 2);
}

TEST(ArServer, EveryRequestIsCheckedAgainstItsSession) {
    Running s(quick());
    ASSERT_TRUE(s.ar.addUser("ana@velmora.dev", "secret"));
    ASSERT_TRUE(s.ar.addUser("bo@example.org", "secret"));

    const nlohmann::json version = nlohmann::json::parse(s.get("/api/v1/version").body);
    EXPECT_EQ(version["latest"], nlohmann::json({{"major", 1}, {"minor", 6}, {"patch", 4}, {"fix", 4}}));
    EXPECT_EQ(s.get("/api/v1/download").status, 200);

    // An empty field is a malformed request and gives 400. A wrong password and an unknown address
    // both give 401, so the status does not tell which addresses have accounts. The last row opens
    // a session that stays alive to the end.
    const struct {
        const char* email;
        const char* password;
        long status;
    } logins[] = {{"ana@velmora.dev", "", 400}, {"", "secret", 400}, {"ana@velmora.dev", "wrong", 401},
                  {"nobody@velmora.dev", "secret", 401}, {"ANA@velmora.dev", "secret", 200}};
    for (const auto& c : logins) {
        const HttpResponse r = s.login(c.email, c.password);
        EXPECT_EQ(r.status, c.status) << c.email << " / " << c.password;
        EXPECT_EQ(r.cookies.empty(), c.status != 200) << c.email;
    }
    const HttpResponse ana = s.login("ana@velmora.dev", "secret");
    ASSERT_EQ(ana.status, 200);
    EXPECT_EQ(nlohmann::json::parse(ana.body)["email"], "ana@velmora.dev");
    ASSERT_EQ(ana.cookies.size(), 1u);
    EXPECT_EQ(ana.cookies[0].name, Server::CookieName);
    EXPECT_EQ(ana.cookies[0].path, "/velmora-server");
    const HttpResponse bo = s.login("bo@example.org", "secret");

    // Copies a real cookie with its name and path and replaces the value alone, so the refusal can
    // only be due to the session being unknown.
    HttpCookies foreign;
    foreign.items = ana.cookies;
    foreign.items[0].value = std::string(64, 'a');
    // 401 means there is no valid session, 403 that the session is valid but its account is
    // outside the member domain. The asset rows need no stored asset, since access is decided
    // before the asset is looked up.
    const struct {
        const char* name;
        const char* path;
        HttpCookies cookies;
        long status;
    } checks[] = {
        {"a ping of the session", "/auth/ping", jar(ana), 200},
        {"a ping without a session", "/auth/ping", {}, 401},
        {"a ping of a made-up session", "/auth/ping", foreign, 401},
        {"the project list of a member", "/api/v1/app/project/list", jar(ana), 200},
        {"the project list of a non-member", "/api/v1/app/project/list", jar(bo), 403},
        {"the project list without a session", "/api/v1/app/project/list", {}, 401},
        {"an asset of a foreign session", "/files/asset/1", foreign, 401},
        {"an asset of a non-member", "/files/asset/1", jar(bo), 403},
        {"a revoke of a made-up session", "/auth/revoke", foreign, 401},
        {"a logout without a session", "/auth/logout", {}, 401},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(s.get(c.path, c.cookies).status, c.status) << c.name;
    }

    // A revoke ends the old session and hands out a new one.
    const HttpResponse revoked = s.get("/auth/revoke", jar(ana));
    ASSERT_EQ(revoked.status, 200);
    EXPECT_EQ(nlohmann::json::parse(revoked.body)["email"], "ana@velmora.dev");
    ASSERT_EQ(revoked.cookies.size(), 1u);
    EXPECT_NE(revoked.cookies[0].value, ana.cookies[0].value);
    EXPECT_EQ(s.get("/auth/ping", jar(ana)).status, 401);
    EXPECT_EQ(s.get("/auth/ping", jar(revoked)).status, 200);

    // A logout ends it for good.
    EXPECT_EQ(s.get("/auth/logout", jar(revoked)).status, 200);
    EXPECT_EQ(s.get("/auth/ping", jar(revoked)).status, 401);
    EXPECT_EQ(s.get("/auth/logout", jar(revoked)).status, 401);
    // Three sign-ins succeeded: one in the table, then ana's and bo's. The revoke replaced ana's
    // session one for one, and the logout removed the replacement, which leaves 2.
    EXPECT_EQ(s.ar.sessionCount(), 2) << "the other logins' sessions";
    EXPECT_EQ(s.ar.endSessions(), 2);
    EXPECT_EQ(s.get("/auth/ping", jar(bo)).status, 401);
}
