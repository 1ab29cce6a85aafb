/*
 * Signs a user in, keeps that session alive from frame to frame and carries it over to the next
 * start. Sign-in and restore both end in `handleResponse`, which either fills the session and
 * stores its cookies enciphered, or resets it. `keepAlive` drives the rest: its first call
 * restores, later calls send a ping, poll its answer and clear the session once `signedIn` has
 * dropped. The stored credential outlives failed pings and network errors; a 400 or 401 to sign-in
 * or restore, or a confirmed sign-out, removes it.
 */
#include "studio/account/AuthSession.h"

#include "studio/account/CredentialCipher.h"
#include "studio/account/SecretStore.h"
#include "studio/account/Device.h"
#include "studio/account/ServerSettings.h"
#include "studio/core/Notification.h"
#include "studio/files/PlatformServices.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Base64.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Tulm::Studio {

namespace {

constexpr long long kCredentialLimit = 64 * 1024;
constexpr size_t kAnswerLimit = 64 * 1024;

bool success(long status) {
    return status >= 200 && status <= 299;
}

// Changes ASCII letters only and does not depend on the locale.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

void wipe(std::string& text) {
    if (!text.empty()) {
        // `clear` alone would leave the characters in the buffer, and a plain memset before it
        // could be optimized away.
        explicit_bzero(text.data(), text.size());
    }
    text.clear();
}

// The answer's status as the session judges it: 0 for an exchange that did not end in a whole answer.
long statusOf(const Net::HttpResponse& response) {
    // 0 lies outside 200 to 299, so a broken exchange fails `success` and also differs from the
    // server's 400 or 401.
    return response.transferred() ? response.status : 0;
}

} // namespace

AuthSession& AuthSession::instance() {
    static AuthSession session;
    return session;
}

AuthSession::AuthSession()
    : serverBase(ServerSettings::baseUrl()), memberDomain(ServerSettings::memberDomain()),
      deviceIdentifier(machineIdentifier()) {}

std::string AuthSession::credentialFile() const {
    if (!credentialPath.empty()) {
        return credentialPath;
    }
    // Asked only when the credential is first read or written: making the session makes no folder.
    const char* folder = TulmStudio_GetTemporaryDirectory();
    // Joined without a separator, so the folder text has to end with one. The resulting path is
    // also the key under which `SecretStore` keeps the credential.
    return folder && *folder ? std::string(folder) + "credential" : std::string();
}

AuthSession::~AuthSession() {
    // A ping still in flight answers its future on the pool; nothing waits for it here.
    for (Net::HttpCookie& cookie : sessionCookies.items) {
        wipe(cookie.value);
    }
}

std::string AuthSession::machineIdentifier() {
    const uint64_t address = Device::primaryMACAddress();
    uint8_t b[6];
    for (int k = 0; k < 6; ++k) {
        // Lowest byte first: 0x665544332211 gives 11 22 33 44 55 66, then the folds 11^44 = 55 and
        // 22^55^66 = 11, so the text is "1122334455665511". Its 16 characters are exactly the key
        // length `CredentialCipher` demands.
        b[k] = uint8_t(address >> (8 * k));
    }
    // Six address bytes and two folds of them: the same on every run on one machine.
    const uint8_t bytes[8] = {b[0], b[1], b[2], b[3], b[4], b[5], uint8_t(b[0] ^ b[3]), uint8_t(b[1] ^ b[4] ^ b[5])};
    // 16 digits and the null that the last `snprintf` writes.
    char text[17];
    for (int k = 0; k < 8; ++k) {
        std::snprintf(text + 2 * k, 3, "%02X", bytes[k]);
    }
    return std::string(text, 16);
}

// One cookie becomes name$value$domain$subdomains$path$secure, for example "sid$abc$lab$1$/$0",
// and cookies are separated by tabs. The expiry is not kept. Field order must match
// `cookiesFromCredential`, or credentials already stored stop reading correctly.
std::string AuthSession::credentialText(const Net::HttpCookies& cookies) {
    std::string text;
    text.reserve(512);
    for (const Net::HttpCookie& c : cookies.items) {
        if (!text.empty()) {
            text += '\t';
        }
        text += c.name + "$" + c.value + "$" + c.domain + "$" + (c.includeSubdomains ? "1" : "0") + "$" + c.path +
                "$" + (c.secure ? "1" : "0");
    }
    return text;
}

Net::HttpCookies AuthSession::cookiesFromCredential(const std::string& plaintext) {
    Net::HttpCookies cookies;
    cookies.encode = false;
    size_t at = 0;
    while (at < plaintext.size()) {
        size_t end = plaintext.find('\t', at);
        if (end == std::string::npos) {
            end = plaintext.size();
        }
        const std::string line = plaintext.substr(at, end - at);
        at = end + 1;
        std::string fields[6];
        size_t count = 0, from = 0;
        // `from` ends at size + 1 once the last field is taken. That tells an empty last field,
        // where `from` equals the size and one more field is read, from the end of the line. A
        // seventh field leaves `from` within the line, which the check below rejects.
        for (; count < 6 && from <= line.size(); ++count) {
            const size_t dollar = line.find('$', from);
            fields[count] = line.substr(from, dollar == std::string::npos ? std::string::npos : dollar - from);
            from = dollar == std::string::npos ? line.size() + 1 : dollar + 1;
        }
        // A line of another shape (a "$" in a field, which the form cannot escape) cannot be a cookie again.
        if (count != 6 || from <= line.size() || fields[0].empty()) {
            continue;
        }
        Net::HttpCookie cookie;
        cookie.name = fields[0];
        cookie.value = fields[1];
        cookie.domain = fields[2];
        cookie.includeSubdomains = !fields[3].empty() && fields[3][0] == '1';
        cookie.path = fields[4];
        cookie.secure = !fields[5].empty() && fields[5][0] == '1';
        cookie.expires = 0;
        cookies.items.push_back(std::move(cookie));
    }
    return cookies;
}

// Shared by sign-in, revoke, ping and sign-out, so a change of limits here reaches all four.
Net::HttpRequest AuthSession::request(const char* path) const {
    Net::HttpRequest r;
    r.url = ServerSettings::endpoint(serverBase, path);
    r.connectTimeout = timeLimit;
    r.timeout = timeLimit;
    r.maxResponseBytes = kAnswerLimit;
    return r;
}

std::string AuthSession::readCredential() const {
    std::string text;
    bool refused = false;
    const std::string path = credentialFile();
    bool found = false;
    // The Secret Service is asked first; when it is unavailable, fails or has no entry, the file
    // is read instead.
    if (!path.empty() && SecretStore::available() && SecretStore::lookup(path, text, found) && found) {
        return text;
    }
    if (path.empty() || !TulmStudio_ReadPrivateFile(path, text, refused, kCredentialLimit)) {
        // Only a refused file is logged; another failed read, as at a first start, just yields an
        // empty credential.
        if (refused) {
            Logger::warn("AuthSession::keepAlive() -> stored credential refused : {}", path);
        }
        return {};
    }
    return text;
}

void AuthSession::storeCredential(const std::string& text) {
    const std::string path = credentialFile();
    if (path.empty()) {
        return;
    }
    // The desktop's Secret Service keeps it under the user's login where one answers; the 0600 file otherwise
    // (its mode is then the only guard: the cipher's key is the device identifier any local user can read).
    const bool service = SecretStore::available();
    if (service && (text.empty() ? SecretStore::clear(path) : SecretStore::store(path, text))) {
        Logger::info("AuthSession::storeCredential() -> kept in the Secret Service : {}", path);
        // Removes a file left from a time when the service did not answer, so that no second copy
        // remains. A file that does not exist is no error.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            Logger::warn("AuthSession::storeCredential() -> cannot remove : {}", path);
        }
        return;
    }
    if (text.empty()) {
        if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
            Logger::warn("AuthSession::storeCredential() -> cannot remove : {}", path);
        }
        return;
    }
    if (!TulmStudio_WritePrivateFile(path, text)) {
        Logger::warn("AuthSession::storeCredential() -> cannot write : {}", path);
    }
}

void AuthSession::dropPing() {
    // An answer still to come belongs to the session that sent it: it must not judge the next one.
    pingPending = false;
    ping = {};
}

// Ends the session in memory only; the stored credential is left to the callers, since some
// failures must keep it.
void AuthSession::reset() {
    dropPing();
    signedIn = false;
    signedInEmail.clear();
    for (Net::HttpCookie& cookie : sessionCookies.items) {
        wipe(cookie.value);
    }
    sessionCookies = {};
    member = false;
}

bool AuthSession::login(const char* emailText, const char* passwordText) {
    Net::HttpRequest r = request("/auth/login");
    r.method = Net::HttpMethod::Post;
    r.form = {{"email", emailText ? emailText : ""}, {"password", passwordText ? passwordText : ""}};
    // With no server set nothing is sent, and the answer made up here has status 0, so it is
    // handled like a network failure.
    const Net::HttpResponse response =
        serverBase.empty() ? Net::HttpResponse{0, {}, {}, "no server set", -1} : Net::HttpClient::send(r);
    // Index 1 is the password in the form built above; keep the two in step.
    wipe(r.form[1].second);
    return handleResponse(response, SignIn);
}

bool AuthSession::handleResponse(const Net::HttpResponse& response, int mode) {
    const long status = statusOf(response);
    nlohmann::json body;
    bool readable = true;
    if (success(status)) {
        // Parsing without exceptions: malformed text gives a discarded value, which is not an
        // object and so counts as unreadable.
        body = nlohmann::json::parse(response.body, nullptr, false);
        // A session without an e-mail is no session: the answer counts as rejected.
        readable = body.is_object() && body.contains("email") && body["email"].is_string() &&
                   !body["email"].get_ref<const std::string&>().empty();
    }
    if (!success(status) || !readable) {
        reset();
        // Only the server's "no" drops the stored credential: a network failure at start must not force a new
        // sign-in.
        if (status == 400 || status == 401) {
            storeCredential("");
        }
        if (!readable) {
            Logger::warn("AuthSession::handleResponse() -> answer without an e-mail, status_code : {}", status);
        }
        notify(status, mode, readable);
        return false;
    }
    // A ping sent with the previous cookies could otherwise fail later and end the session that
    // begins here.
    dropPing();
    signedIn = true;
    signedInEmail = body["email"].get<std::string>();
    // The answer's cookies replace those held so far, including the ones `restore` sent, so the
    // next start presents the newest set.
    sessionCookies.items = response.cookies;
    sessionCookies.encode = false;
    // The domain is what follows the last "@", so "Lab.Example" matches a configured
    // "lab.example". With no configured domain nobody is a member.
    const size_t at = signedInEmail.rfind('@');
    member = !memberDomain.empty() && at != std::string::npos &&
             lower(signedInEmail.substr(at + 1)) == lower(memberDomain);

    std::string plaintext = credentialText(sessionCookies);
    // This constructor draws a new random IV for each credential. The IV is no secret but is
    // needed to decrypt, so it is stored in front: Base64 IV, a blank, Base64 ciphertext.
    const CredentialCipher cipher(deviceIdentifier);
    const std::string ciphertext = cipher.encrypt(plaintext);
    wipe(plaintext);
    storeCredential(Base64::encode(cipher.iv().data(), cipher.iv().size()) + " " +
                    Base64::encode(ciphertext.data(), ciphertext.size()));
    notify(status, mode, true);
    return true;
}

void AuthSession::notify(long status, int mode, bool readable) {
    if (success(status) && readable) {
        Notification::post(Notification::SUCCESS, IntegrationUI::TranslatedText("Sign-in"), signedInEmail);
        return;
    }
    const char* text = "Server does not respond";
    if (!readable) {
        text = "Invalid answer from server";
    } else if (status == 400 || status == 401) {
        // The same status reads differently by mode: at a restore the user has typed no password
        // that could be wrong. Any other failing status, 500 included, keeps the "does not
        // respond" text.
        text = mode == Restore ? "Invalid or expired session" : "Wrong e-mail or password";
    }
    Notification::post(Notification::ERROR, IntegrationUI::TranslatedText("Sign-in failed"), IntegrationUI::TranslatedText(text));
}

void AuthSession::restore() {
    std::string stored = readCredential();
    if (stored.empty()) {
        return;
    }
    const size_t blank = stored.find(' ');
    const std::vector<uint8_t> iv = Base64::decode(std::string_view(stored).substr(0, blank));
    std::string_view rest = blank == std::string::npos ? std::string_view() : std::string_view(stored).substr(blank + 1);
    // Reads the second blank-separated part and ignores anything after it: "A B C" takes the IV
    // from A and the ciphertext from B. Without a blank the ciphertext is empty.
    rest = rest.substr(0, rest.find(' '));
    const std::vector<uint8_t> ciphertext = Base64::decode(rest);
    // Only now, because `rest` is a view into `stored`.
    wipe(stored);
    // An IV of another length cannot have come from this session: the credential restores nothing, and the
    // revoke without cookies is refused like any unusable credential.
    std::string plaintext;
    if (iv.size() == CredentialCipher::BlockSize) {
        const CredentialCipher cipher(deviceIdentifier, std::string(iv.begin(), iv.end()));
        plaintext = cipher.decrypt(std::string_view(reinterpret_cast<const char*>(ciphertext.data()), ciphertext.size()));
    }
    Net::HttpCookies restored = cookiesFromCredential(plaintext);
    wipe(plaintext);
    for (Net::HttpCookie& cookie : restored.items) {
        sessionCookies.items.push_back(std::move(cookie));
    }
    sessionCookies.encode = false;
    Net::HttpRequest r = request("/auth/revoke");
    r.cookies = sessionCookies;
    const Net::HttpResponse response =
        serverBase.empty() ? Net::HttpResponse{0, {}, {}, "no server set", -1} : Net::HttpClient::send(r);
    // On success the answer's cookies take the place of the restored ones; on failure `reset`
    // wipes them.
    handleResponse(response, Restore);
}

bool AuthSession::keepAlive() {
    // Cleared before restoring, so a failed restore is not tried again in this session object.
    if (restorePending) {
        restorePending = false;
        changed = true;
        restore();
    } else {
        changed = false;
    }
    if (signedIn != previousState) {
        previousState = signedIn;
        changed = true;
        if (!signedIn) {
            reset();
            // Back to true although signed out: each further signed-out frame then differs again,
            // enters this branch and resets. That is also how the member flag kept by
            // `handleLogout` gets cleared.
            previousState = true;
            return false;
        }
    }
    if (signedIn) {
        const auto now = std::chrono::steady_clock::now();
        // A session just restored has proved itself with the revoke, so the first ping waits a
        // full interval.
        if (changed) {
            pingClock = now;
            return true;
        }
        if (pingPending) {
            // A zero wait only polls, so the frame is not held up. While an answer is outstanding
            // no second ping goes out.
            if (ping.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                return true;
            }
            const Net::HttpResponse answer = ping.get();
            pingPending = false;
            ping = {};
            // The interval counts from the answer: a ping sent at 5.0 s and answered at 5.3 s is
            // followed by the next at about 10.3 s.
            pingClock = now;
            // One failed ping is enough, whether refused or timed out. The cookies stay until the
            // next call sees the changed state and resets; the stored credential is untouched, so
            // a later start can still restore.
            if (!success(statusOf(answer))) {
                signedIn = false;
                return false;
            }
            return true;
        }
        if (now - pingClock >= pingInterval) {
            pingPending = true;
            pingClock = now;
            Net::HttpRequest r = request("/auth/ping");
            r.cookies = sessionCookies;
            Net::HttpClient& pool = client ? *client : Net::HttpClient::shared();
            ping = pool.sendAsync(std::move(r));
        }
        return true;
    }
    if (!changed) {
        return false;
    }
    reset();
    previousState = true;
    return false;
}

bool AuthSession::logout() {
    Net::HttpRequest r = request("/auth/logout");
    r.cookies = sessionCookies;
    const Net::HttpResponse response =
        serverBase.empty() ? Net::HttpResponse{0, {}, {}, "no server set", -1} : Net::HttpClient::send(r);
    return handleLogout(response);
}

bool AuthSession::handleLogout(const Net::HttpResponse& response) {
    // Without the server's confirmation the session, its cookies and the credential all stay, and
    // sign-out can be tried again.
    if (!success(statusOf(response))) {
        Logger::warn("AuthSession::logout() -> not confirmed, status_code : {}", statusOf(response));
        return false;
    }
    // Read before `reset` clears it.
    const bool wasMember = member;
    reset();
    member = wasMember; // cleared by the next keep-alive's reset
    storeCredential("");
    return true;
}

} // namespace Tulm::Studio
