#include "Tulm/Net/HttpClient.h"

#include "TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using Tulm::Net::HttpClient;
using Tulm::Net::HttpMethod;
using Tulm::Net::HttpRequest;
using Tulm::Net::HttpResponse;
using velmoratest::closedPort;
using velmoratest::TestServer;

namespace {

// Answers with the request as it arrived: "<method> <target>|<X-Test header>|<body>", with the status the
// target asks for ("/status/500"); "/redirect?to=URL" sends a 302 there, "/silent" holds, "/large" sends 100,000
// bytes, "/cookies" sets two cookies and answers with the Cookie header it got.
struct EchoServer : TestServer {
    EchoServer() {
        const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            const std::string& target = request.target;
            if (request.path.rfind("/status/", 0) == 0) {
                response.status = std::stoi(request.path.substr(8));
            }
            if (request.path == "/silent") {
                host.hold();
                return;
            }
            if (request.path == "/redirect") {
                response.status = 302;
                response.set_header("Location", request.get_param_value("to"));
                return;
            }
            if (request.path == "/large") {
                response.set_content(std::string(100000, 'x'), "text/plain");
                return;
            }
            if (request.path == "/parts") {
                // Each part as name[filename]=bytes, by name.
                std::string parts;
                for (const auto& [name, file] : request.files) {
                    parts += name + "[" + file.filename + "]=" + file.content + ";";
                }
                response.set_content(parts, "text/plain");
                return;
            }
            if (request.path == "/cookies") {
                response.set_header("Set-Cookie", "session=a$b+c/=; Path=/velmora; HttpOnly");
                response.set_header("Set-Cookie", "other=2; Secure; Expires=Wed, 01 Jan 2070 00:00:00 GMT");
                response.set_content(request.get_header_value("Cookie"), "text/plain");
                return;
            }
            response.set_content(request.method + " " + target + "|" + request.get_header_value("X-Test") + "|" +
                                     request.get_header_value("Content-Type") + "|" + request.body,
                                 "text/plain");
        };
        server.Get(".*", echo);
        server.Post(".*", echo);
        EXPECT_TRUE(start());
    }
};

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
        {"GET", HttpMethod::Get, "/a?b=1", {{"X-Test", "one"}}, "", 200, "GET /a?b=1|one||"},
        {"POST with a body",
         HttpMethod::Post,
         "/route",
         {{"Content-Type", "application/json"}, {"X-Test", "two"}},
         "{\"k\":\"\xc3\xa4\"}",
         200,
         "POST /route|two|application/json|{\"k\":\"\xc3\xa4\"}"},
        {"POST of a body larger than 1 KiB",
         HttpMethod::Post,
         "/big",
         {{"Content-Type", "text/plain"}},
         std::string(5000, 'b'),
         200,
         "POST /big||text/plain|" + std::string(5000, 'b')},
        {"an empty POST", HttpMethod::Post, "/empty", {{"Content-Type", "text/plain"}}, "", 200, "POST /empty||text/plain|"},
        {"an error status still brings its body",
         HttpMethod::Post,
         "/status/500",
         {{"Content-Type", "text/plain"}},
         "x",
         500,
         "POST /status/500||text/plain|x"},
        {"a 404", HttpMethod::Get, "/status/404", {}, "", 404, "GET /status/404|||"},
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
        {"plain http to another machine", "http://192.0.2.1/x", {}, 1000, "plain http only to loopback : 192.0.2.1", false},
        {"plain http to a name", "http://example.org/x", {}, 1000, "plain http only to loopback : example.org", false},
        {"TLS spoken to a plain server",
         "https://127.0.0.1:" + std::to_string(s.host.port()) + "/",
         {},
         1000,
         "",
         true},
    };
    for (const auto& c : cases) {
        const size_t before = s.host.requestCount();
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
            EXPECT_EQ(s.host.requestCount(), before) << c.name << " must not be sent";
        }
    }
}

TEST(HttpClient, RedirectsAreFollowedOnlyToHttps) {
    EchoServer s;
    EchoServer other;
    // The other server stands for a host elsewhere: a redirect would take a session cookie there in the clear.
    HttpRequest request = shortRequest(s.url("/redirect?" + HttpClient::encodeForm({{"to", other.url("/x")}})));
    request.followRedirects = true;
    const HttpResponse response = HttpClient::send(request);
    EXPECT_FALSE(response.succeeded());
    EXPECT_EQ(s.host.requestCount(), 1u);
    EXPECT_EQ(other.host.requestCount(), 0u) << "a plain http redirect must not be followed";

    request.followRedirects = false;
    const HttpResponse unfollowed = HttpClient::send(request);
    EXPECT_TRUE(unfollowed.transferred()) << unfollowed.error;
    EXPECT_EQ(unfollowed.status, 302);
    EXPECT_EQ(other.host.requestCount(), 0u);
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
            request.headers = {{"Content-Type", "text/plain"}};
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
    EXPECT_EQ(bodies.front(), "POST /n||text/plain|0");
    EXPECT_EQ(bodies.back(), "GET /t|||");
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
        while (s.host.requestCount() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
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

TEST(HttpClient, FormsCookiesAndFutures) {
    EchoServer s;
    // Form fields go URL-encoded in their order.
    HttpRequest form = shortRequest(s.url("/login"));
    form.method = HttpMethod::Post;
    form.form = {{"email", "a+b@example.org"}, {"password", "p&s=s w\xc3\xb6rd"}};
    HttpResponse response = HttpClient::send(form);
    EXPECT_EQ(response.body,
              "POST /login||application/x-www-form-urlencoded|email=a%2Bb%40example.org&password=p%26s%3Ds%20w%C3%B6rd");

    // Set-Cookie headers come back parsed; a list sent back unencoded arrives as it was set.
    response = HttpClient::send(shortRequest(s.url("/cookies")));
    ASSERT_EQ(response.cookies.size(), 2u) << response.body;
    auto find = [&](const std::string& name) {
        for (const auto& c : response.cookies) {
            if (c.name == name) {
                return c;
            }
        }
        return Tulm::Net::HttpCookie{};
    };
    const Tulm::Net::HttpCookie session = find("session"), other = find("other");
    EXPECT_EQ(session.value, "a$b+c/=");
    EXPECT_EQ(session.domain, "127.0.0.1");
    EXPECT_EQ(session.path, "/velmora");
    EXPECT_FALSE(session.secure);
    EXPECT_FALSE(session.includeSubdomains);
    EXPECT_EQ(session.expires, 0);
    EXPECT_TRUE(other.secure);
    EXPECT_EQ(other.expires, 3155760000);

    HttpRequest back = shortRequest(s.url("/cookies"));
    auto cookie = [](const char* name, const char* value) {
        Tulm::Net::HttpCookie c;
        c.name = name;
        c.value = value;
        return c;
    };
    back.cookies.items = {session, cookie("bad;name", "x"), cookie("ctl", "a\tb"), cookie("n", "v 1")};
    back.cookies.encode = false;
    EXPECT_EQ(HttpClient::send(back).body, "session=a$b+c/=; n=v 1") << "unfit cookies are left out";

    // A future answers without blocking the poller.
    HttpClient client(1);
    std::future<HttpResponse> slow = client.sendAsync(shortRequest(s.url("/silent")));
    std::future<HttpResponse> fast = client.sendAsync(shortRequest(s.url("/f")));
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(fast.get().body, "GET /f|||") << "the second waits for the first on one worker";
    EXPECT_EQ(slow.get().errorCode, 28) << "CURLE_OPERATION_TIMEDOUT";
}

TEST(HttpClient, LoopbackAddresses) {
    const struct {
        const char* url;
        bool loopback;
    } cases[] = {
        {"http://127.0.0.1:80/", true},   {"http://127.255.0.9/", true},   {"http://localhost/", true},
        {"http://LOCALHOST:1/", true},    {"http://[::1]:8080/", true},    {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example/", false}, {"http://127.0.0/", true} /* 127.0.0.0 to libcurl */, {"http://10.0.0.1/", false},
        {"http://[::2]/", false},         {"not a url", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpClient::isLoopbackUrl(c.url), c.loopback) << c.url;
    }
}

TEST(HttpClient, StreamsFileParts) {
    EchoServer s;
    // A file part's bytes are pulled in small reads, never handed over whole.
    std::string file(300000, '\0');
    for (size_t k = 0; k < file.size(); ++k) {
        file[k] = char('a' + k % 26);
    }
    size_t offset = 0, reads = 0;
    HttpRequest request = shortRequest(s.url("/parts"));
    request.timeout = std::chrono::milliseconds(5000);
    request.method = HttpMethod::Post;
    request.multipart.push_back({"snapshot", "s1", "", nullptr, 0});
    request.multipart.push_back({"path", "models/tree 1.glb", "", nullptr, 0});
    Tulm::Net::HttpFormPart part;
    part.name = "file";
    part.fileName = "models%2ftree%201.glb";
    part.size = int64_t(file.size());
    part.read = [&](char* buffer, size_t capacity) {
        const size_t n = std::min(capacity, file.size() - offset);
        std::memcpy(buffer, file.data() + offset, n);
        offset += n;
        ++reads;
        return int64_t(n);
    };
    request.multipart.push_back(part);
    HttpResponse response = HttpClient::send(request);
    ASSERT_TRUE(response.succeeded()) << response.error;
    EXPECT_TRUE(response.body == "file[models%2ftree%201.glb]=" + file + ";path[]=models/tree 1.glb;snapshot[]=s1;")
        << response.body.substr(0, 200);
    EXPECT_GT(reads, 2u);

    // A file that cannot be read ends the exchange, said as such.
    request.multipart.back().read = [](char*, size_t) { return int64_t(-1); };
    response = HttpClient::send(request);
    EXPECT_FALSE(response.transferred());
    EXPECT_EQ(response.error, "file part unreadable");
}

TEST(HttpClient, SuccessfulBodiesGoToTheSink) {
    EchoServer s;
    const struct {
        const char* name;
        std::string path;
        bool accept;
        bool transferred;
        size_t sunk;
        size_t inResponse;
    } cases[] = {
        {"a 200 goes to the sink in pieces", "/large", true, true, 100000, 0},
        {"an error page stays in the response", "/status/404", true, true, 0, std::string("GET /status/404|||").size()},
        {"a sink that refuses ends the exchange", "/large", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        size_t sunk = 0, pieces = 0;
        HttpRequest request = shortRequest(s.url(c.path));
        request.timeout = std::chrono::milliseconds(5000);
        request.maxResponseBytes = 1000; // the sink is not held to it
        request.bodySink = [&](const char* data, size_t length) {
            EXPECT_EQ(std::string(data, length), std::string(length, 'x')) << c.name;
            sunk += length;
            ++pieces;
            return c.accept;
        };
        const HttpResponse response = HttpClient::send(request);
        EXPECT_EQ(response.transferred(), c.transferred) << c.name << ": " << response.error;
        EXPECT_EQ(sunk, c.accept ? c.sunk : sunk) << c.name;
        EXPECT_EQ(response.body.size(), c.inResponse) << c.name;
        if (!c.accept) {
            EXPECT_EQ(response.error, "response body refused by its sink");
            EXPECT_EQ(pieces, 1u);
        }
    }
}

TEST(HttpClient, AStalledExchangeEndsBeforeItsTotalLimit) {
    EchoServer s;
    HttpRequest request = shortRequest(s.url("/silent"));
    request.timeout = std::chrono::milliseconds(20000);
    request.stallTimeout = std::chrono::milliseconds(1000);
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = HttpClient::send(request);
    EXPECT_FALSE(response.transferred());
    EXPECT_EQ(response.errorCode, 28) << "CURLE_OPERATION_TIMEDOUT";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(HttpClient, CancelSwitchEndsAnExchangeAtOnce) {
    EchoServer s;
    HttpResponse response;
    // A switch thrown from another thread ends an exchange with a silent server at once, not at its limit.
    Tulm::Net::HttpCancel cancel;
    HttpRequest silent;
    silent.url = s.url("/silent");
    silent.timeout = std::chrono::seconds(60);
    const size_t before = s.host.requestCount();
    std::thread thrower([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (s.host.requestCount() == before && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        cancel.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    response = HttpClient::send(silent, cancel);
    const auto took = std::chrono::steady_clock::now() - start;
    thrower.join();
    EXPECT_EQ(response.error, "cancelled");
    EXPECT_LT(took, std::chrono::milliseconds(900)) << "sooner than libcurl's next progress check";
    EXPECT_TRUE(cancel.cancelled());
    // Thrown already: refused before anything is sent.
    const size_t asked = s.host.requestCount();
    EXPECT_EQ(HttpClient::send(shortRequest(s.url("/a")), cancel).error, "cancelled");
    EXPECT_EQ(s.host.requestCount(), asked);
}
