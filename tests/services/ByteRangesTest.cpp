// Byte ranges on the host: the library's own range handling never answers (whatever a handler serves is whole
// unless it answers ranges itself), and the ranged answer's framing at its edges. Answers are read raw off the
// socket; the AR server's file endpoint is tried against the full table of ranges in its own tests.
#include "services/ByteRanges.h"

#include "RawClient.h"
#include "TestServer.h"
#include "services/RawAnswer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using Tulm::Services::AnswerByteRanges;
using velmoratest::RawAnswer;
using velmoratest::RawClient;
using velmoratest::TestServer;

namespace {

// Sends one GET on a connection of its own and returns the parsed answer. `fields` must be empty
// or whole header lines that each end in CRLF, because the text is spliced in as it stands. A
// failed send gives a default RawAnswer with status 0, which no case expects.
RawAnswer ask(uint16_t port, const std::string& path, const std::string& fields) {
    RawClient raw(port);
    if (!raw.send("GET " + path + " HTTP/1.1\r\nHost: x\r\n" + fields + "Connection: close\r\n\r\n")) {
        return {};
    }
    return RawAnswer::parse(raw.read());
}

// Each byte tells its offset, so a slice taken from the wrong place shows: offsets 10 to 12 hold
// "klm". The letters repeat every 26 bytes.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t k = 0; k < size; ++k) {
        bytes[k] = char('a' + k % 26);
    }
    return bytes;
}

} // namespace

TEST(ByteRanges, OnlyHandlersThatAnswerRangesDoSo) {
    TestServer s;
    // The handlers capture this pointer by value, so the text outlives the local variable, which
    // is destroyed before the server `s`.
    const auto text = std::make_shared<std::string>(pattern(10240));
    s.server.Get("/held", [text](const httplib::Request&, httplib::Response& out) { out.set_content(*text, "text/plain"); });
    // As a file is sent from disk: a provider of the whole length.
    s.server.Get("/provided", [text](const httplib::Request&, httplib::Response& out) {
        // A call hands over at most 4096 bytes and the library asks again from the new offset, so
        // the 10240 bytes take at least three calls, such as 4096, 4096 and 2048.
        out.set_content_provider(text->size(), "text/plain", [text](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(text->data() + offset, std::min<size_t>(length, 4096));
        });
    });
    s.server.Get("/ranged", [text](const httplib::Request& request, httplib::Response& out) {
        AnswerByteRanges(request, out, text->size(), "text/plain", [text](char* buffer, size_t length, uint64_t at) {
            std::memcpy(buffer, text->data() + at, length);
            return ssize_t(length);
        });
    });
    s.server.Get("/empty", [](const httplib::Request& request, httplib::Response& out) {
        // The reader fails whenever it is called. Both answers expected for size 0 have no body,
        // so neither needs a byte from it.
        AnswerByteRanges(request, out, 0, "text/plain", [](char*, size_t, uint64_t) { return ssize_t(-1); });
    });
    ASSERT_TRUE(s.start());

    // An empty contentRange means the field is absent, as RawAnswer::field gives "" then. Range
    // ends are inclusive: 10-12 is three bytes, hence substr(10, 3).
    const struct {
        const char* name;
        std::string path;
        std::string fields;
        int status;
        std::string contentRange;
        std::string body;
    } cases[] = {
        {"a held body, a range past the end", "/held", "Range: bytes=99999-\r\n", 200, "", *text},
        {"a held body, two ranges", "/held", "Range: bytes=0-9,20-29\r\n", 200, "", *text},
        {"a provided body, a range past the end", "/provided", "Range: bytes=99999-\r\n", 200, "", *text},
        {"a provided body, a range inside", "/provided", "Range: bytes=0-9\r\n", 200, "", *text},
        {"a provided body, a range list the library cannot read", "/provided", "Range: bytes=-\r\n", 200, "", *text},
        {"the host's own name for the field, sent by the client", "/ranged", "Velmora-Range: bytes=0-9\r\n", 200, "",
         *text},
        {"the field twice", "/ranged", "Range: bytes=0-9\r\nRange: bytes=20-29\r\n", 200, "", *text},
        {"a unit in capitals, blanks and empty elements", "/ranged", "Range: BYTES= 10-12 , ,\r\n", 206,
         "bytes 10-12/10240", text->substr(10, 3)},
        {"an empty representation", "/empty", "", 200, "", ""},
        {"a range of an empty representation", "/empty", "Range: bytes=0-\r\n", 416, "bytes */0", ""},
    };
    for (const auto& c : cases) {
        const RawAnswer answer = ask(s.host.port(), c.path, c.fields);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.field("Content-Range"), c.contentRange) << c.name;
        // declaredLength() gives the largest number when Content-Length is missing or repeated, so
        // this also demands exactly one such field.
        EXPECT_EQ(answer.declaredLength(), answer.body.size()) << c.name << ": declared and sent";
        EXPECT_TRUE(answer.body == c.body) << c.name << ": " << answer.body.size() << " bytes";
    }
}
