#include "studio/document/detail/ProjectTextSplit.h"

#include "studio/document/detail/BlockText.h"
#include "studio/document/detail/ProjectStructure.h"

#include "Tulm/Core/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Tulm::Studio::IntegrationUI::ProjectTextSplit {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes numbers and literals are made of: anything else ends one, and the parse of its piece judges it.
bool isScalarByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+' ||
           c == '.';
}

// What a JSON value can begin with. Checked at each record, so that a record never begins with a byte order mark,
// which the parse of the record alone would pass over.
bool startsValue(char c) {
    return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n';
}

// The bytes a record's scan stops at: outside its strings the brackets and the quote, inside them the quote and
// the backslash. Everything else (most of a file: indentation, digits, letters) is passed over sixteen bytes at a
// time.
enum class Stops : uint8_t { Outside, InString };

template <Stops stops> bool isStop(unsigned char c) {
    if constexpr (stops == Stops::InString) {
        return c == '"' || c == '\\';
    } else {
        // "[" and "{", "]" and "}" differ in the 0x20 bit only.
        return c == '"' || (c | 0x20) == '{' || (c | 0x20) == '}';
    }
}

template <Stops stops> const char* nextStop(const char* p, const char* end) {
    if constexpr (std::endian::native == std::endian::little) {
        using Bytes = unsigned char __attribute__((vector_size(16)));
        for (; end - p >= 16; p += 16) {
            Bytes v;
            std::memcpy(&v, p, sizeof v);
            Bytes hits;
            if constexpr (stops == Stops::InString) {
                hits = (Bytes)((v == '"') | (v == '\\'));
            } else {
                const Bytes folded = v | 0x20;
                hits = (Bytes)((v == '"') | (folded == '{') | (folded == '}'));
            }
            uint64_t halves[2];
            std::memcpy(halves, &hits, sizeof halves);
            if (halves[0]) {
                return p + (std::countr_zero(halves[0]) >> 3);
            }
            if (halves[1]) {
                return p + 8 + (std::countr_zero(halves[1]) >> 3);
            }
        }
    }
    while (p < end && !isStop<stops>(static_cast<unsigned char>(*p))) {
        ++p;
    }
    return p;
}

class Cutter {
public:
    Cutter(BlockText& text, Cut& out, TakeText take, void* target) : text(text), out(out), take(take), target(target) {}

    bool run() {
        if (!available()) {
            return false;
        }
        if (static_cast<unsigned char>(text.data()[0]) == 0xEF) {
            while (text.size() < 3 && text.more(0)) {
            }
            if (text.size() < 3 || std::memcmp(text.data(), "\xEF\xBB\xBF", 3) != 0) {
                return false;
            }
            pos = 3;
        }
        bool whole = false; // the document's value is complete
        while (skipSpace()) {
            if (whole) {
                return false; // text after the document
            }
            const char c = text.data()[pos];
            Frame* top = frames.empty() ? nullptr : &frames.back();
            const bool keyHere = top && top->object && top->expectKey;
            if (keyHere && c != '"' && c != '}') {
                return false;
            }
            switch (c) {
            case '{':
            case '[': {
                if (frames.size() >= Tulm::MaxJsonNesting) {
                    out.tooDeep = true;
                    return false;
                }
                const bool object = c == '{';
                const Role role = childRole(object);
                ++pos;
                if (role == Role::Items) {
                    if (!items()) {
                        return false;
                    }
                } else {
                    frames.push_back({role, object, false, object});
                }
                break;
            }
            case '}':
            case ']':
                if (!top || top->object != (c == '}')) {
                    return false;
                }
                ++pos;
                frames.pop_back();
                whole = frames.empty();
                break;
            case ',':
                if (!top) {
                    return false;
                }
                top->expectKey = top->object;
                ++pos;
                break;
            case ':':
                if (!top || !top->object) {
                    return false;
                }
                ++pos;
                break;
            case '"':
                anchor = pos;
                if (!string()) {
                    return false;
                }
                if (keyHere) {
                    top->keyMatches = keyMatches(top->role);
                    top->expectKey = false;
                } else {
                    whole = frames.empty();
                }
                anchor = pos;
                break;
            default:
                if (!startsValue(c)) {
                    return false;
                }
                anchor = pos;
                scalar();
                anchor = pos;
                whole = frames.empty();
                break;
            }
        }
        if (out.rest && copying) {
            out.rest->append(text.data() + copyFrom, pos - copyFrom);
        }
        return whole && !text.failed();
    }

private:
    using Role = ProjectStructure::Role;
    struct Frame {
        Role role;
        bool object;
        bool keyMatches; // the object's last key leads to the next role
        bool expectKey;  // a key comes next (after "{" or ",")
    };

    Role childRole(bool object) const { return ProjectStructure::childRole(frames, object); }

    // The key just cut (from `anchor` to `pos`, quotes included) against the one the role leads on with.
    bool keyMatches(Role role) const {
        const char* expected = ProjectStructure::leadingKey(role);
        if (!expected) {
            return false;
        }
        const char* begin = text.data() + anchor;
        const std::string_view raw(begin + 1, pos - anchor - 2);
        if (raw.find('\\') == std::string_view::npos) {
            return raw == expected;
        }
        // An escaped key is what its parse makes of it.
        const nlohmann::json key = nlohmann::json::parse(begin, text.data() + pos, nullptr, false);
        return key.is_string() && key.get_ref<const std::string&>() == expected;
    }

    // True while a byte is at `pos`, reading more when needed; what lies before `anchor` may go. The rest's text is
    // taken up to `pos` first, as the bytes before it move.
    bool available() {
        if (pos < text.size()) {
            return true;
        }
        if (out.rest && copying) {
            out.rest->append(text.data() + copyFrom, pos - copyFrom);
            copyFrom = pos;
        }
        const size_t keep = anchor;
        if (!text.more(keep)) {
            return false;
        }
        pos -= keep;
        anchor -= keep;
        copyFrom = pos;
        return true;
    }

    // True at the next byte that is not whitespace.
    bool skipSpace() {
        for (;;) {
            if (!available()) {
                return false;
            }
            const char* p = text.data() + pos;
            const char* end = text.data() + text.size();
            while (p < end && isSpace(*p)) {
                ++p;
            }
            pos = size_t(p - text.data());
            anchor = pos;
            if (p < end) {
                return true;
            }
        }
    }

    // At a quote: past the closing one.
    bool string() {
        ++pos;
        bool escaped = false;
        for (;;) {
            if (!available()) {
                return false;
            }
            const char* begin = text.data();
            const char* p = begin + pos;
            const char* end = begin + text.size();
            while (p < end) {
                if (escaped) {
                    escaped = false;
                    ++p;
                    continue;
                }
                p = nextStop<Stops::InString>(p, end);
                if (p == end) {
                    break;
                }
                if (*p++ == '"') {
                    pos = size_t(p - begin);
                    return true;
                }
                escaped = true;
            }
            pos = size_t(p - begin);
        }
    }

    // At a number or a literal: past its last byte.
    void scalar() {
        while (available()) {
            const char* p = text.data() + pos;
            const char* end = text.data() + text.size();
            while (p < end && isScalarByte(*p)) {
                ++p;
            }
            pos = size_t(p - text.data());
            if (p < end) {
                return;
            }
        }
    }

    // At an array or an object `base` levels deep: past its closing bracket.
    bool container(size_t base) {
        size_t depth = 0;
        bool inString = false;
        bool escaped = false;
        for (;;) {
            if (!available()) {
                return false;
            }
            const char* begin = text.data();
            const char* p = begin + pos;
            const char* end = begin + text.size();
            while (p < end) {
                if (escaped) {
                    escaped = false;
                    ++p;
                    continue;
                }
                p = inString ? nextStop<Stops::InString>(p, end) : nextStop<Stops::Outside>(p, end);
                if (p == end) {
                    break;
                }
                const char c = *p++;
                if (inString) {
                    escaped = c == '\\';
                    inString = escaped;
                    continue;
                }
                switch (c) {
                case '"':
                    inString = true;
                    break;
                case '{':
                case '[':
                    if (base + depth >= Tulm::MaxJsonNesting) {
                        out.tooDeep = true;
                        return false;
                    }
                    ++depth;
                    break;
                default: // "}" or "]"
                    if (--depth == 0) {
                        pos = size_t(p - begin);
                        return true;
                    }
                    break;
                }
            }
            pos = size_t(p - begin);
        }
    }

    bool record(uint64_t list) {
        anchor = pos;
        const char c = text.data()[pos];
        bool whole = false;
        if (c == '{' || c == '[') {
            whole = container(frames.size() + 1);
        } else if (c == '"') {
            whole = string();
        } else if (startsValue(c)) {
            scalar();
            whole = true;
        }
        if (!whole) {
            return false;
        }
        ++out.counts[list];
        const bool taken = take(target, list, text.data() + anchor, pos - anchor);
        anchor = pos;
        return taken;
    }

    // Just after an "items" list's "[": its records, each handed over, then past its "]". The rest keeps the
    // brackets only.
    bool items() {
        if (out.rest) {
            out.rest->append(text.data() + copyFrom, pos - copyFrom);
        }
        copying = false;
        const uint64_t list = out.counts.size();
        out.counts.push_back(0);
        if (!skipSpace()) {
            return false;
        }
        if (text.data()[pos] != ']') {
            for (;;) {
                if (!record(list) || !skipSpace()) {
                    return false;
                }
                const char c = text.data()[pos];
                if (c == ']') {
                    break;
                }
                if (c != ',') {
                    return false;
                }
                ++pos;
                if (!skipSpace()) {
                    return false;
                }
            }
        }
        copying = true;
        copyFrom = pos;
        ++pos;
        return true;
    }

    BlockText& text;
    Cut& out;
    TakeText take;
    void* target;
    std::vector<Frame> frames;
    size_t pos = 0;
    size_t anchor = 0;   // the first byte still needed: the token or record under way
    size_t copyFrom = 0; // the first byte of the rest not yet taken
    bool copying = true; // outside the "items" lists
};

} // namespace

bool cut(BlockText& text, Cut& out, TakeText take, void* target) {
    out.counts.clear();
    out.tooDeep = false;
    return Cutter(text, out, take, target).run();
}

} // namespace Tulm::Studio::IntegrationUI::ProjectTextSplit
