/*
 * Drives an HTTP server through real loopback sockets: raw request text goes to the port the
 * server reports, and the raw answer is compared. The client helper reads until the peer closes,
 * so an empty string means a connection that carried no answer, while a refused one gives a text
 * of its own. The first test sends a table of good and malformed requests to one server with small
 * limits, then stalls, closes early and stops it. The second uses a handler that throws or asks
 * for silence. Requests within a test share their server, so each also shows that the one before
 * left it serving.
 */
#include "Tulm/Net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using Tulm::Net::LoopbackServer;

namespace {

// Sends `data` to the port, then reads until the server closes (or `wait` passes) and answers what came.
std::string exchange(uint16_t port, const std::string& data, bool closeWriting = false,
                     std::chrono::milliseconds wait = std::chrono::seconds(2)) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // Kept apart from the empty string, which means that the server accepted the connection
        // and closed or stayed silent without answering.
        return "(no connection)";
    }
    ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    // Ends only this side's sending: the server reads an end of stream, while an answer could
    // still be received here.
    if (closeWriting) {
        ::shutdown(fd, SHUT_WR);
    }
    std::string answer;
    // One deadline covers the whole exchange, so an answer that trickles in cannot extend the wait
    // with each read.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The cast drops fractions, so less than a millisecond left counts as none. A poll result
        // of 0 is a timeout and a negative one an error; both end the loop with whatever has
        // arrived.
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            break;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        // 0 is the server's orderly close, the normal way out; a negative value is a failed read,
        // such as a reset.
        if (n <= 0) {
            break;
        }
        // TCP keeps no message boundaries, so one answer may arrive in several chunks.
        answer.append(chunk, size_t(n));
    }
    ::close(fd);
    return answer;
}

// Without a line break `find` gives npos and the whole text comes back, so an empty answer stays
// empty and "(no connection)" shows up in full in a failed check.
std::string statusLine(const std::string& answer) {
    return answer.substr(0, answer.find("\r\n"));
}

} // namespace

TEST(LoopbackServer, BoundsAndParsesRequests) {
    LoopbackServer server;
    LoopbackServer::Limits limits;
    // Small enough for the table to cross: a pad of 600 bytes passes the 512 of the head, and a
    // length of 65 is the first one over the body's 64.
    limits.maxHeadBytes = 512;
    limits.maxBodyBytes = 64;
    // Well under the two seconds `exchange` waits, so a stalled request ends by the server's close
    // and not by the client giving up.
    limits.readTimeout = std::chrono::milliseconds(300);
    std::string lastBody;
    ASSERT_TRUE(server.start(
        0,
        [&](const LoopbackServer::Request& r) {
            lastBody = r.body;
            LoopbackServer::Reply reply;
            // Echoes what was parsed. The lower-case name must find the "X-Name" that was sent,
            // with the blanks round its value gone; without that header its place is empty, hence
            // the two spaces in "POST /r  5".
            reply.body = r.method + " " + r.target + " " + r.header("x-name") + " " + std::to_string(r.body.size());
            return reply;
        },
        limits));
    const struct {
        const char* name;
        std::string request;
        std::string status;
        std::string body; // when not empty, the expected answer body
    } cases[] = {
        {"a plain GET", "GET /a?b HTTP/1.1\r\nHost: x\r\nX-Name:  v  \r\n\r\n", "HTTP/1.1 200 OK", "GET /a?b v 0"},
        {"a POST with its body", "POST /r HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 200 OK", "POST /r  5"},
        {"bytes after the body are ignored", "POST /r HTTP/1.1\r\nContent-Length: 2\r\n\r\nhello", "HTTP/1.1 200 OK",
         "POST /r  2"},
        {"Expect: 100-continue", "POST /r HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
         "HTTP/1.1 100 Continue", ""},
        {"a body over the limit, unread", "POST /r HTTP/1.1\r\nContent-Length: 65\r\n\r\n",
         "HTTP/1.1 413 Content Too Large", ""},
        {"a huge length", "POST /r HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
         "HTTP/1.1 400 Bad Request", ""},
        {"a chunked body", "POST /r HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "HTTP/1.1 411 Length Required", ""},
        {"a head over the limit", "GET / HTTP/1.1\r\nX-Pad: " + std::string(600, 'p') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large", ""},
        {"an endless head", "GET / HTTP/1.1\r\nX-Pad: " + std::string(5000, 'p'),
         "HTTP/1.1 431 Request Header Fields Too Large", ""},
        {"no HTTP version", "GET /\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"a header without a colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
        {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
    };
    for (const auto& c : cases) {
        const std::string answer = exchange(server.port(), c.request);
        // With Expect the interim response comes first, so the table sees 100 as the status line;
        // the final 200 is looked for after the loop.
        EXPECT_EQ(statusLine(answer), c.status) << c.name << ": " << answer;
        if (!c.body.empty()) {
            // Skips the four characters of the blank line that ends the head.
            EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body) << c.name;
        }
    }
    EXPECT_NE(exchange(server.port(), "POST /r HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc")
                  .find("HTTP/1.1 200 OK"),
              std::string::npos);
    EXPECT_EQ(lastBody, "abc");

    // A client that sends half a request and falls silent is dropped after the read limit; the server then
    // serves the next one.
    const auto start = std::chrono::steady_clock::now();
    // Announces ten body bytes and sends two, so the server waits for the rest until its 300 ms
    // run out, then closes without a status.
    EXPECT_EQ(exchange(server.port(), "POST /r HTTP/1.1\r\nContent-Length: 10\r\n\r\nab"), "");
    // The client's own wait is two seconds, so finishing sooner shows that the server closed the
    // connection.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(statusLine(exchange(server.port(), "GET / HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
    // So is one that closes early.
    EXPECT_EQ(exchange(server.port(), "GET / HTT", true), "");

    server.stop();
    // Stopping a stopped server must do no harm.
    server.stop();
    EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.1\r\n\r\n"), "(no connection)");
}

// Uses the default limits and a handler with two outcomes: an exception for "/throw" and a silent
// reply for other targets.
TEST(LoopbackServer, SilentRepliesHoldUntilStopAndHandlerFaultsAnswer500) {
    LoopbackServer server;
    ASSERT_TRUE(server.start(0, [](const LoopbackServer::Request& r) -> LoopbackServer::Reply {
        if (r.target == "/throw") {
            throw std::runtime_error("fault");
        }
        LoopbackServer::Reply reply;
        reply.silent = true;
        return reply;
    }));
    EXPECT_EQ(statusLine(exchange(server.port(), "GET /throw HTTP/1.1\r\n\r\n")), "HTTP/1.1 500 Internal Server Error");
    // A silent answer: nothing comes; the client gives up and closes, and the server goes on.
    EXPECT_EQ(exchange(server.port(), "GET /quiet HTTP/1.1\r\n\r\n", false, std::chrono::milliseconds(300)), "");
    // The same request as before the silent one, to show that neither the exception nor the held
    // connection keeps the server from answering.
    EXPECT_EQ(statusLine(exchange(server.port(), "GET /throw HTTP/1.1\r\n\r\n")), "HTTP/1.1 500 Internal Server Error");
    // Two throws and one silent reply: requests count even when the handler fails or nothing is
    // sent back.
    EXPECT_EQ(server.requestCount(), 3u);

    LoopbackServer second;
    EXPECT_FALSE(second.start(server.port(), nullptr)) << "a port in use";
    EXPECT_FALSE(server.start(0, nullptr)) << "already serving";
}
