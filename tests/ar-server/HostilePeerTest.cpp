// The AR and tile servers' programs against a hostile client on loopback: bodies and heads that never end, slow
// clients, text that is not UTF-8, password guessing, a planted file and kills around an upload's completion. Every
// attack is bounded in bytes and time; the servers' peak resident size is read from /proc.
#include "ServerProcess.h"

#include "RunningArServer.h"
#include "ScratchFolder.h"
#include "TestPaths.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Net/HttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

using Tulm::Net::HttpClient;
using Tulm::Net::HttpCookies;
using Tulm::Net::HttpFormPart;
using Tulm::Net::HttpMethod;
using Tulm::Net::HttpRequest;
using Tulm::Net::HttpResponse;
using velmoratest::RawClient;
using velmoratest::ServerProcess;
using velmoratest::statusOf;

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// The five-second timeout keeps a server that stops answering from blocking the whole test run.
// Callers with tighter needs change it on the result.
HttpRequest request(HttpMethod method, const std::string& url, const HttpCookies& cookies = {}) {
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.cookies = cookies;
    r.timeout = std::chrono::milliseconds(5000);
    return r;
}

// The values are sent back unencoded, just as they were received, so that the server finds the
// session again.
HttpCookies jar(const HttpResponse& response) {
    HttpCookies cookies;
    cookies.items = response.cookies;
    cookies.encode = false;
    return cookies;
}

HttpResponse login(const std::string& base, const std::string& email, const std::string& password) {
    HttpRequest r = request(HttpMethod::Post, base + "/velmora-server/auth/login");
    r.form = {{"email", email}, {"password", password}};
    return HttpClient::send(r);
}

HttpResponse submit(const std::string& base, const HttpCookies& cookies, const std::string& name) {
    HttpRequest r = request(HttpMethod::Post, base + "/velmora-server/api/v1/app/project/upload", cookies);
    r.form = {{"name", name}, {"description", "d"}, {"parent", ""}};
    return HttpClient::send(r);
}

// Parsing without exceptions turns a body that is not JSON into a value that is not an object, so
// an error answer gives an empty id. Callers that need a snapshot check for that. A "snapshot"
// entry has to be an object itself, because value() throws on other kinds.
std::string snapshotOf(const HttpResponse& submitted) {
    const auto body = nlohmann::json::parse(submitted.body, nullptr, false);
    return body.is_object() && body.contains("snapshot") ? body["snapshot"].value("id", "") : "";
}

// Builds the multipart request without sending it, so that a caller can send it and wait or send
// it in the background. The file's content is pulled through a callback while the request is being
// sent.
HttpRequest upload(const std::string& base, const HttpCookies& cookies, const std::string& snapshot,
                   const std::string& path, std::shared_ptr<std::string> bytes) {
    HttpRequest r = request(HttpMethod::Post, base + "/velmora-server/api/v1/app/asset/upload", cookies);
    HttpFormPart file;
    file.name = "file";
    file.fileName = "f.bin";
    file.size = int64_t(bytes->size());
    // The read position lives on the heap because the callback is stored in a std::function and
    // may be copied; the copies then share one position. It is never rewound, so each request
    // built here can send its file once.
    auto at = std::make_shared<size_t>(0);
    file.read = [bytes, at](char* buffer, size_t capacity) -> int64_t {
        // Hands out what is left, up to the buffer's capacity, and 0 at the end. With a buffer of
        // 4096 bytes, a file of 5000 comes as 4096, then 904, then 0.
        const size_t n = std::min(capacity, bytes->size() - *at);
        std::copy_n(bytes->data() + *at, n, buffer);
        *at += n;
        return int64_t(n);
    };
    r.multipart = {{"snapshot", snapshot, "", nullptr, 0}, {"path", path, "", nullptr, 0}, std::move(file)};
    return r;
}

// Sends `head`, then `piece` again and again until the server answers or stops reading, `maxBytes` went, or ten
// seconds passed; the answer's status (0 for none).
int flood(uint16_t port, const std::string& head, const std::string& piece, size_t maxBytes) {
    RawClient client(port);
    // Even when the head could not be sent in full, the server may already have answered, so the
    // answer is still read.
    if (!client.connected() || !client.send(head)) {
        return statusOf(client.read());
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The time is checked between pieces, so a send that blocks can stretch the ten seconds by its
    // own two-second limit.
    for (size_t sent = 0; sent < maxBytes && std::chrono::steady_clock::now() < end; sent += piece.size()) {
        // A failed send is an expected end, not an error: the server has refused the request and
        // stopped reading. Its status is read below.
        if (!client.send(piece, std::chrono::milliseconds(2000))) {
            break;
        }
    }
    return statusOf(client.read());
}

// Runs one statement through the sqlite3 program, outside the server's own connection. The
// statement sits in double quotes and the path in single quotes for the shell, so the statement
// must hold no double quote, dollar sign or backtick, and the path no single quote.
std::string sqlite(const std::filesystem::path& db, const std::string& statement) {
    const std::string command = "sqlite3 '" + db.string() + "' \"" + statement + "\"";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, got);
        }
        ::pclose(pipe);
    }
    // The tool ends its output with a newline. Without it, a caller can compare a one-line result
    // directly with "ok" or "0".
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

// The password goes in through standard input, not as an argument. The status of a shell pipeline
// is that of its last command, so true means that the server program itself succeeded. The address
// is not quoted and must be a plain word.
bool addUser(const std::filesystem::path& db, const std::string& email) {
    const std::string command = "printf 'secret\\n' | '" + std::string(velmoratest::arServerProgram()) + "' --db '" +
                                db.string() + "' --add-user " + email + " >/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(HostilePeer, UnboundedRequestsAreCutShortWithMemoryFlat) {
    ScratchFolder folder;
    ServerProcess ar, tiles;
    // Port 0 lets the system choose a free port, which the process object reports afterwards.
    // Tests running side by side thus do not collide.
    ASSERT_TRUE(ar.start(velmoratest::arServerProgram(), {"--db", (folder / "ar.db").string(), "--port", "0"},
                         (folder / "ar.out").string()));
    ASSERT_TRUE(tiles.start(velmoratest::tileServerProgram(), {"--port", "0"}, (folder / "tiles.out").string()));
    // A peak never falls, so the difference from this starting value is what the floods added, and
    // the unsigned subtraction below cannot wrap.
    const size_t arStart = ar.peakKiB(), tilesStart = tiles.peakKiB();
    ASSERT_GT(arStart, 0u);

    // One complete chunk: the size 10000 is hexadecimal for 65536 bytes. The closing chunk of size
    // 0 is never sent, so the body has no end.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    // 413 stands for a body that is too large, 400 for a length that is not plain digits, and 431
    // for a head that is too large. The project upload has no session but still expects 413, so
    // the body limit takes effect before the session check.
    const struct {
        const char* name;
        ServerProcess* server;
        std::string head;
        std::string piece;
        int status;
    } cases[] = {
        {"a chunked sign-in", &ar,
         "POST /velmora-server/auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Transfer-Encoding: chunked\r\n\r\n",
         chunk, 413},
        {"a chunked project upload without a session", &ar,
         "POST /velmora-server/api/v1/app/project/upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunk, 413},
        {"a chunked body to a tile", &tiles,
         "POST /tiles/basic/1/0/0.png HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", chunk, 413},
        {"a signed length", &ar,
         "POST /velmora-server/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: +3000000000\r\n\r\n",
         std::string(0x10000, 'a'), 400},
        {"a request line without an end", &ar, "GET /velmora-server/api/v1/version?", std::string(0x10000, 'a'), 431},
        {"headers without an end", &tiles, "GET /tiles HTTP/1.1\r\n", "X-A: " + std::string(1000, 'a') + "\r\n",
         431},
    };
    for (const auto& c : cases) {
        // Up to 512 MiB may be sent, eight times the growth allowed below, so a server that stored
        // what it receives could not pass the memory check.
        EXPECT_EQ(flood(c.server->port(), c.head, c.piece, 512 * kMiB), c.status) << c.name;
        EXPECT_TRUE(c.server->running()) << c.name;
    }
    EXPECT_LT(ar.peakKiB() - arStart, 64 * 1024u) << "the AR server's peak grew, KiB";
    EXPECT_LT(tiles.peakKiB() - tilesStart, 64 * 1024u) << "the tile server's peak grew, KiB";
    // Both still serve.
    EXPECT_EQ(HttpClient::send(request(HttpMethod::Get, ar.url("/velmora-server/api/v1/version"))).status, 200);
}

TEST(HostilePeer, SlowClientsHoldNobodyUp) {
    ScratchFolder folder;
    ServerProcess ar;
    ASSERT_TRUE(ar.start(velmoratest::arServerProgram(), {"--db", (folder / "ar.db").string(), "--port", "0"},
                         (folder / "ar.out").string()));
    // A connection that waits before its first request is still heard.
    RawClient late(ar.port());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(late.send("GET /velmora-server/api/v1/version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(statusOf(late.read()), 200) << "a client that waited 1.5 s";

    std::vector<std::unique_ptr<RawClient>> slow;
    // Fifty connections stay open together through all the rounds. The vector owns them, so they
    // close when the test ends.
    for (int k = 0; k < 50; ++k) {
        slow.push_back(std::make_unique<RawClient>(ar.port()));
        ASSERT_TRUE(slow.back()->connected());
    }
    const std::string line = "GET /velmora-server/api/v1/version HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    // Twelve rounds send the first twelve characters, "GET /velmora", so none of the slow requests
    // is ever complete.
    for (size_t at = 0; at < 12; ++at) {
        // A byte from each, now and then: every one holds its connection.
        for (auto& client : slow) {
            // The result is ignored, since the server is free to drop a slow client. What counts
            // is how fast the next ordinary request is served.
            client->send(std::string(1, line[at % line.size()]), std::chrono::milliseconds(100));
        }
        const auto start = std::chrono::steady_clock::now();
        HttpRequest version = request(HttpMethod::Get, ar.url("/velmora-server/api/v1/version"));
        // The timeout is longer than the one second allowed below, so an answer that comes late is
        // measured and reported with its round instead of merely failing.
        version.timeout = std::chrono::milliseconds(3000);
        EXPECT_EQ(HttpClient::send(version).status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "round " << at;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST(HostilePeer, ClientTextIsCleanOrRefused) {
    ScratchFolder folder;
    Tulm::ArServer::Settings settings = velmoratest::RunningArServer::quick();
    // A database on disk, because the test later changes its rows with the sqlite3 program while
    // the server is running.
    settings.database = (folder / "ar.db").string();
    // A low limit keeps the oversized upload small: 2 MiB is enough to pass it.
    settings.maxFileBytes = 1 * kMiB;
    velmoratest::RunningArServer server(settings);
    const HttpCookies ana = jar(login(server.url(), "ana@velmora.dev", "secret"));
    const std::string snapshot = snapshotOf(submit(server.url(), ana, "Mall"));
    ASSERT_FALSE(snapshot.empty());

    // In UTF-8, E9 opens a sequence of three bytes that never follows, C0 AF is a slash written
    // one byte too long, and ED A0 80 encodes the surrogate U+D800. The name with a NUL gives its
    // length, 9, because the constructor would otherwise stop after "Mall".
    const struct {
        const char* name;
        std::string text;
    } refusedNames[] = {
        {"a Latin-1 byte", "caf\xe9"},
        {"a NUL", std::string("Mall\0 two", 9)},
        {"an overlong slash", "a\xc0\xaf"},
        {"a surrogate", "a\xed\xa0\x80"},
        {"too long", std::string(5000, 'n')},
    };
    for (const auto& c : refusedNames) {
        EXPECT_EQ(submit(server.url(), ana, c.text).status, 400) << c.name;
    }
    const HttpResponse list = HttpClient::send(request(HttpMethod::Get, server.url("/velmora-server/api/v1/app/project/list"), ana));
    EXPECT_EQ(list.status, 200);
    const auto projects = nlohmann::json::parse(list.body, nullptr, false);
    // Just "Mall" from the start of the test is listed, so no refused name left a project behind.
    EXPECT_EQ(projects.size(), 1u) << list.body;

    // Uploads: a path past the text limit and a file past the file limit are refused, and nothing is kept.
    const struct {
        const char* name;
        std::string path;
        size_t bytes;
        long status;
    } uploads[] = {
        {"a path past the limit", std::string(4097, 'p'), 10, 400},
        {"a path that is not UTF-8", "\xff\xfe.bin", 10, 400},
        {"a file past the limit", "big.bin", 2 * kMiB, 413},
        {"a file within it", "small.bin", 1000, 200},
    };
    for (const auto& c : uploads) {
        const HttpResponse r =
            HttpClient::send(upload(server.url(), ana, snapshot, c.path, std::make_shared<std::string>(c.bytes, 'b')));
        EXPECT_EQ(r.status, c.status) << c.name << " " << r.error;
    }
    // Of the four uploads one was accepted, so the snapshot must list one entity.
    const std::string assets = "/velmora-server/api/v1/app/snapshot/" + snapshot + "?assets=true";
    EXPECT_EQ(nlohmann::json::parse(HttpClient::send(request(HttpMethod::Get, server.url(assets), ana)).body,
                                    nullptr, false)["asset_snapshot_entities"]
                  .size(),
              1u);

    // Rows an older server stored unchecked are answered with replacement characters, never a 500.
    sqlite(folder / "ar.db", "INSERT INTO projects VALUES ('old', CAST(X'636166E9' AS TEXT), 'x', 0);"
                             "UPDATE snapshot_files SET path = CAST(X'FFFE2E62696E' AS TEXT);");
    // The row was planted as the bytes of "caf" followed by E9. The cast stores them as text
    // without checking them, and the lone E9 must come back as U+FFFD, which is EF BF BD in UTF-8.
    const HttpResponse again =
        HttpClient::send(request(HttpMethod::Get, server.url("/velmora-server/api/v1/app/project/list"), ana));
    EXPECT_EQ(again.status, 200);
    EXPECT_NE(again.body.find("caf\xef\xbf\xbd"), std::string::npos) << again.body;
    EXPECT_EQ(HttpClient::send(request(HttpMethod::Get, server.url(assets), ana)).status, 200);
}

TEST(HostilePeer, SignInIsThrottledAndTellsNoAccounts) {
    velmoratest::RunningArServer server;
    // Five failures on one account start the hold. Each of them still gets the ordinary 401, so
    // the hold shows from the next attempt on.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(login(server.url(), "ana@velmora.dev", "guess").status, 401) << "failure " << k;
    }
    // Read raw, for the header.
    RawClient raw(server.host.port());
    // The form is encoded by hand, with %40 for the at sign, and its size becomes the
    // Content-Length. The password is the right one, so a refusal can only come from the hold.
    const std::string form = "email=ana%40velmora.dev&password=secret";
    ASSERT_TRUE(raw.send("POST /velmora-server/auth/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                         std::to_string(form.size()) + "\r\n\r\n" + form));
    const std::string held = raw.read();
    EXPECT_EQ(statusOf(held), 429) << "even the right password waits: " << held;
    const size_t header = held.find("Retry-After: ");
    ASSERT_NE(header, std::string::npos) << held;
    // 13 is the length of "Retry-After: ", so the conversion starts at the first digit and stops
    // at the line's end.
    const long retry = std::atol(held.c_str() + header + 13);
    EXPECT_GE(retry, 1);
    EXPECT_LE(retry, 2);
    EXPECT_EQ(login(server.url(), "bo@example.org", "secret").status, 200) << "another account is not held";
    // Waits exactly as long as the server asked, which checks that the announced time is enough.
    // The upper bound of 2 seconds keeps the test short.
    std::this_thread::sleep_for(std::chrono::seconds(retry));
    EXPECT_EQ(login(server.url(), "ana@velmora.dev", "secret").status, 200) << "after the wait";

    // At most ten live sessions an account: the oldest end.
    std::vector<HttpCookies> sessions;
    // With the sign-in made above, bo has opened 13 sessions. Ten may live, so the three oldest
    // end: that earlier one and the first two of this list.
    for (int k = 0; k < 12; ++k) {
        sessions.push_back(jar(login(server.url(), "bo@example.org", "secret")));
    }
    const auto ping = [&](const HttpCookies& cookies) {
        return HttpClient::send(request(HttpMethod::Get, server.url("/velmora-server/auth/ping"), cookies)).status;
    };
    EXPECT_EQ(ping(sessions.front()), 401) << "the oldest ended";
    EXPECT_EQ(ping(sessions.back()), 200);
}

TEST(HostilePeer, UnknownAccountsCostWhatWrongPasswordsCost) {
    Tulm::ArServer::Settings settings = velmoratest::RunningArServer::quick();
    // A higher cost makes the hash the main part of the time measured. An account check that
    // skipped the hash for an unknown address would then stand out clearly.
    settings.hashCost = 4096;
    // Called directly and not over HTTP, so that network time does not blur the comparison and a
    // hundred wrong guesses can be timed.
    Tulm::ArServer::Server ar(settings);
    ASSERT_TRUE(ar.open());
    ASSERT_TRUE(ar.addUser("ana@velmora.dev", "secret"));
    std::vector<double> wrong, unknown;
    const auto time = [&](const char* email) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ar.checkPassword(email, "guess"));
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // The two kinds alternate, so a change in the machine's load during the test affects both
    // alike.
    for (int k = 0; k < 100; ++k) {
        wrong.push_back(time("ana@velmora.dev"));
        unknown.push_back(time("nobody@velmora.dev"));
    }
    // Takes the middle value, which a few slow outliers hardly move, unlike a mean. nth_element
    // puts just that one in place and leaves the rest of the vector reordered. The vector must not
    // be empty.
    const auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double a = median(wrong), b = median(unknown);
    // The gap may be a fifth of the larger time. With 10 ms for one, 8.1 ms for the other passes
    // and 7.9 ms fails.
    EXPECT_LT(std::abs(a - b), 0.2 * std::max(a, b)) << "wrong password " << a << " ms, unknown e-mail " << b << " ms";
}

TEST(HostilePeer, ACrowdOfSignInsTakesTurnsInBoundedMemory) {
    ScratchFolder folder;
    const std::filesystem::path db = folder / "ar.db";
    ASSERT_TRUE(addUser(db, "ana@velmora.dev"));
    ServerProcess ar;
    // The program's own hash cost: each check takes scrypt's 16 MiB.
    ASSERT_TRUE(ar.start(velmoratest::arServerProgram(), {"--db", db.string(), "--port", "0"},
                         (folder / "ar.out").string()));
    // One sign-in before the measurements, so that what the server sets up for its first check is
    // part of the starting values and not of the growth.
    ASSERT_EQ(login(ar.url(), "ana@velmora.dev", "secret").status, 200);
    const size_t peakBefore = ar.peakKiB(), residentBefore = ar.residentKiB();
    ASSERT_GT(peakBefore, 0u);

    // At 16 MiB a check, 200 running at once would need 3200 MiB, far above the limit tested at
    // the end. The growth therefore shows whether the checks take turns.
    constexpr size_t kCrowd = 200;
    const std::string form = "email=ana%40velmora.dev&password=secret";
    const std::string signIn = "POST /velmora-server/auth/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                               std::to_string(form.size()) + "\r\n\r\n" + form;
    // Sized in advance, so each thread writes to its own element and no lock is needed. An entry
    // left empty has no status and counts as unanswered.
    std::vector<std::string> answers(kCrowd);
    std::atomic<size_t> connected{0};
    std::vector<std::thread> crowd;
    for (size_t k = 0; k < kCrowd; ++k) {
        crowd.emplace_back([&, k] {
            RawClient client(ar.port());
            // All connected first, then all at once.
            connected.fetch_add(1);
            // Waits until all the threads have arrived. The counter goes up even for a client that
            // failed to connect; otherwise the others would wait here for ever.
            while (connected.load() < kCrowd) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (client.connected() && client.send(signIn)) {
                // The long limit leaves room for sign-ins that queue behind others for their turn
                // at the hash.
                answers[k] = client.read(std::chrono::seconds(30));
            }
        });
    }
    for (std::thread& t : crowd) {
        t.join();
    }
    size_t signedIn = 0, busy = 0;
    for (const std::string& answer : answers) {
        signedIn += statusOf(answer) == 200;
        // The server's overload answer: try again in a moment.
        busy += statusOf(answer) == 503 && answer.find("Retry-After: 1\r\n") != std::string::npos;
    }
    // The two counts must cover the whole crowd, so a dropped connection or any other status fails
    // here.
    EXPECT_EQ(signedIn + busy, kCrowd) << "every sign-in is answered: " << signedIn << " signed in, " << busy
                                       << " told to come back";
    // Without this, a server that turned everyone away would pass the memory checks. At least 20
    // of the 200 must get in.
    EXPECT_GE(signedIn, kCrowd / 10) << "the bound lets sign-ins through";
    const size_t grown = ar.peakKiB() - peakBefore;
    size_t resident = ar.residentKiB();
    // Freed memory may take a moment to go back to the system, so the resident size is read again
    // for up to two seconds, or until it is within 32 MiB of the start.
    for (int k = 0; k < 20 && resident > residentBefore + 32 * 1024; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        resident = ar.residentKiB();
    }
    std::printf("a crowd of %zu sign-ins: %zu signed in, %zu told to come back; peak grew %zu KiB, resident %zu KiB "
                "after (%zu before)\n",
                kCrowd, signedIn, busy, grown, resident, residentBefore);
#ifdef __SANITIZE_ADDRESS__
    // Skipping returns from the test, so the two memory checks below do not run in such a build.
    // The checks on the answers have already been made.
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks in its quarantine";
#endif
    // Four checks at a time hold 64 MiB of scrypt's blocks; the crowd's connections and answers take the rest.
    EXPECT_LT(grown, 128 * 1024u) << "the peak grew, KiB";
    // And what the checks held goes back once they are over.
    EXPECT_LT(resident, residentBefore + 32 * 1024) << "resident before " << residentBefore << " KiB, peak grew "
                                                     << grown << " KiB";
}

// The bridge puts a file into a snapshot by naming its checksum and size, without sending the
// bytes. Whoever knows both numbers could otherwise obtain a file of another account.
TEST(HostilePeer, TheBridgeTakesOnlyTheAccountsOwnFiles) {
    velmoratest::RunningArServer server;
    server.ar.addUser("cy@velmora.dev", "secret");
    const HttpCookies ana = jar(login(server.url(), "ana@velmora.dev", "secret"));
    const HttpCookies cy = jar(login(server.url(), "cy@velmora.dev", "secret"));
    auto bytes = std::make_shared<std::string>(5000, 'x');
    const std::string planted = snapshotOf(submit(server.url(), cy, "Plant"));
    ASSERT_EQ(HttpClient::send(upload(server.url(), cy, planted, "a.bin", bytes)).status, 200);

    // The same checksum is used for both accounts, so the owner of the file is what makes the
    // difference between the two answers.
    const uint32_t crc = Tulm::crc32(0, bytes->data(), bytes->size());
    const auto bridge = [&](const HttpCookies& cookies, const std::string& snapshot) {
        HttpRequest r = request(HttpMethod::Post, server.url("/velmora-server/api/v1/app/asset/bridge"), cookies);
        r.form = {{"name", "a.bin"}, {"checksum", std::to_string(crc)}, {"size", std::to_string(bytes->size())},
                  {"snapshot", snapshot}, {"path", "a.bin"}};
        return HttpClient::send(r).status;
    };
    const std::string anas = snapshotOf(submit(server.url(), ana, "Mall"));
    // 404 and not 403, so the answer does not reveal that another account holds such a file.
    EXPECT_EQ(bridge(ana, anas), 404) << "another account's file of that CRC-32 and size";
    // A fresh submission gives cy a new snapshot that does not hold the file yet, and the bridge
    // fills it from the earlier upload.
    EXPECT_EQ(bridge(cy, snapshotOf(submit(server.url(), cy, "Plant"))), 200) << "the account's own";
}

// Kills the server at different moments of an upload, then checks that the database never holds
// half of the work and that a restart brings files and records back into agreement.
TEST(HostilePeer, AFileIsRecordedAndJoinedAtOnce) {
    ScratchFolder folder;
    const std::filesystem::path db = folder / "ar.db";
    ASSERT_TRUE(addUser(db, "ana@velmora.dev"));
    // The same arguments serve every start, so each round goes on with the database and the files
    // that the last kill left behind.
    const std::vector<std::string> args{"--db", db.string(), "--port", "0", "--member-domain", "velmora.dev"};
    auto bytes = std::make_shared<std::string>(kMiB / 4, 'k');
    // How long one upload takes here: the kills fall through it and just after it.
    std::chrono::microseconds whole{0};
    for (int round = 0; round < 12; ++round) {
        ServerProcess ar;
        ASSERT_TRUE(ar.start(velmoratest::arServerProgram(), args, (folder / "ar.out").string()));
        const HttpResponse signedIn = login(ar.url(), "ana@velmora.dev", "secret");
        const HttpResponse submitted = submit(ar.url(), jar(signedIn), "Mall");
        const HttpCookies ana = jar(signedIn);
        const std::string snapshot = snapshotOf(submitted);
        ASSERT_FALSE(snapshot.empty()) << "round " << round << ": " << signedIn.status << " " << submitted.status
                                       << " " << submitted.body;
        HttpClient client(1);
        const auto start = std::chrono::steady_clock::now();
        // Sent in the background, so that this thread is free to kill the server while the upload
        // is still under way.
        auto sent = client.sendAsync(upload(ar.url(), ana, snapshot, "f" + std::to_string(round) + ".bin", bytes));
        // The first round lets the upload finish and measures it, which gives the others their
        // time scale.
        if (round == 0) {
            sent.wait();
            whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        } else {
            // Rounds 1 to 11 kill after 0, 1/9, 2/9 and so on up to 10/9 of the measured time.
            // Round 10 falls at its end and round 11 just after it.
            std::this_thread::sleep_until(start + whole * (round - 1) / 9);
        }
        // SIGKILL cannot be caught, so the server gets no chance to finish or tidy up.
        ar.stop(SIGKILL);
        // Waits for the client to finish with the broken connection before the next round starts
        // another server.
        sent.wait();

        EXPECT_EQ(sqlite(db, "PRAGMA integrity_check"), "ok") << "round " << round;
        // Counts the files recorded without belonging to a snapshot. It stays 0 only if the record
        // and its link to the snapshot become visible together.
        EXPECT_EQ(sqlite(db, "SELECT COUNT(*) FROM assets WHERE id NOT IN (SELECT asset FROM snapshot_files)"), "0")
            << "a recorded file joined to nothing, round " << round;
    }
    // Every file the snapshots list is served whole.
    ServerProcess ar;
    ASSERT_TRUE(ar.start(velmoratest::arServerProgram(), args, (folder / "ar.out").string()));
    const HttpCookies ana = jar(login(ar.url(), "ana@velmora.dev", "secret"));
    const std::string ids = sqlite(db, "SELECT asset FROM snapshot_files");
    std::istringstream lines(ids);
    // The tool prints one id a line. Each file must have its full size, so a partly received one
    // may not have been recorded.
    for (std::string id; std::getline(lines, id);) {
        const HttpResponse file = HttpClient::send(request(HttpMethod::Get, ar.url("/velmora-server/files/asset/" + id), ana));
        EXPECT_EQ(file.status, 200) << id;
        EXPECT_EQ(file.body.size(), bytes->size()) << id;
    }
    // A kill between a file's rename and its record left the file alone: since the restart, the folder holds the
    // recorded files only.
    std::set<std::string> recorded, held;
    std::istringstream assets(sqlite(db, "SELECT id FROM assets"));
    for (std::string id; std::getline(assets, id);) {
        recorded.insert(id);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder / "ar-server-files")) {
        held.insert(entry.path().filename().string());
    }
    // Stored files are named by their id, so the two sets can be compared directly. Equality
    // covers both directions: no file without a record and no record without a file.
    EXPECT_EQ(held, recorded);
}
