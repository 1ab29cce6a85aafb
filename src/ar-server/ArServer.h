#pragma once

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
    std::string database = ":memory:"; // the SQLite file of accounts and sessions
    std::string memberDomain;          // e-mails of this domain are members; empty: nobody is
    Version latest{1, 6, 4, 4};
    Version minimum{1, 0, 0, 0};
    std::chrono::seconds sessionIdle{std::chrono::hours(24 * 30)}; // a session unused this long is over
    // scrypt's cost (N); 2^14 with r = 8 and p = 1 takes about 16 MiB and some tens of milliseconds.
    uint64_t hashCost = uint64_t(1) << 14;
};

// The organisation's AR server as far as the studio's account gate needs it, under "/velmora-server":
//   GET  /api/v1/version         the latest and the minimum version          (no session)
//   GET  /api/v1/download        the download page                           (no session)
//   POST /auth/login             form fields email, password: 200 {"email"} with a new session cookie, 400 when a
//                                field is missing or empty, 401 for a wrong pair
//   GET  /auth/revoke            ends the session of the cookie and answers a new one as the login does; 401
//   GET  /auth/ping              200 {"email"} while the session lives; 401
//   GET  /auth/logout            ends the session; 401 without one
//   GET  /api/v1/app/..., /files/...  401 without a session, 403 for a non-member, then the endpoint
// Every request but the first three is checked against its session cookie. Sessions are kept as SHA-256 hashes of
// their random tokens, passwords as salted scrypt hashes. Handlers may run on several threads at once.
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
    bool checkPassword(const std::string& email, const std::string& password);
    int64_t userCount();
    int64_t sessionCount();
    // Ends every session; how many there were.
    int64_t endSessions();
    // The stored hash of an account ("" when there is none), for checks that no password is kept as it is.
    std::string storedHash(const std::string& email);

    const Settings& settings() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Tulm::ArServer
