#pragma once

// An HTTP answer as it came off the socket (RawClient.h), taken apart without trusting what it declares: the
// status, the fields and every byte that followed the head; and the parts of a multipart/byteranges body.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace velmoratest {

inline std::string lowerAscii(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return text;
}

// "Name: value" lines up to the end of `text`, names lower-cased.
inline std::vector<std::pair<std::string, std::string>> headFields(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> fields;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            fields.emplace_back(lowerAscii(line.substr(0, colon)),
                                value == std::string::npos ? "" : line.substr(value));
        }
        at = end + 2;
    }
    return fields;
}

struct RawAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string body; // all that came after the head

    static RawAnswer parse(const std::string& bytes) {
        RawAnswer answer;
        const size_t end = bytes.find("\r\n\r\n");
        if (bytes.rfind("HTTP/1.", 0) != 0 || bytes.size() < 12 || end == std::string::npos) {
            return answer;
        }
        answer.status = std::atoi(bytes.c_str() + 9);
        const size_t firstLine = bytes.find("\r\n");
        answer.fields = headFields(bytes.substr(firstLine + 2, end - firstLine - 2));
        answer.body = bytes.substr(end + 4);
        return answer;
    }
    size_t count(const std::string& name) const {
        size_t n = 0;
        for (const auto& field : fields) {
            n += field.first == lowerAscii(name);
        }
        return n;
    }
    // The field's value, "" when it is absent.
    std::string field(const std::string& name) const {
        for (const auto& field : fields) {
            if (field.first == lowerAscii(name)) {
                return field.second;
            }
        }
        return {};
    }
    // The Content-Length declared; the largest number without one.
    unsigned long long declaredLength() const {
        return count("Content-Length") == 1 ? std::strtoull(field("Content-Length").c_str(), nullptr, 10) : ~0ull;
    }
};

struct BytePart {
    std::string contentType, contentRange;
    std::string bytes;
};

// The parts of a multipart/byteranges body delimited by `boundary`; false when the body is not framed so, or when
// anything follows the closing delimiter.
inline bool byteRangeParts(const std::string& body, const std::string& boundary, std::vector<BytePart>& parts) {
    parts.clear();
    const std::string first = "--" + boundary + "\r\n", delimiter = "\r\n--" + boundary;
    if (boundary.empty() || body.compare(0, first.size(), first) != 0) {
        return false;
    }
    size_t at = first.size();
    while (true) {
        const size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) {
            return false;
        }
        BytePart part;
        for (const auto& [name, value] : headFields(body.substr(at, headEnd - at))) {
            if (name == "content-type") {
                part.contentType = value;
            } else if (name == "content-range") {
                part.contentRange = value;
            }
        }
        at = headEnd + 4;
        const size_t next = body.find(delimiter, at);
        if (next == std::string::npos) {
            return false;
        }
        part.bytes = body.substr(at, next - at);
        parts.push_back(std::move(part));
        at = next + delimiter.size();
        if (body.compare(at, 4, "--\r\n") == 0) {
            return at + 4 == body.size();
        }
        if (body.compare(at, 2, "\r\n") != 0) {
            return false;
        }
        at += 2;
    }
}

// The boundary a multipart Content-Type names ("" for none).
inline std::string boundaryOf(const std::string& contentType) {
    const size_t at = contentType.find("boundary=");
    return at == std::string::npos ? "" : contentType.substr(at + 9);
}

} // namespace velmoratest
