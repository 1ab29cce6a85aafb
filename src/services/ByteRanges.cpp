/*
 * Turns a Range field into byte spans and answers a request with them. `ByteRanges::read` parses,
 * clips and joins the spans; `AnswerByteRanges` picks the status and lays the answer out as
 * consecutive pieces, either framing text or a span of the representation. The length is thus
 * known before anything is sent. The content provider later finds the piece at the offset the
 * library asks for and reads it through the caller's reader, so the representation is never held
 * whole in memory here.
 */
#include "services/ByteRanges.h"

#include "services/detail/HttpConnection.h"

#include <httplib.h>

#include <algorithm>
#include <memory>
#include <random>

namespace Tulm::Services {

namespace {

// The most that one call of the provider reads, and so the largest buffer an answer holds.
constexpr size_t kPieceBytes = size_t(256) << 10;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Decimal digits, saturating: a position past any representation serves as well as the largest one.
bool number(std::string_view text, uint64_t& out) {
    if (text.empty()) {
        return false;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        const uint64_t digit = uint64_t(c - '0');
        // The test is value * 10 + digit > UINT64_MAX, rearranged so that it cannot overflow
        // itself. After 1844674407370955161 a 5 still fits exactly, and a 6 saturates. The loop
        // goes on after saturating, so a later character that is no digit is still refused.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    out = value;
    return true;
}

// Compares without regard to ASCII case, and independently of the locale.
bool isBytes(std::string_view unit) {
    static constexpr std::string_view bytes = "bytes";
    if (unit.size() != bytes.size()) {
        return false;
    }
    for (size_t k = 0; k < unit.size(); ++k) {
        const char c = unit[k] >= 'A' && unit[k] <= 'Z' ? char(unit[k] - 'A' + 'a') : unit[k];
        if (c != bytes[k]) {
            return false;
        }
    }
    return true;
}

bool touch(const ByteRanges::Span& a, const ByteRanges::Span& b) {
    // Ends are inclusive, so 0-4 and 5-9 touch. The + 1 cannot overflow: spans are clipped to size
    // - 1 before they come here.
    return a.first <= b.last + 1 && b.first <= a.last + 1;
}

// Joins the spans that overlap or touch into the first of them, until none do.
void coalesce(std::vector<ByteRanges::Span>& spans) {
    // Each join starts the scan again, because a grown span may now touch one already passed. In
    // 0-1, 10-11, 2-9 the first joins the third into 0-9, and only then reaches 10-11, giving
    // 0-11. The spans number at most `MaxRanges`, so the repeated scans stay short.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < spans.size() && !joined; ++i) {
            for (size_t j = i + 1; j < spans.size(); ++j) {
                if (touch(spans[i], spans[j])) {
                    spans[i] = {std::min(spans[i].first, spans[j].first), std::max(spans[i].last, spans[j].last)};
                    spans.erase(spans.begin() + long(j));
                    joined = true;
                    break;
                }
            }
        }
    }
}

// The 24 random hex digits make it very unlikely that the separator occurs in the content, which
// is not searched for it.
std::string boundary() {
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string text = "velmora-";
    for (int k = 0; k < 24; ++k) {
        text += digits[random() & 15];
    }
    return text;
}

// The answer's bytes in order: framing text, or a span of the representation.
struct Piece {
    uint64_t at = 0; // where it begins in the answer
    std::string text;
    // Used only when `text` is empty; that is how the provider tells the two kinds apart.
    uint64_t offset = 0, length = 0;
};

struct Layout {
    // In ascending order of `at` and without gaps, as the provider's binary search needs.
    std::vector<Piece> pieces;
    RangeReader read;
    std::vector<char> buffer;
};

} // namespace

// Every early return gives a default object, whose answer is `Whole`: one bad element discards the
// entire field. For 1000 bytes, "bytes=0-99,-100" gives the spans 0-99 and 900-999.
ByteRanges ByteRanges::read(std::string_view field, uint64_t size) {
    field = trim(field);
    const size_t equals = field.find('=');
    if (equals == std::string_view::npos || !isBytes(field.substr(0, equals))) {
        return {};
    }
    ByteRanges out;
    size_t asked = 0;
    std::string_view rest = field.substr(equals + 1);
    while (true) {
        const size_t comma = rest.find(',');
        // A list may hold empty elements; they ask nothing.
        const std::string_view spec = trim(rest.substr(0, comma));
        if (!spec.empty()) {
            // Counts what was asked, before clipping and joining, so ranges that would be dropped
            // or merged count too.
            if (++asked > MaxRanges) {
                return {};
            }
            const size_t dash = spec.find('-');
            if (dash == std::string_view::npos) {
                return {};
            }
            const std::string_view from = spec.substr(0, dash), to = spec.substr(dash + 1);
            uint64_t first = 0, last = UINT64_MAX;
            if (from.empty()) {
                uint64_t suffix = 0;
                if (!number(to, suffix)) {
                    return {};
                }
                // "-n" asks for the last n bytes: "-500" of 200 bytes gives 0-199. "-0" is valid
                // but selects nothing, so it adds no span and can lead to 416.
                if (suffix > 0 && size > 0) {
                    out.spans.push_back({size - std::min(suffix, size), size - 1});
                }
            } else {
                // With nothing after the dash `last` keeps UINT64_MAX and is clipped below. A
                // reversed range such as "9-5" is invalid, not empty.
                if (!number(from, first) || (!to.empty() && !number(to, last)) || last < first) {
                    return {};
                }
                // Also false for every `first` when the size is 0, so size - 1 cannot wrap.
                if (first < size) {
                    out.spans.push_back({first, std::min(last, size - 1)});
                }
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    // A list of nothing but empty elements is no valid list, unlike one whose ranges all miss the
    // representation.
    if (asked == 0) {
        return {};
    }
    coalesce(out.spans);
    out.answer = out.spans.empty() ? Answer::Unsatisfiable : Answer::Partial;
    return out;
}

std::string RangeField(const httplib::Request& request) {
    return request.get_header_value_count(kRangeFieldAlias) == 1 ? request.get_header_value(kRangeFieldAlias) : "";
}

void AnswerByteRanges(const httplib::Request& request, httplib::Response& response, uint64_t size,
                      const std::string& contentType, RangeReader read) {
    ByteRanges ranges;
    if (request.method == "GET" && !request.has_header("If-Range")) {
        ranges = ByteRanges::read(RangeField(request), size);
    }
    const std::string total = std::to_string(size);
    response.set_header("Accept-Ranges", "bytes");
    if (ranges.answer == ByteRanges::Answer::Unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + total);
        response.set_content("", "text/plain");
        return;
    }
    auto layout = std::make_shared<Layout>();
    uint64_t length = 0;
    // Appends a piece at the running length. Empty ones are left out, so that no two pieces begin
    // at the same place and the provider always finds one with bytes to give.
    const auto add = [&](std::string text, uint64_t offset, uint64_t bytes) {
        const uint64_t count = text.empty() ? bytes : text.size();
        if (count > 0) {
            layout->pieces.push_back({length, std::move(text), offset, bytes});
            length += count;
        }
    };
    std::string type = contentType;
    if (ranges.answer == ByteRanges::Answer::Whole) {
        response.status = 200;
        add({}, 0, size);
    } else if (ranges.spans.size() == 1) {
        const ByteRanges::Span span = ranges.spans.front();
        response.status = 206;
        response.set_header("Content-Range",
                            "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" + total);
        add({}, span.first, span.length());
    } else {
        const std::string separator = boundary();
        response.status = 206;
        type = "multipart/byteranges; boundary=" + separator;
        for (size_t k = 0; k < ranges.spans.size(); ++k) {
            const ByteRanges::Span span = ranges.spans[k];
            // The line break before a separator belongs to the framing and not to the part before
            // it; the first part has none before it.
            add((k > 0 ? "\r\n--" : "--") + separator + "\r\nContent-Type: " + contentType +
                    "\r\nContent-Range: bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" +
                    total + "\r\n\r\n",
                0, 0);
            add({}, span.first, span.length());
        }
        add("\r\n--" + separator + "--\r\n", 0, 0);
    }
    if (length == 0) {
        // An empty file: the library frames an empty body by itself, where a provider of nothing would be read
        // to the connection's end.
        response.set_content("", type);
        return;
    }
    layout->read = std::move(read);
    // A short answer gets a buffer of just its own length.
    layout->buffer.resize(size_t(std::min<uint64_t>(kPieceBytes, length)));
    response.set_content_provider(
        size_t(length), type,
        [layout](size_t offset, size_t wanted, httplib::DataSink& sink) {
            const auto& pieces = layout->pieces;
            // Finds the first piece beginning after the offset; the one before it holds the
            // offset. With pieces at 0, 80 and 180, offset 100 stops at 180, so the piece is the
            // one at 80 and `into` is 20.
            const auto after = std::upper_bound(pieces.begin(), pieces.end(), uint64_t(offset),
                                                [](uint64_t at, const Piece& piece) { return at < piece.at; });
            if (after == pieces.begin()) {
                return false;
            }
            const Piece& piece = *(after - 1);
            const uint64_t into = uint64_t(offset) - piece.at;
            if (!piece.text.empty()) {
                return sink.write(piece.text.data() + into, std::min<uint64_t>(wanted, piece.text.size() - into));
            }
            // Stays within one piece and the buffer. Giving less than wanted is allowed: the
            // library calls again with the offset moved on by what was written.
            const size_t count = size_t(std::min<uint64_t>({wanted, piece.length - into, layout->buffer.size()}));
            const ssize_t got = layout->read(layout->buffer.data(), count, piece.offset + into);
            if (got <= 0) {
                return false; // the representation shrank under the answer: the client sees a short body
            }
            // Writes the count really read, which may be under `count`; the next call goes on from
            // there.
            return sink.write(layout->buffer.data(), size_t(got));
        });
}

} // namespace Tulm::Services
