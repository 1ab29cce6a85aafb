/*
 * Serves password sign-in, cookie sessions and version information over HTTP, with accounts and
 * sessions kept in one SQLite database. A login passes the two throttles, then the password check,
 * then gets a new session whose token travels in a cookie; later requests are resolved from that
 * cookie back to an e-mail. The handlers share one State through a raw pointer, and the login
 * handler also holds the Server itself, so the Server must outlive the HTTP server's use of them.
 * The database must be open before any session method runs, which attach() sees to by calling
 * open() when it registers the member endpoints.
 */
#include "ar-server/ArServer.h"

#include "ar-server/detail/LoginThrottle.h"
#include "ar-server/detail/PasswordChecks.h"
#include "ar-server/detail/Statement.h"
#include "ar-server/detail/SyncEndpoints.h"
#include "ar-server/detail/SyncStore.h"

#include "Tulm/Core/Base64.h"
#include "Tulm/Core/Logger.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tulm::ArServer {

namespace {

using json = nlohmann::json;

// The cookie paths in signedIn() and in the logout handler spell this prefix out again. They must
// change together, or browsers stop sending the cookie to these routes.
constexpr const char* kPrefix = "/velmora-server";
// checkPassword() accepts only stored salts and hashes of exactly these sizes, so changing either
// number makes the existing accounts unable to sign in until their passwords are set again.
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr size_t kTokenBytes = 32;

// Folds ASCII letters only, independent of the locale, and leaves the bytes of UTF-8 characters
// alone. Accounts are stored and looked up through this same folding, so both sides must keep
// using it.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

// Writes two digits per byte, the high half first: 0xAF becomes "af". A 32-byte token therefore
// becomes 64 characters.
std::string hex(const unsigned char* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (size_t k = 0; k < length; ++k) {
        out += digits[bytes[k] >> 4];
        out += digits[bytes[k] & 15];
    }
    return out;
}

std::string sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr)) {
        return {};
    }
    return hex(digest, length);
}

// The salt an unknown e-mail's password is hashed with, so that it costs what a wrong password costs and the time
// of the answer does not tell which e-mails have accounts.
constexpr unsigned char kDummySalt[kSaltBytes] = {0x76, 0x65, 0x6c, 0x6d, 0x6f, 0x72, 0x61, 0x2d,
                                                  0x6e, 0x6f, 0x2d, 0x75, 0x73, 0x65, 0x72, 0x21};

// Runs with block size 8 and parallelism 1, the values written into each stored hash, and a memory
// ceiling of 64 MiB. The need is about 1 KiB times the cost: 32768 takes about 32 MiB and passes,
// while 65536 lands just above the ceiling and fails. The cost must be a power of two above 1.
bool scrypt(const std::string& password, const unsigned char* salt, uint64_t cost, unsigned char* out) {
    return EVP_PBE_scrypt(password.data(), password.size(), salt, kSaltBytes, cost, 8, 1, uint64_t(64) << 20, out,
                          kHashBytes) == 1;
}

json versionJson(const Version& v) {
    return {{"major", v.major}, {"minor", v.minor}, {"patch", v.patch}, {"fix", v.fix}};
}

void answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    // Rows an older server stored without checking their text are written with replacement characters: a throw
    // here would make the whole answer a 500, for every reader, for good.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// The value of the named cookie in the request's Cookie headers; empty when it has none.
std::string cookie(const httplib::Request& request, const std::string& name) {
    const size_t count = request.get_header_value_count("Cookie");
    for (size_t k = 0; k < count; ++k) {
        const std::string header = request.get_header_value("Cookie", k);
        size_t at = 0;
        while (at < header.size()) {
            size_t end = header.find(';', at);
            if (end == std::string::npos) {
                end = header.size();
            }
            // Each piece between semicolons loses its leading spaces and is split at its first
            // '=', so the value may itself contain one: from "a=1; b=x=y", the name b yields
            // "x=y". The whole name must match, and the first match wins.
            std::string_view pair(header.data() + at, end - at);
            while (!pair.empty() && pair.front() == ' ') {
                pair.remove_prefix(1);
            }
            const size_t eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
                return std::string(pair.substr(eq + 1));
            }
            at = end + 1;
        }
    }
    return {};
}

int64_t now() {
    return int64_t(std::time(nullptr));
}

} // namespace

// Accepts exactly four non-negative numbers in the form 1.2.3-4. The sign check matters because
// from_chars reads a minus: in "1.2.3--4" the last part parses as -4 and is refused. Missing
// parts, numbers too large for 32 bits and trailing text fail too, and `out` is written only on
// success.
bool Version::parse(const std::string& text, Version& out) {
    Version v;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    int32_t* parts[] = {&v.major, &v.minor, &v.patch, &v.fix};
    const char separators[] = {'.', '.', '-'};
    for (int k = 0; k < 4; ++k) {
        auto [next, error] = std::from_chars(at, end, *parts[k]);
        if (error != std::errc() || next == at || *parts[k] < 0) {
            return false;
        }
        at = next;
        if (k < 3) {
            if (at == end || *at != separators[k]) {
                return false;
            }
            ++at;
        }
    }
    if (at != end) {
        return false;
    }
    out = v;
    return true;
}

// Everything the handlers share. The mutex is not recursive, so methods that lock it must not call
// one another while holding it; the handlers call them one after the other instead. In each method
// the statements are declared after the lock, so they are destroyed before it is released.
struct Server::State {
    Settings settings;
    sqlite3* db = nullptr;
    std::mutex mutex; // one connection, one statement at a time
    std::unique_ptr<SyncStore> sync;
    std::string ownFolder; // the files' folder made for this server alone, removed with it
    // Failed sign-ins per account, and per address (where every account's guesses from one place add up).
    LoginThrottle accounts{LoginThrottle::Rule{5, std::chrono::minutes(15), std::chrono::seconds(1)}};
    LoginThrottle addresses{LoginThrottle::Rule{20, std::chrono::minutes(15), std::chrono::seconds(1)}};
    std::unique_ptr<PasswordChecks> checks;

    // The e-mail of the live session of the token, or "" (the session's last use moves to now).
    std::string sessionEmail(const std::string& token) {
        if (token.empty()) {
            return {};
        }
        // The table holds only the digest of a token, so the lookup hashes the presented one
        // first.
        const std::string key = sha256(token);
        std::lock_guard lock(mutex);
        // Expired rows of all accounts are dropped before the lookup, so an idle session can never
        // be found. With an idle limit of 3600 and a clock at 10000, rows last used before 6400
        // go, and one used at exactly 6400 still counts.
        Statement expire(db, "DELETE FROM sessions WHERE last_used < ?1");
        expire.bind(1, now() - int64_t(settings.sessionIdle.count())).step();
        Statement find(db, "SELECT email FROM sessions WHERE token_hash = ?1");
        find.bind(1, key);
        if (find.step() != SQLITE_ROW) {
            return {};
        }
        const std::string email = find.text(0);
        Statement touch(db, "UPDATE sessions SET last_used = ?1 WHERE token_hash = ?2");
        touch.bind(1, now()).bind(2, key).step();
        return email;
    }

    // A new session for the account; its token, or "" when none could be made.
    std::string newSession(const std::string& email) {
        unsigned char bytes[kTokenBytes];
        if (RAND_bytes(bytes, sizeof bytes) != 1) {
            return {};
        }
        const std::string token = hex(bytes, sizeof bytes);
        std::lock_guard lock(mutex);
        Statement insert(db, "INSERT INTO sessions (token_hash, email, last_used) VALUES (?1, ?2, ?3)");
        if (insert.bind(1, sha256(token)).bind(2, email).bind(3, now()).step() != SQLITE_DONE) {
            return {};
        }
        // An account keeps its newest sessions only: the oldest end.
        Statement trim(db, "DELETE FROM sessions WHERE email = ?1 AND token_hash NOT IN (SELECT token_hash FROM "
                           "sessions WHERE email = ?1 ORDER BY last_used DESC, rowid DESC LIMIT ?2)");
        trim.bind(1, email).bind(2, int64_t(settings.maxSessions)).step();
        return token;
    }

    void endSession(const std::string& token) {
        std::lock_guard lock(mutex);
        Statement remove(db, "DELETE FROM sessions WHERE token_hash = ?1");
        remove.bind(1, sha256(token)).step();
    }

    bool member(const std::string& email) const {
        const size_t at = email.rfind('@');
        return !settings.memberDomain.empty() && at != std::string::npos &&
               lower(email.substr(at + 1)) == lower(settings.memberDomain);
    }

    void signedIn(httplib::Response& response, const std::string& email) {
        const std::string token = newSession(email);
        if (token.empty()) {
            answer(response, 500, {{"error", "no session could be made"}});
            return;
        }
        // No lifetime is given, so the browser drops the cookie when its own session ends; the
        // idle limit in the database applies independently.
        response.set_header("Set-Cookie", std::string(CookieName) + "=" + token +
                                              "; Path=/velmora-server; HttpOnly; SameSite=Strict");
        answer(response, 200, {{"email", email}});
    }
};

Server::Server(Settings settings) : state_(std::make_unique<State>()) {
    state_->settings = std::move(settings);
    // Reads the moved-in copy, since the parameter has already been emptied by the move.
    state_->checks = std::make_unique<PasswordChecks>(state_->settings.passwordChecks);
}

Server::~Server() {
    // The order matters: password checks call back into the database through checkPassword(), and
    // the sync store was built on the same connection and mutex, so both go before the connection
    // closes. The folder is removed last, and only if open() created it.
    state_->checks.reset();
    state_->sync.reset();
    if (state_->db) {
        sqlite3_close(state_->db);
    }
    if (!state_->ownFolder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(state_->ownFolder, error);
    }
}

Services::LoopbackHost::Limits Server::hostLimits() const {
    Services::LoopbackHost::Limits limits;
    // Sign-in and the JSON and form endpoints take small bodies; only the upload takes a file.
    limits.maxBodyBytes = 64 * 1024;
    limits.streamedPaths = {kAssetUploadPath};
    // The file and the multipart framing around it.
    limits.streamedBodyBytes = state_->settings.maxFileBytes + 64 * 1024;
    return limits;
}

// When the setting was left empty, this stays empty until open() has created a temporary folder.
const std::string& Server::filesFolder() const {
    return state_->settings.files;
}

const Settings& Server::settings() const {
    return state_->settings;
}

// May be called repeatedly: a non-null db means everything below has succeeded. Each failure
// closes the connection and sets db back to null, so a later call starts over instead of using a
// half-prepared database.
bool Server::open() {
    State& s = *state_;
    if (s.db) {
        return true;
    }
    if (sqlite3_open_v2(s.settings.database.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        Logger::warn("ArServer::Server::open() -> cannot open : {}, {}", s.settings.database,
                     s.db ? sqlite3_errmsg(s.db) : "no memory");
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(s.db);
        s.db = nullptr;
        return false;
    }
    // Waits up to two seconds for a lock held by another connection to the database file before a
    // statement fails as busy.
    sqlite3_busy_timeout(s.db, 2000);
    char* error = nullptr;
    const char* schema = "CREATE TABLE IF NOT EXISTS users (email TEXT PRIMARY KEY, hash TEXT NOT NULL);"
                         "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, email TEXT NOT NULL,"
                         " last_used INTEGER NOT NULL);";
    if (sqlite3_exec(s.db, schema, nullptr, nullptr, &error) != SQLITE_OK) {
        Logger::warn("ArServer::Server::open() -> cannot make the tables : {}, {}", s.settings.database,
                     error ? error : "");
        sqlite3_free(error);
        sqlite3_close(s.db);
        s.db = nullptr;
        return false;
    }
    if (s.settings.files.empty()) {
        std::error_code ignored;
        std::string pattern = (std::filesystem::temp_directory_path(ignored) / "velmora-ar-files-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the pattern becomes the real path.
        // Storing it in the settings as well lets a retry after a later failure reuse the same
        // folder.
        if (::mkdtemp(pattern.data())) {
            s.settings.files = s.ownFolder = pattern;
        } else {
            Logger::warn("ArServer::Server::open() -> cannot make a files' folder : {}", pattern);
        }
    }
    s.sync = std::make_unique<SyncStore>(s.db, s.mutex, s.settings.files);
    if (s.settings.files.empty() || !s.sync->open()) {
        s.sync.reset();
        sqlite3_close(s.db);
        s.db = nullptr;
        return false;
    }
    return true;
}

// Adds an account, or replaces the password of an existing one; sessions already open for it are
// left alone. The slow hashing happens before the lock is taken, so other requests can use the
// database meanwhile.
bool Server::addUser(const std::string& email, const std::string& password) {
    if (email.empty() || password.empty() || !open()) {
        return false;
    }
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    if (RAND_bytes(salt, sizeof salt) != 1 || !scrypt(password, salt, state_->settings.hashCost, hash)) {
        Logger::warn("ArServer::Server::addUser() -> cannot hash the password");
        return false;
    }
    // The parameters are stored beside the hash so that it can be recomputed later: with cost
    // 16384 the text starts scrypt$16384$8$1$ and continues with the Base64 salt and hash. Neither
    // Base64 nor the numbers contain '$', so it can serve as the separator.
    const std::string stored = "scrypt$" + std::to_string(state_->settings.hashCost) + "$8$1$" +
                               Base64::encode(salt, sizeof salt) + "$" + Base64::encode(hash, sizeof hash);
    OPENSSL_cleanse(hash, sizeof hash);
    std::lock_guard lock(state_->mutex);
    Statement upsert(state_->db, "INSERT INTO users (email, hash) VALUES (?1, ?2) "
                                 "ON CONFLICT(email) DO UPDATE SET hash = excluded.hash");
    return upsert.bind(1, lower(email)).bind(2, stored).step() == SQLITE_DONE;
}

std::string Server::storedHash(const std::string& email) {
    if (!open()) {
        return {};
    }
    std::lock_guard lock(state_->mutex);
    Statement find(state_->db, "SELECT hash FROM users WHERE email = ?1");
    find.bind(1, lower(email));
    return find.step() == SQLITE_ROW ? find.text(0) : "";
}

// Fetches the stored hash under the lock, then works without it, so a slow check does not hold up
// the database. The cost comes from the account's own record, which lets older accounts keep
// working after the configured cost changes.
bool Server::checkPassword(const std::string& email, const std::string& password) {
    const std::string stored = storedHash(email);
    // scrypt$N$8$1$salt$hash
    std::vector<std::string> parts;
    size_t at = 0;
    // An unknown account gives an empty string, which splits into one empty part and so fails the
    // six-part test below.
    while (parts.size() < 6) {
        const size_t end = stored.find('$', at);
        parts.push_back(stored.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    uint64_t cost = 0;
    unsigned char hash[kHashBytes];
    const std::vector<uint8_t> salt = parts.size() == 6 ? Base64::decode(parts[4]) : std::vector<uint8_t>();
    const std::vector<uint8_t> expected = parts.size() == 6 ? Base64::decode(parts[5]) : std::vector<uint8_t>();
    if (parts.size() != 6 || parts[0] != "scrypt" || parts[2] != "8" || parts[3] != "1" ||
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), cost).ec != std::errc() ||
        salt.size() != kSaltBytes || expected.size() != kHashBytes) {
        // No such account (or no hash this server reads): the same work as a wrong password, then no.
        scrypt(password, kDummySalt, state_->settings.hashCost, hash);
        OPENSSL_cleanse(hash, sizeof hash);
        return false;
    }
    if (!scrypt(password, salt.data(), cost, hash)) {
        return false;
    }
    // Compares in a time that does not depend on where the first differing byte lies.
    const bool same = CRYPTO_memcmp(hash, expected.data(), kHashBytes) == 0;
    OPENSSL_cleanse(hash, sizeof hash);
    return same;
}

int64_t Server::userCount() {
    if (!open()) {
        return 0;
    }
    std::lock_guard lock(state_->mutex);
    Statement count(state_->db, "SELECT COUNT(*) FROM users");
    return count.step() == SQLITE_ROW ? count.integer(0) : 0;
}

int64_t Server::sessionCount() {
    if (!open()) {
        return 0;
    }
    std::lock_guard lock(state_->mutex);
    Statement count(state_->db, "SELECT COUNT(*) FROM sessions");
    return count.step() == SQLITE_ROW ? count.integer(0) : 0;
}

int64_t Server::endSessions() {
    // Counted before the lock is taken, because sessionCount() takes the same mutex and would
    // deadlock inside it.
    const int64_t count = sessionCount();
    std::lock_guard lock(state_->mutex);
    Statement remove(state_->db, "DELETE FROM sessions");
    return remove.step() == SQLITE_DONE ? count : 0;
}

void Server::attach(httplib::Server& server) {
    State* s = state_.get();
    const std::string prefix = kPrefix;
    server.Get(prefix + "/api/v1/version", [s](const httplib::Request&, httplib::Response& response) {
        answer(response, 200, {{"latest", versionJson(s->settings.latest)}, {"minimum", versionJson(s->settings.minimum)}});
    });
    server.Get(prefix + "/api/v1/download", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!DOCTYPE html><html><head><title>Velmora</title></head><body><h1>Velmora downloads"
                             "</h1><p>Ask your administrator for the latest build.</p></body></html>",
                             "text/html; charset=utf-8");
    });
    server.Post(prefix + "/auth/login", [this, s](const httplib::Request& request, httplib::Response& response) {
        const std::string email = request.get_param_value("email");
        const std::string password = request.get_param_value("password");
        if (email.empty() || password.empty()) {
            answer(response, 400, {{"error", "e-mail and password are needed"}});
            return;
        }
        // Throttling uses the folded e-mail, so varying the capitals does not start a fresh count.
        const std::string account = lower(email);
        // The longer wait decides: 0 for the account and 30 for the address gives 30. Asking
        // before the password check means a throttled request costs no hashing.
        const auto wait = std::max(s->accounts.wait(account), s->addresses.wait(request.remote_addr));
        if (wait.count() > 0) {
            response.set_header("Retry-After", std::to_string(wait.count()));
            answer(response, 429, {{"error", "too many failed sign-ins: try again later"}});
            return;
        }
        const std::optional<bool> right =
            s->checks->run([&] { return checkPassword(email, password); },
                           PasswordChecks::Clock::now() + s->settings.passwordCheckWait);
        // An empty result is no verdict on the password, so it is answered as a busy server and
        // not counted as a failed sign-in.
        if (!right) {
            response.set_header("Retry-After", "1");
            answer(response, 503, {{"error", "the server is busy: try again"}});
            return;
        }
        if (!*right) {
            s->accounts.failed(account);
            s->addresses.failed(request.remote_addr);
            answer(response, 401, {{"error", "wrong e-mail or password"}});
            return;
        }
        // Only the account's throttle hears of the success. The address keeps its failures, so
        // signing in to one account does not wipe out guesses made at others.
        s->accounts.succeeded(account);
        s->signedIn(response, account);
    });
    server.Get(prefix + "/auth/revoke", [s](const httplib::Request& request, httplib::Response& response) {
        const std::string token = cookie(request, CookieName);
        const std::string email = s->sessionEmail(token);
        if (email.empty()) {
            answer(response, 401, {{"error", "invalid or expired session"}});
            return;
        }
        // Swaps the token for a new one: the old session ends first, so the presented cookie stops
        // working even if no new session can be made.
        s->endSession(token);
        s->signedIn(response, email);
    });
    server.Get(prefix + "/auth/ping", [s](const httplib::Request& request, httplib::Response& response) {
        // Looking the session up also renews its last use, so regular pings keep it from expiring.
        const std::string email = s->sessionEmail(cookie(request, CookieName));
        if (email.empty()) {
            answer(response, 401, {{"error", "invalid or expired session"}});
            return;
        }
        answer(response, 200, {{"email", email}});
    });
    server.Get(prefix + "/auth/logout", [s](const httplib::Request& request, httplib::Response& response) {
        const std::string token = cookie(request, CookieName);
        if (s->sessionEmail(token).empty()) {
            answer(response, 401, {{"error", "invalid or expired session"}});
            return;
        }
        s->endSession(token);
        // A browser replaces a cookie only when name and path both match, so this path must equal
        // the one set at sign-in; an age of 0 then deletes it.
        response.set_header("Set-Cookie", std::string(CookieName) + "=; Path=/velmora-server; Max-Age=0");
        answer(response, 200, json::object());
    });
    // The members' endpoints: a live session of a member of the organisation, then the endpoint's own checks.
    const MemberGate gate = [s](const httplib::Request& request, httplib::Response& response) {
        const std::string email = s->sessionEmail(cookie(request, CookieName));
        if (email.empty()) {
            answer(response, 401, {{"error", "invalid or expired session"}});
            return std::string();
        }
        if (!s->member(email)) {
            answer(response, 403, {{"error", "not a member of the organisation"}});
            return std::string();
        }
        return email;
    };
    // If the database cannot be opened here, the sync endpoints are not registered, while the
    // routes above stay in place.
    if (s->sync || open()) {
        attachSyncEndpoints(server, prefix, *s->sync, s->settings.maxFileBytes, gate);
    }
}

} // namespace Tulm::ArServer
