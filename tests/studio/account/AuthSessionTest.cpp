/*
 * Drives real AuthSession objects over HTTP and checks sign-in, restore, keep-alive, sign-out and
 * the text form of the credential. Sessions made within one fixture test share a credential file,
 * so a second session plays the next run of the program: it finds what an earlier login() stored
 * and restores from it in keepAlive(). Results are read in three places, the session's own state,
 * the file on disk and the newest toast. The order of calls matters, because login() writes the
 * file, while a refused restore or a confirmed logout() removes it.
 */
#include "studio/account/AuthSession.h"

#include "studio/account/CredentialCipher.h"

#include "CapturedLog.h"
#include "RunningArServer.h"
#include "ScratchFolder.h"

#include "Tulm/Core/Base64.h"
#include "Tulm/Net/HttpClient.h"
#include "Tulm/UI/Toasts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

using Tulm::Studio::AuthSession;
using Tulm::Studio::CredentialCipher;
using Tulm::Widgets::Toasts;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so no folder, client or server is carried from
// one test to the next. Members are destroyed in reverse order, the server first and the folder
// after the client.
class AuthSessionFixture : public ::testing::Test {
protected:
    AuthSessionFixture() { ui = ImGui::CreateContext(); }
    ~AuthSessionFixture() override { ImGui::DestroyContext(ui); }

    // A session of the test's own against `base`, its credential in the scratch folder.
    void configure(AuthSession& session, const std::string& base) {
        session.serverBase = base;
        // Written in other letter case than the "velmora.dev" of the accounts, so isMember() can
        // hold only if the comparison ignores case.
        session.memberDomain = "Velmora.DEV";
        session.credentialPath = credential();
        // A fixed value of 16 characters, which serves directly as the AES-128 key. Sessions that
        // share it can read each other's credential; a test that changes it plays another machine.
        session.deviceIdentifier = "0123456789ABCDEF";
        session.timeLimit = std::chrono::milliseconds(1500);
        // The session keeps a pointer into the fixture. Sessions are locals of the test bodies and
        // so are gone before the client is.
        session.client = &client;
    }
    std::string credential() const { return (folder / "credential").string(); }
    bool credentialStored() const { return std::filesystem::exists(folder / "credential"); }
    std::string lastToast() const {
        if (Toasts::queue().empty()) {
            return "";
        }
        const auto& t = Toasts::queue().back();
        return std::to_string(t.level) + " " + t.title + " / " + t.message;
    }
    // Keep-alive until `done` holds or two seconds pass; its last answer.
    bool keepAliveUntil(AuthSession& session, const std::function<bool(bool)>& done) {
        bool alive = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        // The body runs at least once. When time runs out the last answer is returned like any
        // other, so the return alone does not prove that `done` held; callers check the value or
        // the time taken.
        do {
            alive = session.keepAlive();
            if (done(alive)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        return alive;
    }

    ImGuiContext* ui = nullptr;
    ScratchFolder folder;
    Tulm::Net::HttpClient client{1};
    velmoratest::RunningArServer server;
};

} // namespace

TEST_F(AuthSessionFixture, SignInAnswersGiveTheirToasts) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(velmoratest::closedPort());
    const struct {
        const char* name;
        std::string base;
        const char* email;
        const char* password;
        bool signedIn;
        const char* toast;
    } cases[] = {
        {"200", server.url(), "ana@velmora.dev", "secret", true, "2 Sign-in / ana@velmora.dev"},
        {"400: Enter with an empty password", server.url(), "ana@velmora.dev", "", false,
         "4 Sign-in failed / Wrong e-mail or password"},
        {"401", server.url(), "ana@velmora.dev", "wrong", false, "4 Sign-in failed / Wrong e-mail or password"},
        {"0: nobody listens", closed, "ana@velmora.dev", "secret", false, "4 Sign-in failed / Server does not respond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands before the session so that log.saw() can look at what was logged during the
        // sign-in.
        CapturedLog log;
        AuthSession session;
        configure(session, c.base);
        EXPECT_EQ(session.login(c.email, c.password), c.signedIn);
        EXPECT_EQ(session.isSignedIn(), c.signedIn);
        // A refused or unanswered sign-in must leave no e-mail behind, even though one was passed
        // in.
        EXPECT_EQ(session.email(), c.signedIn ? c.email : "");
        EXPECT_EQ(session.isMember(), c.signedIn) << "the domain is compared without letter case";
        EXPECT_EQ(lastToast(), c.toast);
        EXPECT_EQ(credentialStored(), c.signedIn);
        EXPECT_FALSE(log.saw("secret"));
        if (c.signedIn) {
            ASSERT_EQ(session.cookies().items.size(), 1u);
            EXPECT_FALSE(session.cookies().encode);
            EXPECT_FALSE(log.saw(session.cookies().items[0].value)) << "no cookie in the log";
            struct stat info {};
            ASSERT_EQ(stat(credential().c_str(), &info), 0);
            // The mask drops the file type bits of st_mode; 0600 then means read and write for the
            // owner and nothing for group or others.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            // The stored form: Base64 IV, a blank, Base64 ciphertext of the cookie lines.
            std::ifstream in(credential());
            std::string iv, body;
            in >> iv >> body;
            const auto ivBytes = Tulm::Base64::decode(iv);
            const auto bytes = Tulm::Base64::decode(body);
            // The cipher is rebuilt from the device identifier and the IV in the file alone, which
            // shows that a later run needs nothing else to read the credential.
            const CredentialCipher cipher(session.deviceIdentifier, std::string(ivBytes.begin(), ivBytes.end()));
            EXPECT_EQ(cipher.decrypt(std::string(bytes.begin(), bytes.end())),
                      AuthSession::credentialText(session.cookies()));
            // The fields are name, value, domain, subdomain flag, path and secure flag, joined by
            // "$". The two zeros are the flags, both off for this cookie.
            EXPECT_EQ(AuthSession::credentialText(session.cookies()),
                      "velmora_session$" + session.cookies().items[0].value + "$127.0.0.1$0$/velmora-server$0");
        }
        // All cases share one folder, so a file left by the "200" case would fail the
        // credentialStored() check of the refused ones. Removing a file that does not exist is no
        // error.
        std::filesystem::remove(credential());
    }
}

TEST_F(AuthSessionFixture, ARestartRestoresThroughRevokeAndPingsKeepItAlive) {
    std::string firstCookie;
    {
        AuthSession first;
        configure(first, server.url());
        ASSERT_TRUE(first.login("ana@velmora.dev", "secret"));
        // Copied out because `first` ends with this block; only the credential file is left for
        // `next`.
        firstCookie = first.cookies().items[0].value;
    }
    AuthSession next;
    configure(next, server.url());
    // Short enough for several pings to fall due while the loop below polls.
    next.pingInterval = std::chrono::milliseconds(20);
    // This session never called login(), so the answer can come only from the stored credential.
    EXPECT_TRUE(next.keepAlive()) << "restored in the first call";
    EXPECT_TRUE(next.hasChanged());
    EXPECT_EQ(next.email(), "ana@velmora.dev");
    EXPECT_EQ(lastToast(), "2 Sign-in / ana@velmora.dev");
    ASSERT_EQ(next.cookies().items.size(), 1u);
    EXPECT_NE(next.cookies().items[0].value, firstCookie) << "the revoke hands out a new session";

    // Pings go out on the pool and never hold a call.
    const size_t before = server.host.requestCount();
    for (int k = 0; k < 3; ++k) {
        const auto start = std::chrono::steady_clock::now();
        // Round k needs k + 1 requests beyond `before`: if `before` is 5, the third round (k = 2)
        // waits for a count above 7, that is, the eighth request.
        keepAliveUntil(next, [&](bool) { return server.host.requestCount() > before + size_t(k); });
        // Giving up in keepAliveUntil() takes longer than this bound, so a ping that never arrives
        // fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    EXPECT_TRUE(next.keepAlive());

    // The server ends the session (as another sign-out of it would): the next ping's 401 brings the landing back.
    Tulm::Net::HttpRequest logout;
    logout.url = server.url("/velmora-server/auth/logout");
    // The logout is sent with the session's cookies but not through the session, so `next` still
    // takes itself for signed in until a ping is refused.
    logout.cookies = next.cookies();
    ASSERT_EQ(Tulm::Net::HttpClient::send(logout).status, 200);
    EXPECT_FALSE(keepAliveUntil(next, [](bool alive) { return !alive; }));
    // The credential file still exists at this point, yet the session does not restore itself from
    // it a second time.
    EXPECT_FALSE(next.keepAlive());
    EXPECT_EQ(next.email(), "");
    EXPECT_FALSE(next.isMember());
    EXPECT_TRUE(credentialStored()) << "a failed ping leaves the credential";
}

TEST_F(AuthSessionFixture, RestoreFailuresAndSignOut) {
    AuthSession first;
    configure(first, server.url());
    // Writes the credential that both sessions below try to restore from. The offline one must
    // come first, because the other one's refusal deletes the file.
    ASSERT_TRUE(first.login("ana@velmora.dev", "secret"));
    {
        // No server at the next start: the credential stays for a later run.
        AuthSession offline;
        configure(offline, "http://127.0.0.1:" + std::to_string(velmoratest::closedPort()));
        EXPECT_FALSE(offline.keepAlive());
        EXPECT_EQ(lastToast(), "4 Sign-in failed / Server does not respond");
        EXPECT_TRUE(credentialStored());
    }
    {
        // Another machine's key deciphers nothing usable: the server refuses, the credential goes.
        AuthSession elsewhere;
        configure(elsewhere, server.url());
        elsewhere.deviceIdentifier = "FEDCBA9876543210";
        EXPECT_FALSE(elsewhere.keepAlive());
        EXPECT_EQ(lastToast(), "4 Sign-in failed / Invalid or expired session");
        EXPECT_FALSE(credentialStored());
        EXPECT_FALSE(elsewhere.keepAlive()) << "tried once a run";
    }
    // Sign-out: a server that does not answer leaves the session; a confirmed one empties the credential.
    ASSERT_TRUE(first.login("ana@velmora.dev", "secret"));
    const std::string base = first.serverBase;
    // Changing the base on a live session makes the same signed-in object meet a server that does
    // not answer. It is put back before the logout that has to succeed.
    first.serverBase = "http://127.0.0.1:" + std::to_string(velmoratest::closedPort());
    EXPECT_FALSE(first.logout());
    EXPECT_TRUE(first.isSignedIn());
    first.serverBase = base;
    EXPECT_TRUE(first.logout());
    EXPECT_FALSE(first.isSignedIn());
    EXPECT_TRUE(first.isMember()) << "until the next keep-alive";
    EXPECT_FALSE(credentialStored());
    // After sign-out there is no credential to restore from, so this call answers false; it is
    // also the call that clears the membership, which is why the two isMember() checks stand on
    // either side of it.
    EXPECT_FALSE(first.keepAlive());
    EXPECT_FALSE(first.isMember());
}

TEST_F(AuthSessionFixture, HostileAnswers) {
    velmoratest::TestServer hostile;
    hostile.server.Post("/velmora-server/auth/login", [&](const httplib::Request& request, httplib::Response& out) {
        // The e-mail field of the sign-in form picks the answer, so each case below passes its
        // kind to login() as the e-mail.
        const std::string kind = request.get_param_value("email");
        if (kind == "text") {
            out.set_content("<html>welcome</html>", "text/html");
        } else if (kind == "no-email") {
            out.set_content(R"({"user": 1})", "application/json");
        } else if (kind == "huge") {
            // Well-formed JSON with an e-mail in it, so only its 200,000 characters set it apart
            // from a good answer. It is reported like a server that does not respond, not like an
            // invalid answer.
            out.set_content(R"({"email": ")" + std::string(200000, 'x') + "\"}", "application/json");
        } else if (kind == "stall") {
            hostile.host.hold();
        } else if (kind == "dollar") {
            out.set_header("Set-Cookie", "velmora_session=a$b$c; Path=/");
            out.set_content(R"({"email": "dollar@velmora.dev"})", "application/json");
        }
    });
    hostile.server.Get("/velmora-server/auth/revoke", [](const httplib::Request& request, httplib::Response& out) {
        // Accepts the cookie only exactly as it was handed out; a changed or absent one gets 401.
        const bool intact = request.get_header_value("Cookie") == "velmora_session=a$b$c";
        out.status = intact ? 200 : 401;
        out.set_content(intact ? R"({"email": "dollar@velmora.dev"})" : "{}", "application/json");
    });
    // The handlers are registered before the start, since httplib's handler tables are not locked
    // against running requests.
    ASSERT_TRUE(hostile.start());
    const struct {
        const char* kind;
        const char* toast;
    } cases[] = {
        {"text", "4 Sign-in failed / Invalid answer from server"},
        {"no-email", "4 Sign-in failed / Invalid answer from server"},
        {"huge", "4 Sign-in failed / Server does not respond"},
        {"stall", "4 Sign-in failed / Server does not respond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        AuthSession session;
        configure(session, hostile.url());
        // Shorter than the fixture's limit so that the stalled case ends soon; the two seconds
        // checked below leave room for a slow machine.
        session.timeLimit = std::chrono::milliseconds(400);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(session.login(c.kind, "pw"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "within the limit";
        EXPECT_FALSE(session.isSignedIn());
        EXPECT_EQ(lastToast(), c.toast);
    }
    // A "$" in a cookie cannot be stored faithfully: the restore's revoke is refused, and says so.
    {
        AuthSession session;
        configure(session, hostile.url());
        ASSERT_TRUE(session.login("dollar", "pw"));
    }
    AuthSession next;
    configure(next, hostile.url());
    EXPECT_FALSE(next.keepAlive());
    EXPECT_EQ(lastToast(), "4 Sign-in failed / Invalid or expired session");
}

TEST(AuthSession, CredentialLinesAndTheDeviceIdentifier) {
    Tulm::Net::HttpCookies cookies;
    Tulm::Net::HttpCookie a;
    a.name = "s";
    a.value = "v=1";
    a.domain = ".example.org";
    a.includeSubdomains = true;
    a.path = "/p";
    a.secure = true;
    Tulm::Net::HttpCookie b;
    b.name = "t";
    b.value = "";
    b.domain = "127.0.0.1";
    cookies.items = {a, b};
    const std::string text = AuthSession::credentialText(cookies);
    // A tab separates the cookies. The second shows the edge cases: an empty value leaves "$$" so
    // that the field count stays six, and a path never set is written as "/".
    EXPECT_EQ(text, "s$v=1$.example.org$1$/p$1\tt$$127.0.0.1$0$/$0");
    const Tulm::Net::HttpCookies back = AuthSession::cookiesFromCredential(text);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_FALSE(back.encode);
    EXPECT_EQ(back.items[0].value, "v=1");
    EXPECT_TRUE(back.items[0].includeSubdomains);
    EXPECT_TRUE(back.items[0].secure);
    EXPECT_EQ(back.items[1].path, "/");
    EXPECT_EQ(AuthSession::credentialText({}), "");
    EXPECT_TRUE(AuthSession::cookiesFromCredential("a$b$c").items.empty()) << "too few fields";
    // Seven fields, since the empty one between the two "$" counts as well.
    EXPECT_TRUE(AuthSession::cookiesFromCredential("a$b$$c$d$e$f").items.empty()) << "too many fields";
    const std::string id = AuthSession::machineIdentifier();
    // 16 characters is the key length CredentialCipher needs; with a key of another length its
    // encrypt() returns an empty string.
    EXPECT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(AuthSession::machineIdentifier(), id) << "the same on every call";
}
