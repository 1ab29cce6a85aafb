#include "route/RouteRemoteClient.h"
#include "TestPaths.h"

#include "route/stand-in/RouteStandIn.h"

#include "RouteTestSupport.h"
#include "ScratchFolder.h"

#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

using filament::math::double3;
using Tulm::Route::RoutePoint;
using Tulm::Route::RouteRemoteClient;
using Tulm::Route::RouteResult;

namespace {

// A service that records each request and answers with the reply it is given.
struct FakeService : velmoratest::TestServer {
    struct Request {
        std::string method, target, contentType, body;
    };
    struct Reply {
        int status = 200;
        std::string body;
        bool silent = false; // hold the request until the service stops
    };
    std::mutex mutex;
    std::vector<Request> requests;
    Reply reply;

    FakeService() {
        const auto answer = [this](const httplib::Request& r, httplib::Response& out) {
            Reply now;
            {
                std::lock_guard lock(mutex);
                requests.push_back({r.method, r.path, r.get_header_value("Content-Type"), r.body});
                now = reply;
            }
            if (now.silent) {
                host.hold();
                return;
            }
            out.status = now.status;
            out.set_content(now.body, "application/json");
        };
        server.Get(".*", answer);
        server.Post(".*", answer);
        EXPECT_TRUE(start());
    }
    std::string url() const { return TestServer::url("/route"); }
};

RoutePoint point(const std::string& area, double3 p) {
    return RoutePoint{"ignored:id", area, p, 7};
}

// Three floors as site JSON: corridors n0 - n1 - n2 along x, stairs between floors 1 and 2 at n2, an escalator
// between floors 2 and 3 at n0, both ways. The service works on the ground plane: every floor lies at height 0.
std::string threeFloorSite() {
    using json = nlohmann::json;
    json layers = json::object();
    const char* floors[3] = {"L1", "L2", "L3"};
    for (int k = 0; k < 3; ++k) {
        const std::string f = floors[k];
        json area = {{"pathConfig",
                      {{"checkRegion", false},
                       {"checkLOS", false},
                       {"use4DirectionSearch", false},
                       {"startPointInObject", false},
                       {"endPointInObject", false},
                       {"searchAroundStart", false},
                       {"searchAroundEnd", false},
                       {"stepBackOnTransition", false},
                       {"stepBackDist", 0.5},
                       {"pathSearchRadius", 10}}},
                     {"nodes", json::object()},
                     {"edges", json::object()},
                     {"obstacles", json::object()},
                     {"regions", json::object()}};
        for (int n = 0; n < 3; ++n) {
            area["nodes"][f + ":n" + std::to_string(n)] = {{"pos", {10 * n, 0, 0}}, {"weight", 0}};
        }
        for (int n = 0; n < 2; ++n) {
            area["edges"]["e" + std::to_string(n)] = {{"snode", f + ":n" + std::to_string(n)},
                                                      {"enode", f + ":n" + std::to_string(n + 1)},
                                                      {"width", 10},
                                                      {"weight", 1},
                                                      {"weight_1", 1}};
        }
        layers[f] = area;
    }
    auto joint = [](const std::string& from, const std::string& to, int type) {
        return json{{"snode", from}, {"enode", to}, {"width", 4}, {"weight", 1}, {"weight_1", 1}, {"linkType", type}};
    };
    const json connections = json::array({
        {{"id", "L1"}, {"edges", json::array({joint("L1:n2", "L2:n2", 7)})}},
        {{"id", "L2"}, {"edges", json::array({joint("L2:n2", "L1:n2", 7), joint("L2:n0", "L3:n0", 5)})}},
        {{"id", "L3"}, {"edges", json::array({joint("L3:n0", "L2:n0", 5)})}},
    });
    return json{{"layers", layers}, {"connections", connections}}.dump();
}

// The stand-in program started with `args`, its standard output (and with `withErrors` its standard error) read
// through `out`.
struct StandInRun {
    pid_t pid = 0;
    FILE* out = nullptr;
};

StandInRun startStandIn(std::vector<std::string> args, bool withErrors) {
    StandInRun run;
    int output[2];
    if (pipe(output) != 0) {
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (withErrors) {
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    }
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string program = ROUTE_STAND_IN;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        run.pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    run.out = fdopen(output[0], "r");
    return run;
}

} // namespace

TEST(RouteRemoteClient, SendsTheBodyByteForByte) {
    FakeService service;
    service.reply.body = R"({"paths":[],"distance":0})";
    RouteRemoteClient client;
    client.url = service.url();
    const struct {
        const char* name;
        int32_t type;
        double tolerance;
        RoutePoint start, end;
        std::string body;
    } cases[] = {
        {"defaults; y never sent, whole numbers as floating ones", 0, 0.0, point("Hall", {1.5, 12.5, -2}),
         point("Hall", {10, 0, 3}),
         R"({"connectionType":0,"end":[10.0,0.0,3.0,"Hall"],"start":[1.5,0.0,-2.0,"Hall"],"tolerance":0.0})"},
        {"raw UTF-8 and the shortest round-trip form", 3, 0.1, point("Étage 2 – Süd", {0.1, 0, 1e-7}),
         point("東館", {-0.0, 5, 123456789.125}),
         "{\"connectionType\":3,\"end\":[-0.0,0.0,123456789.125,\"東館\"],\"start\":[0.1,0.0,1e-07,"
         "\"Étage 2 – Süd\"],\"tolerance\":0.1}"},
        {"text that is not UTF-8 still goes", 1, 2.5, point("Hall\xff", {0, 0, 0}), point("Hall", {0, 0, 0}),
         "{\"connectionType\":1,\"end\":[0.0,0.0,0.0,\"Hall\"],\"start\":[0.0,0.0,0.0,\"Hall\xef\xbf\xbd\"],"
         "\"tolerance\":2.5}"},
    };
    for (const auto& c : cases) {
        client.setConnectionType(c.type);
        client.tolerance = c.tolerance;
        EXPECT_EQ(client.requestBody(c.start, c.end), c.body) << c.name;
        EXPECT_TRUE(client.request(c.start, c.end).ok) << c.name;
        std::lock_guard lock(service.mutex);
        ASSERT_FALSE(service.requests.empty());
        const FakeService::Request& sent = service.requests.back();
        EXPECT_EQ(sent.method, "POST") << c.name;
        EXPECT_EQ(sent.target, "/route") << c.name;
        EXPECT_EQ(sent.contentType, "application/json") << c.name;
        EXPECT_EQ(sent.body, c.body) << c.name;
    }
    EXPECT_FALSE(client.setConnectionType(1)) << "the stored type";
    EXPECT_TRUE(client.setConnectionType(2));
    EXPECT_EQ(client.connectionType, 2);
}

TEST(RouteRemoteClient, RepliesGoodAndBad) {
    FakeService service;
    RouteRemoteClient client;
    client.url = service.url();
    const std::string route =
        R"({"distance":12.5,"paths":[{"area":"A","v":[1,2,3]},{"area":"A","v":[4.5,0,6]},{"area":"B","v":[7,8,9]}]})";
    const std::string errorStatus =
        "[WARN] RouteRemoteClient::request() -> error status, url : {url}, status_code : 500";
    const std::string notJson = "[WARN] RouteRemoteClient::request() -> reply is not JSON, url : {url}";
    const struct {
        const char* name;
        int status;
        std::string body;
        bool ok;
        size_t points;
        double distance;
        std::vector<std::string> lines; // the warnings expected
    } cases[] = {
        {"a route", 200, route, true, 3, 12.5, {}},
        {"empty paths", 200, R"({"paths":[],"distance":0})", true, 0, 0, {}},
        {"a 500 carrying a route, used", 500, route, true, 3, 12.5, {errorStatus}},
        {"no distance", 200, R"({"paths":[{"area":"A","v":[1,2,3]}]})", false, 0, 0, {}},
        {"no paths", 200, R"({"distance":3})", false, 0, 0, {}},
        {"not an object", 200, "[1,2]", false, 0, 0, {}},
        {"invalid JSON", 200, R"({"paths":[)", false, 0, 0, {notJson}},
        {"an empty body", 200, "", false, 0, 0, {notJson}},
        {"a 500 with a page", 500, "Internal error", false, 0, 0, {errorStatus, notJson}},
        {"paths given as an object: its values in key order",
         200,
         R"({"paths":{"b":{"area":"B","v":[7,8,9]},"a":{"area":"A","v":[1,2,3]}},"distance":2})",
         true,
         2,
         2,
         {}},
        {"a point with two numbers",
         200,
         R"({"paths":[{"area":"A","v":[1,2]}],"distance":1})",
         false,
         0,
         0,
         {"[WARN] RouteRemoteClient::request() -> malformed point, url : {url}"}},
        {"a point without area",
         200,
         R"({"paths":[{"v":[1,2,3]}],"distance":1})",
         false,
         0,
         0,
         {"[WARN] RouteRemoteClient::request() -> malformed point, url : {url}"}},
        {"a point with text for a number",
         200,
         R"({"paths":[{"area":"A","v":[1,"2",3]}],"distance":1})",
         false,
         0,
         0,
         {"[WARN] RouteRemoteClient::request() -> malformed point, url : {url}"}},
        {"paths of the wrong kind",
         200,
         R"({"paths":"A","distance":1})",
         false,
         0,
         0,
         {"[WARN] RouteRemoteClient::request() -> malformed reply, url : {url}"}},
        {"a distance of the wrong kind",
         200,
         R"({"paths":[],"distance":"1"})",
         false,
         0,
         0,
         {"[WARN] RouteRemoteClient::request() -> malformed reply, url : {url}"}},
    };
    for (auto c : cases) {
        service.reply.status = c.status;
        service.reply.body = c.body;
        routetest::LogCapture log;
        const RouteResult r = client.request(point("A", {0, 0, 0}), point("B", {1, 0, 1}));
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.points.size(), c.points) << c.name;
        EXPECT_EQ(r.distance, c.distance) << c.name;
        std::vector<std::string> expected;
        for (std::string line : c.lines) {
            line.replace(line.find("{url}"), 5, service.url());
            expected.push_back(line);
        }
        std::vector<std::string> warnings;
        for (const std::string& l : log.sink->lines) {
            if (l.rfind("[WARN]", 0) == 0) {
                warnings.push_back(l);
            }
        }
        EXPECT_EQ(warnings, expected) << c.name;
    }

    service.reply = {};
    service.reply.body = route;
    const RouteResult r = client.request(point("A", {0, 0, 0}), point("B", {1, 0, 1}));
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[1].area, "A");
    EXPECT_EQ(r.points[1].position, (double3{4.5, 0, 6}));
    EXPECT_EQ(r.points[1].nodeId, "");
    EXPECT_EQ(r.points[1].nodeType, 0);
}

TEST(RouteRemoteClient, TransferFailuresEndPromptly) {
    FakeService silent;
    silent.reply.silent = true;
    const std::string closedUrl = "http://127.0.0.1:" + std::to_string(velmoratest::closedPort()) + "/route";
    const struct {
        const char* name;
        std::string url;
        std::string logged; // the address as the log line shows it
    } cases[] = {
        {"a silent service, failed at the time limit", silent.url(), silent.url()},
        {"a closed port", closedUrl, closedUrl},
        {"a file URL, refused unsent", "file:///etc/passwd", "file:///etc/passwd"},
        {"no address set", "", ""},
        {"a password and a token are not logged",
         "http://planner:s3cret@127.0.0.1:" + closedUrl.substr(closedUrl.rfind(':') + 1) + "?key=abc",
         "http://127.0.0.1:" + closedUrl.substr(closedUrl.rfind(':') + 1)},
    };
    for (const auto& c : cases) {
        RouteRemoteClient client;
        client.url = c.url;
        client.timeLimit = std::chrono::milliseconds(1000);
        routetest::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        const RouteResult r = client.request(point("A", {0, 0, 0}), point("B", {1, 0, 1}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.points.empty()) << c.name;
        EXPECT_TRUE(log.contains("[WARN] RouteRemoteClient::request() -> invalid response, url : " + c.logged +
                                 ", status_code : 0"))
            << c.name << "\n"
            << log.all();
        EXPECT_FALSE(log.contains("s3cret") || log.contains("key=abc")) << c.name;
    }
    EXPECT_EQ(silent.host.requestCount(), 1u) << "only the silent service was reached";
}

TEST(RouteRemoteClient, AsksTheStandIn) {
    Tulm::Route::RouteStandIn standIn;
    ASSERT_TRUE(standIn.loadSite(threeFloorSite()));
    velmoratest::TestServer server;
    standIn.attach(server.server);
    ASSERT_TRUE(server.start());
    RouteRemoteClient client;
    client.url = server.url("/anything");

    const RouteResult across = client.request(point("L1", {2.5, 0, 1}), point("L3", {2.5, 8, 1}));
    ASSERT_TRUE(across.ok);
    ASSERT_EQ(across.points.size(), 10u);
    EXPECT_EQ(across.points.front().area, "L1");
    EXPECT_EQ(across.points.back().area, "L3");
    EXPECT_EQ(across.points.back().position, (double3{2.5, 0, 1})) << "the height is sent as 0";
    EXPECT_DOUBLE_EQ(across.distance, 42.0);
    EXPECT_TRUE(client.request(point("L2", {15, 4, 1}), point("L2", {5, 4, -1})).ok);

    routetest::LogCapture log;
    client.setConnectionType(3);
    EXPECT_FALSE(client.request(point("L1", {2.5, 0, 1}), point("L3", {2.5, 8, 1})).ok) << "the escalator refused";
    EXPECT_TRUE(log.contains("error status, url : " + client.url + ", status_code : 422"));
    client.setConnectionType(0);
    EXPECT_FALSE(client.request(point("L1", {2.5, 0, 1}), point("Attic", {0, 0, 0})).ok);

    // Malformed requests are answered, not served.
    const struct {
        const char* method;
        std::string body;
        int status;
    } bad[] = {{"GET", "", 405},
               {"POST", "[]", 400},
               {"POST", "{", 400},
               {"POST", R"({"connectionType":0,"start":[0,0,0],"end":[0,0,0,"L1"],"tolerance":0})", 400},
               {"POST", R"({"connectionType":"0","start":[0,0,0,"L1"],"end":[0,0,0,"L1"],"tolerance":0})", 400}};
    for (const auto& b : bad) {
        EXPECT_EQ(standIn.handle(b.method, b.body).status, b.status) << b.body;
    }
}

TEST(RouteRemoteClient, StandInProgram) {
    const ScratchFolder folder;
    const std::string site = (folder / "site.json").string();
    {
        std::ofstream out(site, std::ios::binary);
        out << threeFloorSite();
    }
    const StandInRun run = startStandIn({"--site", site, "--port", "0"}, false);
    ASSERT_NE(run.pid, 0);
    ASSERT_NE(run.out, nullptr);
    const pid_t pid = run.pid;
    FILE* out = run.out;

    // The first line names the address.
    char line[512] = {};
    const bool announced = std::fgets(line, sizeof(line), out) != nullptr;
    const std::string text = line;
    const size_t at = text.find("http://127.0.0.1:");
    if (announced && at != std::string::npos) {
        RouteRemoteClient client;
        client.url = text.substr(at, text.find_first_of("\r\n", at) - at) + "/route";
        const RouteResult r = client.request(point("L1", {2.5, 0, 1}), point("L2", {2.5, 4, 1}));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.points.back().area, "L2");
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(out);
    ASSERT_TRUE(announced) << "no address announced";
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(RouteRemoteClient, StandInProgramRefusesFilesItCannotRead) {
    const ScratchFolder folder;
    auto overflowing = [](std::string text, const std::string& from) {
        text.replace(text.find(from), from.size(), "\"weight\": 1e400");
        return text;
    };
    const struct {
        const char* option;
        std::string text;
        const char* logged;
    } cases[] = {
        {"--project", overflowing(routetest::readFile(routetest::dataPath("two-floors.vlproj")), "\"weight\": 3.0"),
         "Router::Site::readProject() -> malformed JSON : [json.exception.out_of_range.406] number overflow"},
        {"--site", overflowing(threeFloorSite(), "\"weight\":1"),
         "Router::Site::read() -> malformed JSON : [json.exception.out_of_range.406] number overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string file = (folder / "route-file").string();
        {
            std::ofstream out(file, std::ios::binary);
            out << c.text;
        }
        const StandInRun run = startStandIn({c.option, file}, true);
        ASSERT_NE(run.pid, 0);
        ASSERT_NE(run.out, nullptr);
        const pid_t pid = run.pid;
        FILE* out = run.out;
        std::string text;
        char line[1024];
        while (std::fgets(line, sizeof(line), out)) {
            text += line;
            // A program that took the file would serve until stopped.
            if (text.find("serving") != std::string::npos) {
                kill(pid, SIGTERM);
            }
        }
        std::fclose(out);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_NE(text.find("velmora-route-stand-in: " + file + " holds no route site"), std::string::npos) << text;
    }
}
