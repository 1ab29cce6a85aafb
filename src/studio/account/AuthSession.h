#pragma once

#include "Tulm/Net/HttpRequest.h"
#include "Tulm/Net/HttpResponse.h"

#include <chrono>
#include <future>
#include <string>

namespace Tulm::Net {
class HttpClient;
}

namespace Tulm::Studio {

// The signed-in user's session with the organisation's AR server. It signs in with e-mail and password, keeps the
// session alive with a ping every 5 s (on the HTTP client's pool; its answer is polled, never waited for), stores
// the session's cookies enciphered (`CredentialCipher` under the device identifier) in a private file and
// restores them at the next start through the server's revoke, and signs out. Its cookies go with the sync
// requests; its member flag opens the "Sync" menu (the server checks membership itself). Sign-in, restore and
// sign-out block the frame they run in, each for at most `timeLimit`. No password or cookie is ever logged.
// Main thread only.
class AuthSession {
public:
    enum Mode : int { SignIn = 0, Restore = 1 };

    static AuthSession& instance();
    // A session of its own, with the settings of `ServerSettings` and the credential file in the private settings
    // folder (the program uses `instance`).
    AuthSession();
    ~AuthSession();
    AuthSession(const AuthSession&) = delete;
    AuthSession& operator=(const AuthSession&) = delete;

    // Signs in synchronously; true when the session is now signed in.
    bool login(const char* emailText, const char* passwordText);
    // Once a frame: the restore on the first call, then the pings. False means the landing must show.
    bool keepAlive();
    // Signs out synchronously; true when the server confirmed (the session then ends and the credential goes).
    bool logout();

    bool isSignedIn() const { return signedIn; }
    const std::string& email() const { return signedInEmail; }
    // The e-mail's domain is `memberDomain`, compared without letter case.
    bool isMember() const { return member; }
    const Net::HttpCookies& cookies() const { return sessionCookies; }
    bool hasChanged() const { return changed; }

    // The device identifier of this machine: 16 upper-case hexadecimal digits from its hardware address.
    static std::string machineIdentifier();
    // The cookies as the credential's plaintext, and back (what does not read as a cookie is skipped).
    static std::string credentialText(const Net::HttpCookies& cookies);
    static Net::HttpCookies cookiesFromCredential(const std::string& plaintext);

    // Settings, read at construction; tests set their own.
    std::string serverBase;
    std::string memberDomain;
    std::string credentialPath; // the enciphered credential, 0600; empty: "credential" in the settings folder
    std::string deviceIdentifier; // the cipher's key
    std::chrono::milliseconds timeLimit{5000};
    std::chrono::nanoseconds pingInterval{5'001'000'000};
    Net::HttpClient* client = nullptr; // whose pool pings; the shared one when null

private:
    bool handleResponse(const Net::HttpResponse& response, int mode);
    void notify(long status, int mode, bool readable);
    bool handleLogout(const Net::HttpResponse& response);
    void reset();
    void dropPing();
    void restore();
    Net::HttpRequest request(const char* path) const;
    std::string credentialFile() const;
    std::string readCredential() const;
    void storeCredential(const std::string& text);

    bool signedIn = false;
    std::string signedInEmail;
    Net::HttpCookies sessionCookies;
    bool member = false;
    bool previousState = true;
    bool pingPending = false;
    std::future<Net::HttpResponse> ping;
    std::chrono::steady_clock::time_point pingClock{};
    bool changed = true;
    bool restorePending = true;
};

} // namespace Tulm::Studio
