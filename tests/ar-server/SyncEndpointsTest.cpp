// The AR server's sync endpoints as the studio's sync asks them, through the engine's HTTP client; the stored
// files against the sent ones with cmp(1) and zlib's crc32.
#include "ar-server/ArServer.h"

#include "RawClient.h"
#include "ScratchFolder.h"
#include "TestServer.h"
#include "services/RawAnswer.h"

#include "Tulm/Net/HttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

using Tulm::ArServer::Server;
using Tulm::ArServer::Settings;
using Tulm::Net::HttpClient;
using Tulm::Net::HttpCookies;
using Tulm::Net::HttpFormPart;
using Tulm::Net::HttpMethod;
using Tulm::Net::HttpRequest;
using Tulm::Net::HttpResponse;
using json = nlohmann::json;

namespace {

Settings quick() {
    Settings s;
    s.memberDomain = "velmora.dev";
    s.hashCost = 1024;
    return s;
}

// Gives each test a server of its own with three accounts already logged in, plus one helper per
// request. The helpers return the whole answer so that a test can check refusals as well as
// successes; submit alone expects a 200 itself, since the other tests build on the snapshot id it
// returns.
struct Running : velmoratest::TestServer {
    Server ar;
    HttpCookies ana, cy, bo;

    // The order matters: accounts are added to an opened server, the routes are attached before
    // the host starts, and the logins come last because they are real HTTP requests to it. The
    // checks are EXPECT because gtest's ASSERT returns from the function, which a constructor does
    // not allow. In the restart test this runs twice on one database, so the second run adds
    // accounts that are already recorded, and their logins must still work.
    explicit Running(Settings settings = quick()) : ar(std::move(settings)) {
        EXPECT_TRUE(ar.open());
        for (const char* email : {"ana@velmora.dev", "cy@velmora.dev", "bo@example.org"}) {
            ar.addUser(email, "secret");
        }
        ar.attach(server);
        EXPECT_TRUE(start(ar.hostLimits()));
        ana = login("ana@velmora.dev");
        cy = login("cy@velmora.dev");
        bo = login("bo@example.org");
    }
    HttpRequest request(HttpMethod method, const std::string& path, const HttpCookies& cookies) {
        HttpRequest r;
        r.method = method;
        r.url = url("/velmora-server" + path);
        r.cookies = cookies;
        // Ten seconds for each request, so that a server that never answers fails a check instead
        // of hanging the test.
        r.timeout = std::chrono::milliseconds(10000);
        return r;
    }
    // Nothing is checked here: a refused login that sets no cookies gives an empty set, and shows
    // only later as a 401 where a test expected something else. The cookie values are the server's
    // own, so encode is off to send them back as they came.
    HttpCookies login(const std::string& email) {
        HttpRequest r = request(HttpMethod::Post, "/auth/login", {});
        r.form = {{"email", email}, {"password", "secret"}};
        HttpCookies cookies;
        cookies.items = HttpClient::send(r).cookies;
        cookies.encode = false;
        return cookies;
    }
    HttpResponse get(const std::string& path, const HttpCookies& cookies) {
        return HttpClient::send(request(HttpMethod::Get, path, cookies));
    }
    HttpResponse post(const std::string& path, const HttpCookies& cookies,
                      std::vector<std::pair<std::string, std::string>> form) {
        HttpRequest r = request(HttpMethod::Post, path, cookies);
        r.form = std::move(form);
        return HttpClient::send(r);
    }
    // The snapshot id of a new snapshot of the project `name`.
    std::string submit(const HttpCookies& cookies, const std::string& name, const std::string& parent = "") {
        // The id is looked up with a JSON pointer, so an answer object without /snapshot/id gives
        // an empty string rather than an exception. An unknown parent is sent like any other; the
        // server is expected to accept it.
        const HttpResponse r =
            post("/api/v1/app/project/upload", cookies, {{"name", name}, {"description", "d"}, {"parent", parent}});
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body, nullptr, false).value("/snapshot/id"_json_pointer, "");
    }
    // The file uploaded to the snapshot at `path`, read from disk as it is sent.
    HttpResponse upload(const HttpCookies& cookies, const std::string& snapshot, const std::string& path,
                        const std::string& file) {
        // Sends the text fields by value and the file through a reader, its size declared
        // beforehand from the file system. The part's file name is always "x", so the path a
        // snapshot later lists can only have come from the "path" field.
        HttpRequest r = request(HttpMethod::Post, "/api/v1/app/asset/upload", cookies);
        auto fd = std::make_shared<int>(::open(file.c_str(), O_RDONLY));
        HttpFormPart part;
        part.name = "file";
        part.fileName = "x";
        part.size = int64_t(std::filesystem::file_size(file));
        // The lambda shares the descriptor with this function, so copies of the part read on from
        // one common offset and the content can be sent once per open. The descriptor is closed
        // only after send has returned, when nothing reads from it any more.
        part.read = [fd](char* buffer, size_t capacity) { return int64_t(::read(*fd, buffer, capacity)); };
        r.multipart = {{"snapshot", snapshot, "", nullptr, 0}, {"path", path, "", nullptr, 0}, part};
        const HttpResponse response = HttpClient::send(r);
        ::close(*fd);
        return response;
    }
    // Sends no content, only the checksum and size that identify it, as decimal text. It succeeds
    // only for content the server already holds, which is why the tests upload first.
    HttpResponse bridge(const HttpCookies& cookies, const std::string& snapshot, const std::string& path,
                        uint32_t checksum, uint64_t size) {
        return post("/api/v1/app/asset/bridge", cookies,
                    {{"name", path},
                     {"checksum", std::to_string(checksum)},
                     {"size", std::to_string(size)},
                     {"snapshot", snapshot},
                     {"path", path}});
    }
};

// Writes a repeatable pattern and also returns it for comparing. The k >> 9 term shifts the
// pattern by one every 512 bytes, so a block put in the wrong place shows: with seed 1, byte 0 is
// 7 and byte 512 is 8, where without the term both would be 7. Another seed shifts all of it,
// giving the files of one test different contents. The temporary stream closes at the end of its
// statement, so the file is complete on disk before the return.
std::string makeFile(const std::filesystem::path& path, size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t k = 0; k < size; ++k) {
        bytes[k] = char((k * 131 + seed * 7 + (k >> 9)) & 0xff);
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

// Computed by zlib from the bytes the test made, so the server's checksum is compared with an
// independent one. The first argument, 0, is the CRC's starting value.
uint32_t zlibCrc(const std::string& bytes) {
    return uint32_t(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// cmp exits with 0 only for identical files; a difference and a missing file both give another
// status, so both count as not the same. The quotes keep a path with spaces in one piece.
bool sameFiles(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string command = "cmp -s '" + a.string() + "' '" + b.string() + "'";
    return std::system(command.c_str()) == 0;
}

} // namespace

TEST(SyncEndpoints, SubmitsListAndSnapshots) {
    Running s;
    // A project needs a name. The refused submit must also leave nothing behind, which the count
    // of two projects below confirms.
    EXPECT_EQ(s.post("/api/v1/app/project/upload", s.ana, {{"name", ""}, {"description", ""}, {"parent", ""}}).status,
              400);
    const std::string first = s.submit(s.ana, "Mall");
    // Projects are found by name and not by who submits: cy's snapshot joins the "Mall" that ana
    // made, so three submits give two projects.
    const std::string second = s.submit(s.cy, "Mall", first);
    const std::string other = s.submit(s.ana, "Station", "no such snapshot");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);

    const HttpResponse list = s.get("/api/v1/app/project/list", s.ana);
    ASSERT_EQ(list.status, 200);
    const json projects = json::parse(list.body);
    ASSERT_TRUE(projects.is_array());
    ASSERT_EQ(projects.size(), 2u) << "one project per name, in the order they were made";
    EXPECT_EQ(projects[0]["name"], "Mall");
    EXPECT_EQ(projects[1]["name"], "Station");
    ASSERT_EQ(projects[0]["snapshot_entities"].size(), 2u);
    EXPECT_EQ(projects[0]["snapshot_entities"][0]["id"], second) << "newest first";
    EXPECT_EQ(projects[0]["snapshot_entities"][0]["user_entity"]["email"], "cy@velmora.dev");
    EXPECT_EQ(projects[0]["snapshot_entities"][1]["user_entity"]["email"], "ana@velmora.dev");
    EXPECT_EQ(projects[0]["snapshot_entities"][1]["description"], "d");

    // The entries are given only when asked for with assets=true. A snapshot without files then
    // has an empty array, not null or a missing field, while the plain request leaves the field
    // out.
    const json snapshot = json::parse(s.get("/api/v1/app/snapshot/" + other + "?assets=true", s.ana).body);
    EXPECT_EQ(snapshot["asset_snapshot_entities"], json::array());
    EXPECT_FALSE(json::parse(s.get("/api/v1/app/snapshot/" + other, s.ana).body).contains("asset_snapshot_entities"));
    EXPECT_EQ(s.get("/api/v1/app/snapshot/nothing", s.ana).status, 404);
}

TEST(SyncEndpoints, FilesGoInAndOutWhole) {
    Running s;
    ScratchFolder folder;
    // A form of 2,000,000 bytes is refused with 413 by the submit endpoint in the next test, so
    // this size shows that uploads have a larger bound of their own.
    const std::string big = makeFile(folder / "big.bin", 3'000'000, 1); // beyond the usual body bound
    const std::string small = makeFile(folder / "small.bin", 100, 2);
    const std::string snapshot = s.submit(s.ana, "Mall");

    EXPECT_EQ(s.bridge(s.ana, snapshot, "big.bin", zlibCrc(big), big.size()).status, 404) << "not held yet";
    HttpResponse up = s.upload(s.ana, snapshot, "models/big.bin", (folder / "big.bin").string());
    ASSERT_EQ(up.status, 200) << up.error << up.body;
    const json stored = json::parse(up.body);
    EXPECT_EQ(stored["checksum"], zlibCrc(big));
    EXPECT_EQ(stored["size"], big.size());
    EXPECT_TRUE(
        sameFiles(folder / "big.bin", std::filesystem::path(s.ar.filesFolder()) / stored["asset"].get<std::string>()));
    // Must succeed before going on, since the listing below indexes the second entry of this
    // snapshot.
    ASSERT_EQ(s.upload(s.ana, snapshot, "small.bin", (folder / "small.bin").string()).status, 200);

    // Held content joins another snapshot through the bridge alone; a wrong size is not the same content.
    const std::string next = s.submit(s.ana, "Mall", snapshot);
    EXPECT_EQ(s.bridge(s.ana, next, "models/big.bin", zlibCrc(big), big.size() + 1).status, 404);
    const HttpResponse bridged = s.bridge(s.ana, next, "copy/big.bin", zlibCrc(big), big.size());
    ASSERT_EQ(bridged.status, 200);
    // The same asset name for another path in another snapshot shows that the content is stored
    // once and shared, not copied.
    EXPECT_EQ(json::parse(bridged.body)["asset"], stored["asset"]);

    // Read with cy's session although ana owns the snapshot: any member may read it, while only
    // its owner may add to it.
    const json entries = json::parse(s.get("/api/v1/app/snapshot/" + snapshot + "?assets=true", s.cy).body);
    ASSERT_EQ(entries["asset_snapshot_entities"].size(), 2u);
    EXPECT_EQ(entries["asset_snapshot_entities"][0]["path"], "models/big.bin");
    EXPECT_EQ(entries["asset_snapshot_entities"][0]["asset_entity"]["checksum"], zlibCrc(big));
    EXPECT_EQ(entries["asset_snapshot_entities"][1]["asset_entity"]["size"], 100);

    // Any member reads a file; the answer is the file.
    const HttpResponse file = s.get("/files/asset/" + stored["asset"].get<std::string>(), s.cy);
    ASSERT_EQ(file.status, 200);
    EXPECT_TRUE(file.body == big);
    EXPECT_EQ(s.get("/files/asset/0123", s.ana).status, 404);
    // %2f is an encoded slash, so the decoded name would climb out of the files folder. It must be
    // answered like any unknown asset.
    EXPECT_EQ(s.get("/files/asset/..%2f..%2fetc%2fpasswd", s.ana).status, 404);
}

TEST(SyncEndpoints, EveryRequestIsCheckedForSessionOwnerAndPath) {
    Running s;
    ScratchFolder folder;
    const std::string bytes = makeFile(folder / "a.glb", 2000, 3);
    const std::string anas = s.submit(s.ana, "Mall");
    // Makes this content held, so the bridge cases below that send its checksum and its size of
    // 2000 cannot fail for want of content. Their 403, 404 or 400 therefore comes from the owner,
    // the snapshot or the path.
    ASSERT_EQ(s.upload(s.ana, anas, "a.glb", (folder / "a.glb").string()).status, 200);
    HttpCookies none;
    const struct {
        const char* name;
        std::function<HttpResponse()> call;
        long status;
    } cases[] = {
        {"a list without a session", [&] { return s.get("/api/v1/app/project/list", none); }, 401},
        {"a list of a non-member", [&] { return s.get("/api/v1/app/project/list", s.bo); }, 403},
        {"a submit of a non-member",
         [&] {
             return s.post("/api/v1/app/project/upload", s.bo, {{"name", "X"}});
         },
         403},
        {"a snapshot of a non-member", [&] { return s.get("/api/v1/app/snapshot/" + anas, s.bo); }, 403},
        {"a bridge into another's snapshot", [&] { return s.bridge(s.cy, anas, "b.glb", zlibCrc(bytes), 2000); }, 403},
        {"an upload into another's snapshot",
         [&] { return s.upload(s.cy, anas, "b.glb", (folder / "a.glb").string()); }, 403},
        {"an upload of a non-member", [&] { return s.upload(s.bo, anas, "b.glb", (folder / "a.glb").string()); }, 403},
        {"a bridge to an unknown snapshot", [&] { return s.bridge(s.ana, "nothing", "b.glb", zlibCrc(bytes), 2000); },
         404},
        {"a bridge to a path with ..", [&] { return s.bridge(s.ana, anas, "../b.glb", zlibCrc(bytes), 2000); }, 400},
        {"an upload to an absolute path",
         [&] { return s.upload(s.ana, anas, "/etc/b.glb", (folder / "a.glb").string()); }, 400},
        {"a bridge with a checksum beyond 32 bits",
         [&] {
             // 4294967296 is 2^32, one more than 32 bits can hold. Cut to 32 bits it would become
             // 0 and be looked up as a valid checksum; it must be refused as malformed instead.
             return s.post("/api/v1/app/asset/bridge", s.ana,
                           {{"checksum", "4294967296"}, {"size", "1"}, {"snapshot", anas}, {"path", "b"}});
         },
         400},
        {"a file of a non-member", [&] { return s.get("/files/asset/x", s.bo); }, 403},
        {"a submit body beyond the usual bound",
         [&] {
             return s.post("/api/v1/app/project/upload", s.ana, {{"name", std::string(2'000'000, 'n')}});
         },
         413},
    };
    for (const auto& c : cases) {
        const HttpResponse r = c.call();
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.error << " " << r.body;
    }
    // Nothing refused reached the snapshot.
    const json entries = json::parse(s.get("/api/v1/app/snapshot/" + anas + "?assets=true", s.ana).body);
    EXPECT_EQ(entries["asset_snapshot_entities"].size(), 1u);
    // Sizes beyond 4 GiB keep their 64 bits.
    EXPECT_EQ(s.bridge(s.ana, anas, "huge.bin", 7, (uint64_t(1) << 32) + 5).status, 404);
}

TEST(SyncEndpoints, RangesOfAFileAreAnsweredAsAsked) {
    Running s;
    ScratchFolder folder;
    constexpr uint64_t size = 10240;
    const std::string bytes = makeFile(folder / "f.bin", size, 4);
    const std::string snapshot = s.submit(s.ana, "Mall");
    const HttpResponse up = s.upload(s.ana, snapshot, "f.bin", (folder / "f.bin").string());
    ASSERT_EQ(up.status, 200) << up.error;
    const std::string asset = json::parse(up.body)["asset"];
    std::string cookie;
    for (const auto& item : s.cy.items) {
        cookie += (cookie.empty() ? "" : "; ") + item.name + "=" + item.value;
    }

    // Builds count ranges of ten bytes each, step apart: list(3, 0, 300) gives
    // "0-9,300-309,600-609".
    const auto list = [](size_t count, uint64_t first, uint64_t step) {
        std::string text;
        for (size_t k = 0; k < count; ++k) {
            text += (k ? "," : "") + std::to_string(first + k * step) + "-" + std::to_string(first + k * step + 9);
        }
        return text;
    };
    using Spans = std::vector<std::pair<uint64_t, uint64_t>>;
    // The 32 spans end at 9300-9309, and the 33rd range of the next case, 9600-9609, would also
    // lie inside the file. That case is thus answered with the whole file because of the count
    // alone, and the gaps keep the spans from being merged.
    Spans thirtyTwo;
    for (uint64_t k = 0; k < 32; ++k) {
        thirtyTwo.emplace_back(k * 300, k * 300 + 9);
    }
    // Spans empty: the whole file (200) or nothing (416).
    const struct {
        const char* name;
        // Header lines without the final line break, which the request adds; one case carries two
        // headers. A well-formed range that selects nothing gets 416, whereas a malformed one is
        // ignored and gets 200. The start 18446744073709551616 is 2^64, which would wrap to 0 and
        // select the whole file if it were not caught.
        std::string fields;
        int status;
        // First and last byte, both included, after merging. A merged span keeps the place of its
        // earliest part in the request: 200-299,0-9,250-399 becomes 200-399 and then 0-9. Ranges
        // past the end are dropped but still count towards the limit, so 0-0 with 499 of them gets
        // the whole file, while twenty of them with two good ones leave two parts.
        Spans spans;
    } cases[] = {
        {"inside", "Range: bytes=0-99", 206, {{0, 99}}},
        {"open to the end", "Range: bytes=10000-", 206, {{10000, 10239}}},
        {"a suffix", "Range: bytes=-500", 206, {{9740, 10239}}},
        {"a suffix longer than the file", "Range: bytes=-20000", 206, {{0, 10239}}},
        {"an end past the end", "Range: bytes=10200-99999", 206, {{10200, 10239}}},
        {"an end beyond 64 bits", "Range: bytes=0-99999999999999999999999", 206, {{0, 10239}}},
        {"a start past the end", "Range: bytes=99999-", 416, {}},
        {"a start at the end", "Range: bytes=10240-10240", 416, {}},
        {"a start beyond 64 bits", "Range: bytes=18446744073709551616-", 416, {}},
        {"an empty suffix", "Range: bytes=-0", 416, {}},
        {"overlapping", "Range: bytes=0-99,50-149", 206, {{0, 149}}},
        {"touching", "Range: bytes=0-0,1-1,2-2", 206, {{0, 2}}},
        {"overlapping out of order", "Range: bytes=200-299,0-9,250-399", 206, {{200, 399}, {0, 9}}},
        {"two apart, one past the end", "Range: bytes=0-9,100-109,99999-", 206, {{0, 9}, {100, 109}}},
        {"in the order asked", "Range: bytes=500-599, 0-9", 206, {{500, 599}, {0, 9}}},
        {"many mostly past the end", "Range: bytes=0-0," + list(499, 20000, 20), 200, {}},
        {"as many as are taken", "Range: bytes=" + list(32, 0, 300), 206, thirtyTwo},
        {"one more than are taken", "Range: bytes=" + list(33, 0, 300), 200, {}},
        {"twenty past the end and two inside", "Range: bytes=" + list(20, 50000, 20) + ",5-9,-5", 206,
         {{5, 9}, {10235, 10239}}},
        {"a range backwards", "Range: bytes=5-3", 200, {}},
        {"another unit", "Range: items=0-1", 200, {}},
        {"not a number", "Range: bytes=a-b", 200, {}},
        {"with If-Range", "Range: bytes=0-9\r\nIf-Range: \"x\"", 200, {}},
        {"no Range", "", 200, {}},
    };
    for (const auto& c : cases) {
        // Each case has a new connection, as the request asks the server to close it after the
        // answer. The raw answer lets the test compare the declared length with the bytes that
        // really came.
        velmoratest::RawClient raw(s.host.port());
        ASSERT_TRUE(raw.send("GET /velmora-server/files/asset/" + asset + " HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
                             "\r\n" + (c.fields.empty() ? "" : c.fields + "\r\n") + "Connection: close\r\n\r\n"))
            << c.name;
        const velmoratest::RawAnswer answer = velmoratest::RawAnswer::parse(raw.read());
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.declaredLength(), answer.body.size()) << c.name << ": declared and sent";
        if (c.status == 200) {
            EXPECT_EQ(answer.count("Content-Range"), 0u) << c.name;
            EXPECT_TRUE(answer.body == bytes) << c.name << ": the whole file";
        } else if (c.status == 416) {
            EXPECT_EQ(answer.field("Content-Range"), "bytes */10240") << c.name;
            EXPECT_TRUE(answer.body.empty()) << c.name;
        } else if (c.spans.size() == 1) {
            // One span left after merging is answered as a plain body, even when several were
            // asked for. Both ends are included, hence the + 1: the suffix of 500 is 9740-10239.
            const auto [first, last] = c.spans.front();
            EXPECT_EQ(answer.field("Content-Range"),
                      "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/10240")
                << c.name;
            EXPECT_TRUE(answer.body == bytes.substr(first, last - first + 1)) << c.name;
        } else {
            const std::string type = answer.field("Content-Type");
            EXPECT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << c.name << ": " << type;
            std::vector<velmoratest::BytePart> parts;
            ASSERT_TRUE(velmoratest::byteRangeParts(answer.body, velmoratest::boundaryOf(type), parts)) << c.name;
            // Must hold before the loop, which uses the same index for the parts and the expected
            // spans.
            ASSERT_EQ(parts.size(), c.spans.size()) << c.name;
            for (size_t k = 0; k < parts.size(); ++k) {
                const auto [first, last] = c.spans[k];
                EXPECT_EQ(parts[k].contentRange,
                          "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/10240")
                    << c.name << ", part " << k;
                EXPECT_EQ(parts[k].contentType, "application/octet-stream") << c.name << ", part " << k;
                EXPECT_TRUE(parts[k].bytes == bytes.substr(first, last - first + 1)) << c.name << ", part " << k;
            }
        }
    }
    // The studio's own download, which asks no range, is still the whole file.
    const HttpResponse whole = s.get("/files/asset/" + asset, s.cy);
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == bytes);
}

TEST(SyncEndpoints, FilesNoRecordNamesGoAtTheNextStart) {
    ScratchFolder folder;
    Settings settings = quick();
    // Database and files both lie in the scratch folder, so the second server finds the first
    // one's records and stored file.
    settings.database = (folder / "ar.db").string();
    settings.files = (folder / "files").string();
    const std::filesystem::path files = settings.files;
    std::filesystem::create_directory(folder / "outside");
    makeFile(folder / "outside" / "keep.bin", 100, 5);
    const std::string bytes = makeFile(folder / "kept.bin", 3000, 6);
    std::string asset;
    {
        // The block ends the first server before any leftovers are planted, so that only the next
        // start can meet them.
        Running s(settings);
        const HttpResponse up = s.upload(s.ana, s.submit(s.ana, "Mall"), "kept.bin", (folder / "kept.bin").string());
        ASSERT_EQ(up.status, 200) << up.error;
        asset = json::parse(up.body)["asset"];
    }
    // What kills leave: an upload's file half written, and a whole one under its asset's name whose record was
    // never made.
    makeFile(files / ".incoming-Ab12Cd", 5000, 7);
    // Twenty lower-case hex digits, the form of an asset's name, with no record in the database.
    // The name below differs only in its capitals and must stay.
    makeFile(files / "0123456789abcdef0123", 5000, 8);
    // What the server never writes: other names, a folder under an id's name, a link under one that leads out.
    makeFile(files / "notes.txt", 10, 9);
    makeFile(files / "0123456789ABCDEF0123", 10, 9);
    std::filesystem::create_directory(files / "fedcba9876543210fedc");
    makeFile(files / "fedcba9876543210fedc" / "inside.bin", 10, 9);
    std::filesystem::create_symlink(folder / "outside" / "keep.bin", files / "abcdefabcdefabcdefab");

    Running again(settings);
    EXPECT_FALSE(std::filesystem::exists(files / ".incoming-Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(files / "0123456789abcdef0123"));
    const HttpResponse file = again.get("/files/asset/" + asset, again.cy);
    EXPECT_EQ(file.status, 200);
    EXPECT_TRUE(file.body == bytes) << "the recorded file stays";
    for (const char* name : {"notes.txt", "0123456789ABCDEF0123", "fedcba9876543210fedc/inside.bin"}) {
        EXPECT_TRUE(std::filesystem::exists(files / name)) << name;
    }
    // is_symlink looks at the link itself, and the next line at its target: neither may be
    // removed.
    EXPECT_TRUE(std::filesystem::is_symlink(files / "abcdefabcdefabcdefab"));
    EXPECT_TRUE(std::filesystem::exists(folder / "outside" / "keep.bin"));

    // A second server on the folder (as the program adding an account while this one serves) leaves this one's
    // uploads in progress alone.
    makeFile(files / ".incoming-Ef34Gh", 5000, 10);
    // The new file has the same kind of name as the one swept above; the difference is that
    // another server is now running on the folder. Opening is enough for this check, so the second
    // server is never attached to a host.
    Server second(settings);
    ASSERT_TRUE(second.open());
    EXPECT_TRUE(std::filesystem::exists(files / ".incoming-Ef34Gh"));
}
