#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace Tulm::Services {

// The byte ranges a Range field asks of a representation of known size, read as HTTP/1.1 defines them: "a-b",
// "a-" and "-n" in a list, each clipped to the representation, those that start past its end dropped, and those
// that overlap or touch joined into the first of them (the others keep the order they were asked in). A field
// that is not a valid list of byte ranges, or that asks more than `MaxRanges`, is ignored, as the protocol allows:
// the answer is then the whole representation.
class ByteRanges {
public:
    static constexpr size_t MaxRanges = 32;

    enum class Answer {
        Whole,        // no ranges asked (or the field ignored): 200 with everything
        Partial,      // 206 with `spans`
        Unsatisfiable // 416: every range starts past the end
    };
    struct Span {
        uint64_t first = 0;
        uint64_t last = 0; // the last byte, included
        uint64_t length() const { return last - first + 1; }
    };

    // `field`: the request's Range field ("" for none).
    static ByteRanges read(std::string_view field, uint64_t size);

    Answer answer = Answer::Whole;
    std::vector<Span> spans; // one or more for `Partial`
};

// Reads up to `length` bytes at `offset` of the representation into `buffer`: the bytes read, 0 or less when none
// can be (the answer then ends short and its connection closes).
using RangeReader = std::function<ssize_t(char* buffer, size_t length, uint64_t offset)>;

// Answers a GET (or HEAD) of a representation of `size` bytes of `contentType`, read by `read` as the answer is
// written, with what the request's Range field asks: 206 with a Content-Range for one range, multipart/byteranges
// with a Content-Range in each part for several, 416 with "Content-Range: bytes */SIZE" when none is satisfiable,
// 200 with the whole otherwise (no field, an ignored one, If-Range, which no validator of ours can match, or a
// method other than GET). The length declared is the length of what is sent.
void AnswerByteRanges(const httplib::Request& request, httplib::Response& response, uint64_t size,
                      const std::string& contentType, RangeReader read);

// The request's Range field ("" without one, or with more than one). The host hands the field to the handlers
// under a name of its own, so that the library never applies ranges itself: only handlers that answer through
// `AnswerByteRanges` answer ranges, every other answer is whole.
std::string RangeField(const httplib::Request& request);

} // namespace Tulm::Services
