/*
 * Runs a LoopbackHost on a real local port and checks from the client's side what it answers,
 * refuses and cuts short. Each test registers its handlers on the TestServer first and then starts
 * it, with limits where the test needs them. Well-formed requests go through HttpClient, while
 * malformed framing and a head sent byte by byte need RawClient, which writes the text as given.
 * Most tests walk a table of cases against one running host, so a later case also shows that the
 * host still serves after an earlier refusal.
 */
#include "services/LoopbackHost.h"

#include "RawClient.h"
#include "TestServer.h"

#include "Tulm/Net/HttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using Tulm::Net::HttpClient;
using Tulm::Net::HttpMethod;
using Tulm::Net::HttpRequest;
using Tulm::Services::LoopbackHost;
using velmoratest::RawClient;
using velmoratest::TestServer;

namespace {

// One limit serves for both connecting and the whole exchange, so a host that never answers fails
// the test instead of hanging it. The method stays at its default until the caller sets it.
HttpRequest request(const std::string& url, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    HttpRequest r;
    r.url = url;
    r.connectTimeout = limit;
    r.timeout = limit;
    return r;
}

} // namespace

TEST(LoopbackHost, BoundsRequestsAndHidesHandlerFaults) {
    TestServer s;
    s.server.Post("/echo", [](const httplib::Request& r, httplib::Response& out) { out.set_content(r.body, "text/plain"); });
    s.server.Get("/throw", [](const httplib::Request&, httplib::Response&) { throw std::runtime_error("secret detail"); });
    LoopbackHost::Limits limits;
    // The limit is inclusive: 1000 bytes are echoed and 1001 get a 413.
    limits.maxBodyBytes = 1000;
    ASSERT_TRUE(s.start(limits));
    EXPECT_EQ(s.url().rfind("http://127.0.0.1:", 0), 0u);

    // Refusals and faults are expected with an empty body. For /throw this shows that the
    // exception's text does not reach the client.
    const struct {
        const char* name;
        HttpMethod method;
        std::string path;
        size_t bodyBytes;
        long status;
        std::string answer;
    } cases[] = {
        {"a body within the limit", HttpMethod::Post, "/echo", 1000, 200, std::string(1000, 'b')},
        {"a body past the limit", HttpMethod::Post, "/echo", 1001, 413, ""},
        {"a handler that throws", HttpMethod::Get, "/throw", 0, 500, ""},
        {"no such path", HttpMethod::Get, "/none", 0, 404, ""},
    };
    for (const auto& c : cases) {
        HttpRequest r = request(s.url(c.path));
        r.method = c.method;
        r.body.assign(c.bodyBytes, 'b');
        r.headers = {{"Content-Type", "text/plain"}};
        const auto response = HttpClient::send(r);
        EXPECT_EQ(response.status, c.status) << c.name << " " << response.error;
        EXPECT_EQ(response.body, c.answer) << c.name;
    }
    // All four requests count, including the one refused for its size and the one with no handler.
    EXPECT_EQ(s.host.requestCount(), 4u);

    // The port is taken: a second host cannot have it.
    httplib::Server other;
    LoopbackHost second;
    EXPECT_FALSE(second.start(other, s.host.port()));
    // Port 0 asks for whichever port is free, so a taken port cannot be the reason for this
    // refusal.
    EXPECT_FALSE(s.host.start(other, 0)) << "already serving";
}

TEST(LoopbackHost, HeldHandlersEndWithTheHost) {
    TestServer s;
    // hold() keeps the handler from returning until the host stops, so the client gets no answer
    // in the meantime.
    s.server.Get("/hold", [&](const httplib::Request&, httplib::Response&) { s.host.hold(); });
    ASSERT_TRUE(s.start());
    std::future<Tulm::Net::HttpResponse> held;
    HttpClient client(1);
    // The client's limit of 10 s lies well above the 5 s bounds below, so its own timeout cannot
    // pass for the host letting go.
    held = client.sendAsync(request(s.url("/hold"), std::chrono::milliseconds(10000)));
    const auto start = std::chrono::steady_clock::now();
    // Waits until the host has counted the request. Without this, stop() could run before the
    // handler is held, and the test would prove nothing.
    while (s.host.requestCount() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "held, not answered";
    s.host.stop();
    // The clock started before the request was seen, so the 5 s cover its arrival, the 200 ms of
    // holding and the stop itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "stopping lets go at once";
    // Only the end of the request matters here. Whether the client got an answer or an error is
    // left open.
    held.wait();
    s.host.stop(); // again: nothing happens
}

TEST(LoopbackHost, OnlyStreamedPathsTakeLargeBodies) {
    TestServer s;
    // Answers with the size and not the body, so the expected text stays short even for millions
    // of bytes.
    s.server.Post("/echo", [](const httplib::Request& r, httplib::Response& out) {
        out.set_content(std::to_string(r.body.size()), "text/plain");
    });
    s.server.Post("/stream", [](const httplib::Request&, httplib::Response& out, const httplib::ContentReader& read) {
        size_t bytes = 0;
        // The receiver adds up the pieces and returns true to ask for more. When read() returns
        // false the body did not arrive whole, and the handler must leave the response as it is,
        // or it would overwrite the refusal.
        if (!read([&](const char*, size_t n) {
                bytes += n;
                return true;
            })) {
            return; // the host has answered
        }
        out.set_content(std::to_string(bytes), "text/plain");
    });
    LoopbackHost::Limits limits;
    // Two limits apply side by side: 2,000,000 bytes are far past the 1000 for /echo but within
    // the 3,000,000 for /stream, and one byte more than the latter is refused there too.
    limits.maxBodyBytes = 1000;
    limits.streamedPaths = {"/stream"};
    limits.streamedBodyBytes = 3'000'000;
    ASSERT_TRUE(s.start(limits));
    const struct {
        const char* name;
        std::string path;
        size_t bodyBytes;
        long status;
        std::string answer;
    } cases[] = {
        {"a small body to a held path", "/echo", 1000, 200, "1000"},
        {"a large body to a held path", "/echo", 2'000'000, 413, ""},
        {"a large body to the streamed path", "/stream", 2'000'000, 200, "2000000"},
        {"past the streamed limit", "/stream", 3'000'001, 413, ""},
        {"a small body after the refusals", "/echo", 10, 200, "10"},
    };
    for (const auto& c : cases) {
        HttpRequest r = request(s.url(c.path), std::chrono::milliseconds(5000));
        r.method = HttpMethod::Post;
        r.body.assign(c.bodyBytes, 'b');
        r.headers = {{"Content-Type", "application/octet-stream"}};
        const auto response = HttpClient::send(r);
        EXPECT_EQ(response.status, c.status) << c.name << " " << response.error;
        EXPECT_EQ(response.body, c.answer) << c.name;
    }
}

TEST(LoopbackHost, ReadsEachRequestOneWayOnly) {
    TestServer s;
    s.server.Post("/echo", [](const httplib::Request& r, httplib::Response& out) { out.set_content(r.body, "text/plain"); });
    s.server.Get("/hello", [](const httplib::Request&, httplib::Response& out) { out.set_content("hi", "text/plain"); });
    s.server.Post("/stream", [](const httplib::Request&, httplib::Response& out, const httplib::ContentReader& read) {
        std::string body;
        if (read([&](const char* data, size_t n) {
                body.append(data, n);
                return true;
            })) {
            out.set_content(body, "text/plain");
        }
    });
    LoopbackHost::Limits limits;
    limits.streamedPaths = {"/stream"};
    // 4,194,304 bytes, far above the few bytes sent here, so no refusal in this test comes from
    // size.
    limits.streamedBodyBytes = 1 << 22;
    ASSERT_TRUE(s.start(limits));
    // Shared by most cases. The first of the two requests in one write leaves out the close, since
    // the connection must stay open for the second.
    const std::string close = "Host: x\r\nConnection: close\r\n";
    // In the first case the length of 6 takes "1 CRLF a CRLF" as the body and leaves "0 CRLF CRLF"
    // to be read as a next request, while chunked framing yields just "a". With two lengths the
    // body is "a" or "abc". In the chunked held body the extension ";x=y" is dropped, and the
    // pieces of 3 and 2 bytes join to "abcde".
    const struct {
        const char* name;
        std::string sent;
        // The status lines of the answers, and the last answer's body.
        std::vector<int> statuses;
        std::string body;
    } cases[] = {
        // Framing that two readers could take in two ways (a request smuggled past a proxy) is refused.
        {"a length and chunked framing at once",
         "POST /echo HTTP/1.1\r\n" + close + "Content-Length: 6\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
         {400}, ""},
        {"two lengths", "POST /echo HTTP/1.1\r\n" + close + "Content-Length: 1\r\nContent-Length: 3\r\n\r\nabc", {400},
         ""},
        {"a space before a field's colon", "GET /hello HTTP/1.1\r\nHost : x\r\nConnection: close\r\n\r\n", {400}, ""},
        {"a chunk size that is no number",
         "POST /echo HTTP/1.1\r\n" + close + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", {400}, ""},
        {"a framing other than chunked", "POST /echo HTTP/1.1\r\n" + close + "Transfer-Encoding: gzip\r\n\r\nabc", {400},
         ""},
        // What the parser takes reaches the handlers as sent.
        {"two requests in one write", "GET /hello HTTP/1.1\r\nHost: x\r\n\r\nPOST /echo HTTP/1.1\r\n" + close +
                                          "Content-Length: 3\r\n\r\nabc",
         {200, 200}, "abc"},
        {"a chunked held body", "POST /echo HTTP/1.1\r\n" + close +
                                    "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
         {200}, "abcde"},
        {"a chunked streamed body", "POST /stream HTTP/1.1\r\n" + close +
                                        "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         {200}, "abcde"},
        {"a body that waits to be asked for", "POST /stream HTTP/1.1\r\n" + close +
                                                   "Expect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
         {100, 200}, "abc"},
    };
    for (const auto& c : cases) {
        RawClient client(s.host.port());
        ASSERT_TRUE(client.connected()) << c.name;
        EXPECT_TRUE(client.send(c.sent)) << c.name;
        const std::string answer = client.read(std::chrono::milliseconds(5000));
        std::vector<int> statuses;
        // Each "HTTP/1." starts a new answer, so an interim 100 and the final 200 are listed in
        // order. This holds because no expected body contains that text.
        for (size_t at = answer.find("HTTP/1."); at != std::string::npos; at = answer.find("HTTP/1.", at + 1)) {
            statuses.push_back(velmoratest::statusOf(answer.substr(at)));
        }
        EXPECT_EQ(statuses, c.statuses) << c.name << ": " << answer;
        // The last blank line ends the head of the last answer, which skips an interim 100 that
        // has a head and no body. It relies on bodies without a blank line of their own.
        const size_t body = answer.rfind("\r\n\r\n");
        EXPECT_EQ(body == std::string::npos ? "" : answer.substr(body + 4), c.body) << c.name << ": " << answer;
    }
}

TEST(LoopbackHost, AHeadThatDripsEndsAtTheRequestsDeadline) {
    TestServer s;
    s.server.Get("/hello", [](const httplib::Request&, httplib::Response& out) { out.set_content("hi", "text/plain"); });
    LoopbackHost::Limits limits;
    // The deadline must be shorter than the read timeout, so that only the deadline can end this
    // request.
    limits.requestDeadline = std::chrono::seconds(1);
    limits.readTimeout = std::chrono::seconds(5);
    ASSERT_TRUE(s.start(limits));
    // A byte every 100 ms never waits as long as a read may, but the whole head takes longer than its deadline.
    RawClient client(s.host.port());
    // The head is 102 bytes, so at 100 ms a byte it would take over 10 s, while the deadline of 1
    // s falls after about ten.
    const std::string head = "GET /hello HTTP/1.1\r\nHost: x\r\nX-Drip: " + std::string(60, 'a') + "\r\n\r\n";
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    // Ends early once a send fails, which happens after the host has closed its side. A few bytes
    // may still go out before the client notices.
    while (sent < head.size() && client.send(head.substr(sent, 1), std::chrono::milliseconds(1000))) {
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string answer = client.read();
    EXPECT_EQ(velmoratest::statusOf(answer), 408) << "after " << sent << " bytes: " << answer;
    // Shows that the host answered before the head was complete.
    EXPECT_LT(sent, head.size());
    // Four seconds is below the read timeout of 5 s, so that timeout cannot have ended the
    // request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}
