#include "Tulm/Net/HttpClient.h"

#include "Tulm/Net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using Tulm::Net::HttpClient;
using Tulm::Net::HttpMethod;
using Tulm::Net::HttpRequest;
using Tulm::Net::HttpResponse;
using Tulm::Net::LoopbackServer;

namespace {

// Answers with the request as it arrived: "<method> <target>|<X-Test header>|<body>", with the status the
// target asks for ("/status/500").
LoopbackServer::Reply echo(const LoopbackServer::Request& request) {
    LoopbackServer::Reply reply;
    reply.contentType = "text/plain";
    if (request.target.rfind("/status/", 0) == 0) {
        reply.status = std::stoi(request.target.substr(8));
    }
    if (request.target == "/silent") {
        reply.silent = true;
    }
    if (request.target == "/large") {
        reply.body.assign(100000, 'x');
        return reply;
    }
    reply.body = request.method + " " + request.target + "|" + request.header("X-Test") + "|" + request.body;
    return reply;
}

struct EchoServer {
    LoopbackServer server;
    EchoServer() { EXPECT_TRUE(server.start(0, echo)); }
    std::string url(const std::string& path) const { return server.baseUrl() + path; }
};

// A port nothing listens on: one the system just handed out and took back.
uint16_t closedPort() {
    LoopbackServer probe;
    EXPECT_TRUE(probe.start(0, echo));
    const uint16_t port = probe.port();
    probe.stop();
    return port;
}

HttpRequest shortRequest(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    request.connectTimeout = std::chrono::milliseconds(500);
    request.timeout = std::chrono::milliseconds(500);
    return request;
}

} // namespace

TEST(HttpClient, ExchangesGivingStatusAndBody) {
    EchoServer s;
    const struct {
        const char* name;
        HttpMethod method;
        std::string path;
        std::vector<Tulm::Net::HttpHeader> headers;
        std::string body;
        long status;
        std::string answer;
    } cases[] = {
        {"GET", HttpMethod::Get, "/a?b=1", {{"X-Test", "one"}}, "", 200, "GET /a?b=1|one|"},
        {"POST with a body",
         HttpMethod::Post,
         "/route",
         {{"Content-Type", "application/json"}, {"X-Test", "two"}},
         "{\"k\":\"\xc3\xa4\"}",
         200,
         "POST /route|two|{\"k\":\"\xc3\xa4\"}"},
        {"POST of a body larger than 1 KiB",
         HttpMethod::Post,
         "/big",
         {},
         std::string(5000, 'b'),
         200,
         "POST /big||" + std::string(5000, 'b')},
        {"an empty POST", HttpMethod::Post, "/empty", {}, "", 200, "POST /empty||"},
        {"an error status still brings its body", HttpMethod::Post, "/status/500", {}, "x", 500, "POST /status/500||x"},
        {"a 404", HttpMethod::Get, "/status/404", {}, "", 404, "GET /status/404||"},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.url = s.url(c.path);
        request.headers = c.headers;
        request.body = c.body;
        const HttpResponse response = HttpClient::send(request);
        EXPECT_TRUE(response.transferred()) << c.name << ": " << response.error;
        EXPECT_EQ(response.succeeded(), c.status == 200) << c.name;
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.body, c.answer) << c.name;
    }
}

TEST(HttpClient, FailuresEndPromptlyAndSendNothingRefused) {
    EchoServer s;
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    const struct {
        const char* name;
        std::string url;
        std::vector<Tulm::Net::HttpHeader> headers;
        size_t maxResponseBytes;
        std::string error; // the start of the expected error text; empty: any
        bool reachesServer;
    } cases[] = {
        {"a closed port", closed, {}, 1000, "", false},
        {"a silent server, at the time limit", s.url("/silent"), {}, 1000, "", true},
        {"a body longer than allowed", s.url("/large"), {}, 1000, "response body longer than 1000 bytes", true},
        {"a file URL", "file:///etc/passwd", {}, 1000, "unsupported scheme : file", false},
        {"an FTP URL", "ftp://127.0.0.1/x", {}, 1000, "unsupported scheme : ftp", false},
        {"no URL at all", "not a url", {}, 1000, "malformed URL", false},
        {"a header with a line break", s.url("/h"), {{"X-Test", "a\r\nX-Evil: 1"}}, 1000, "invalid header", false},
        {"a header name with a colon", s.url("/h"), {{"X:Y", "a"}}, 1000, "invalid header", false},
        {"TLS spoken to a plain server",
         "https://127.0.0.1:" + std::to_string(s.server.port()) + "/",
         {},
         1000,
         "",
         true},
    };
    for (const auto& c : cases) {
        const size_t before = s.server.requestCount();
        HttpRequest request = shortRequest(c.url);
        request.headers = c.headers;
        request.maxResponseBytes = c.maxResponseBytes;
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse response = HttpClient::send(request);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(response.transferred()) << c.name;
        EXPECT_FALSE(response.succeeded()) << c.name;
        EXPECT_EQ(response.error.rfind(c.error, 0), 0u) << c.name << ": " << response.error;
        EXPECT_LT(took, std::chrono::seconds(5)) << c.name << " must end at its time limit";
        if (!c.reachesServer) {
            EXPECT_EQ(s.server.requestCount(), before) << c.name << " must not be sent";
        }
    }
}

TEST(HttpClient, AsyncCallbacksRunOnWorkersOnce) {
    EchoServer s;
    std::mutex mutex;
    std::vector<std::string> bodies;
    std::atomic<int> onMainThread{0};
    const std::thread::id main = std::this_thread::get_id();
    {
        HttpClient client(3);
        for (int k = 0; k < 12; ++k) {
            HttpRequest request;
            request.method = HttpMethod::Post;
            request.url = s.url("/n");
            request.body = std::to_string(k);
            client.sendAsync(request, [&](HttpResponse response) {
                onMainThread += std::this_thread::get_id() == main;
                std::lock_guard lock(mutex);
                bodies.push_back(response.body);
            });
        }
        client.wait();
        EXPECT_EQ(bodies.size(), 12u);
        // A throwing callback costs the worker nothing.
        client.sendAsync(shortRequest(s.url("/t")), [](HttpResponse) { throw std::runtime_error("boom"); });
        client.sendAsync(shortRequest(s.url("/t")), [&](HttpResponse r) {
            std::lock_guard lock(mutex);
            bodies.push_back(r.body);
        });
        client.wait();
    }
    EXPECT_EQ(onMainThread, 0);
    ASSERT_EQ(bodies.size(), 13u);
    std::sort(bodies.begin(), bodies.end() - 1);
    EXPECT_EQ(bodies.front(), "POST /n||0");
    EXPECT_EQ(bodies.back(), "GET /t||");
}

TEST(HttpClient, DestructionAbortsAndAnswersEveryRequest) {
    EchoServer s;
    std::atomic<int> answered{0}, cancelled{0};
    const auto start = std::chrono::steady_clock::now();
    {
        HttpClient client(1);
        for (int k = 0; k < 4; ++k) {
            HttpRequest request;
            request.url = s.url("/silent"); // would take the default 30 s each
            client.sendAsync(request, [&](HttpResponse response) {
                ++answered;
                cancelled += response.error == "cancelled";
            });
        }
        // Let the first one reach the silent server.
        while (s.server.requestCount() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(answered, 4);
    EXPECT_EQ(cancelled, 4);
}

TEST(HttpClient, DisplayUrlHidesUserPartAndQuery) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://user:secret@route.example.org:8443/v1/route?token=abc#x", "https://route.example.org:8443/v1/route"},
        {"HTTP://Host/path", "http://Host/path"},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000/"},
        {"http://[::1]:80/a?b", "http://[::1]:80/a"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        // Text that is no URL still loses what might be secret.
        {"user:pa/ss@host/x?key=1", "host/x"},
        {"http://us er:pw@ho st/p?q", "http://ho st/p"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::displayUrl(c.url), c.shown) << c.url;
    }
}
