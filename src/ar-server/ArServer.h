#pragma once

#include "services/LoopbackHost.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace Tulm::ArServer {

// A version as the version endpoint tells it: major, minor, patch, fix.
struct Version {
    int32_t major = 1;
    int32_t minor = 0;
    int32_t patch = 0;
    int32_t fix = 0;
    // "1.6.4-4"; false for any other form.
    static bool parse(const std::string& text, Version& out);
};

struct Settings {
    std::string database = ":memory:"; // the SQLite file of accounts, sessions and the sync records
    // The folder of the uploaded files' bytes (made 0700); empty: a fresh folder under the temporary folder that
    // goes with the server (as an in-memory database does).
    std::string files;
    uint64_t maxFileBytes = uint64_t(64) << 30; // the largest file an upload may send
    std::string memberDomain;          // e-mails of this domain are members; empty: nobody is
    Version latest{1, 6, 4, 4};
    Version minimum{1, 0, 0, 0};
    std::chrono::seconds sessionIdle{std::chrono::hours(24 * 30)}; // a session unused this long is over
    size_t maxSessions = 10; // live sessions an account may hold; a new one ends the oldest
    // scrypt's cost (N); 2^14 with r = 8 and p = 1 takes about 16 MiB and some tens of milliseconds.
    uint64_t hashCost = uint64_t(1) << 14;
    // Password checks that run at once, and how long a sign-in waits for its turn before it is answered 503 (within
    // the studio's own 5 s limit of a sign-in).
    size_t passwordChecks = 4;
    std::chrono::milliseconds passwordCheckWait{4000};
};

// The organisation's AR server as the studio's account gate and sync talk to it, under "/velmora-server":
//   GET  /api/v1/version         the latest and the minimum version          (no session)
//   GET  /api/v1/download        the download page                           (no session)
//   POST /auth/login             form fields email, password: 200 {"email"} with a new session cookie, 400 when a
//                                field is missing or empty, 401 for a wrong pair, 429 with Retry-After once an
//                                account (5) or an address (20) failed too often within 15 minutes, 503 with
//                                Retry-After when the password checks are busy past the wait
//   GET  /auth/revoke            ends the session of the cookie and answers a new one as the login does; 401
//   GET  /auth/ping              200 {"email"} while the session lives; 401
//   GET  /auth/logout            ends the session; 401 without one
//   GET  /api/v1/app/..., /files/...  401 without a session, 403 for a non-member, then the endpoint:
//   GET  /api/v1/app/project/list       the organisation's projects, each with its snapshots (newest first)
//   POST /api/v1/app/project/upload     form name, description, parent: a new snapshot of the project of that
//                                       name (made when none is); 400 without a name
//   GET  /api/v1/app/snapshot/ID        the snapshot; with ?assets=true its files (path, asset, CRC-32, size)
//   POST /api/v1/app/asset/bridge       form name, checksum, size, snapshot, path: 200 when a file of that CRC-32
//                                       and size is held (it joins the snapshot at the path), 404 when not
//   POST /api/v1/app/asset/upload       multipart snapshot, path, file: the file, read as it arrives, joins the
//                                       snapshot at the path under its own CRC-32 and size
//   GET  /files/asset/ID                a file's bytes, sent from disk in pieces; a Range field is answered 206
//                                       (multipart/byteranges for several ranges) or 416, past 32 ranges the
//                                       whole file
// Every request but the first three is checked against its session cookie; a file joins only a snapshot of the
// session's own account (403 otherwise), at a relative path without ".." (400 otherwise). Sessions are kept as
// SHA-256 hashes of their random tokens, passwords as salted scrypt hashes. Handlers may run on several threads at
// once.
class Server {
public:
    static constexpr const char* CookieName = "velmora_session";

    explicit Server(Settings settings);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens (creating) the database; false with a log line when it cannot be had.
    bool open();
    // Registers the endpoints on `server`.
    void attach(httplib::Server& server);

    // Adds an account, or gives an existing one a new password; false for an empty e-mail or password.
    bool addUser(const std::string& email, const std::string& password);
    // On the calling thread; the sign-in endpoint runs it in its turn among `Settings::passwordChecks`.
    bool checkPassword(const std::string& email, const std::string& password);
    int64_t userCount();
    int64_t sessionCount();
    // Ends every session; how many there were.
    int64_t endSessions();
    // The stored hash of an account ("" when there is none), for checks that no password is kept as it is.
    std::string storedHash(const std::string& email);

    const Settings& settings() const;
    // What the loopback host must allow the endpoints: the upload's large bodies.
    Services::LoopbackHost::Limits hostLimits() const;
    // The folder the uploaded files are kept in.
    const std::string& filesFolder() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Tulm::ArServer
