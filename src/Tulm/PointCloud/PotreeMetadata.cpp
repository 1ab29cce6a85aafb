/*
 * Turns the "metadata.json" of a set into a Metadata value, or into nothing with a logged reason.
 * Load reads the text through a FileHandleStream, so a folder and an HDF5 file work alike, and
 * parse checks it in stages: nesting depth, JSON syntax, members, encoding, then finite geometry.
 * Reader fetches the members of one JSON object and keeps the first key that is absent or of the
 * wrong kind, so parse can read a run of members and test once. The size and depth limits have to
 * come before the JSON library sees the text.
 */
#include "Tulm/PointCloud/detail/PotreeMetadata.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/detail/PotreeFileHandle.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace Tulm::Potree {

using nlohmann::json;
using filament::math::double3;

namespace {

// Deeper documents are refused before they are parsed: the JSON library copies and frees by recursion.
constexpr int MAX_DEPTH = 64;
// The biggest "metadata.json" read; real ones are a few kilobytes.
constexpr uint64_t MAX_BYTES = 16 << 20;

// Counts open brackets outside strings in one pass, without recursion: 64 levels pass, the 65th is
// refused. Whether the brackets match is left to the parser.
bool shallow(const std::string& text) {
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\') {
                // Steps over the escaped character, so that an escaped quote does not end the
                // string.
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_DEPTH) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Reads the members the document must have, remembering the first it lacks.
class Reader {
public:
    explicit Reader(const json& object) : object(object) {}

    // Null means the key has been noted as lacking; the typed readers below then leave their
    // output as it was.
    const json* member(const char* key) {
        if (!object.is_object()) {
            return missing(key);
        }
        auto it = object.find(key);
        return it == object.end() ? missing(key) : &*it;
    }
    void text(const char* key, std::string& out) {
        if (const json* v = member(key)) {
            v->is_string() ? void(out = v->get<std::string>()) : void(missing(key));
        }
    }
    void int32(const char* key, int32_t& out) {
        if (const json* v = member(key)) {
            // The library keeps non-negative integers as unsigned and negative ones as signed, so
            // each kind gets its own range test before the cast. 2147483647 and -1 pass;
            // 2147483648 and 5.0 count as lacking.
            const bool fits = v->is_number_unsigned()
                                  ? v->get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                  : v->is_number_integer() && v->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                        v->get<int64_t>() <= std::numeric_limits<int32_t>::max();
            fits ? void(out = int32_t(v->get<int64_t>())) : void(missing(key));
        }
    }
    void uint64(const char* key, uint64_t& out) {
        if (const json* v = member(key)) {
            // A negative or fractional number is refused here rather than converted.
            v->is_number_unsigned() ? void(out = v->get<uint64_t>()) : void(missing(key));
        }
    }
    void number(const char* key, double& out) {
        if (const json* v = member(key)) {
            v->is_number() ? void(out = v->get<double>()) : void(missing(key));
        }
    }
    // Element 0, then 1 and 2 where the list has them (NaN where it has not).
    void vector3(const char* key, double3& out) {
        const json* v = member(key);
        if (!v) {
            return;
        }
        if (!v->is_array() || v->empty()) {
            missing(key);
            return;
        }
        // A one-element list such as [7] gives (7, NaN, NaN), which suits the limits of a scalar
        // attribute; for the box, offset and scale, parse refuses the NaN later. Elements after
        // the third are ignored.
        for (size_t i = 0; i < 3; ++i) {
            if (i >= v->size()) {
                out[i] = std::numeric_limits<double>::quiet_NaN();
            } else if ((*v)[i].is_number()) {
                out[i] = (*v)[i].get<double>();
            } else {
                missing(key);
                return;
            }
        }
    }

    const char* lacking = nullptr;

private:
    const json* missing(const char* key) {
        if (!lacking) {
            lacking = key;
        }
        return nullptr;
    }

    // Held by reference, so the JSON value has to outlive the Reader.
    const json& object;
};

bool finite(const double3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

std::optional<Metadata> Metadata::parse(const std::string& text, const std::string& path) {
    if (!shallow(text)) {
        Logger::fatal("Metadata::Load() -> nested deeper than {} : {}", MAX_DEPTH, path);
        return std::nullopt;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value.
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        Logger::fatal("Metadata::Load() -> not a JSON object : {}", path);
        return std::nullopt;
    }
    // The level is tested first because dump() builds the whole text. Its replace handler keeps
    // invalid UTF-8 from throwing.
    if (Logger::level() <= Logger::DEBUG) {
        Logger::debug("Metadata::Load() -> {}", document.dump(2, ' ', false, json::error_handler_t::replace));
    }

    Metadata m;
    Reader r(document);
    r.text("version", m.version);
    r.text("name", m.name);
    r.text("description", m.description);
    r.uint64("points", m.points);
    r.text("projection", m.projection);
    const json* hierarchy = r.member("hierarchy");
    const json* box = r.member("boundingBox");
    r.vector3("offset", m.offset);
    r.vector3("scale", m.scale);
    r.number("spacing", m.spacing);
    r.text("encoding", m.encoding);
    const char* lacking = r.lacking;
    // The nested objects are read only while nothing is lacking, so the message names the first
    // problem found; for a nested member that is its bare key, such as "depth".
    if (hierarchy && !lacking) {
        Reader h(*hierarchy);
        h.int32("firstChunkSize", m.firstChunkSize);
        h.int32("stepSize", m.stepSize);
        h.int32("depth", m.depth);
        lacking = h.lacking;
    }
    if (box && !lacking) {
        Reader b(*box);
        b.vector3("min", m.boxMin);
        b.vector3("max", m.boxMax);
        lacking = b.lacking;
    }
    const auto attributes = document.find("attributes");
    // This list is optional: without it the attributes stay empty and parsing goes on. If it is
    // present, it has to be an array.
    if (!lacking && attributes != document.end()) {
        const json& list = *attributes;
        if (!list.is_array()) {
            lacking = "attributes";
        }
        // Stops after the first faulty entry, so that its key is the one reported.
        for (size_t i = 0; !lacking && i < list.size(); ++i) {
            Attribute a;
            Reader e(list[i]);
            e.text("name", a.name);
            e.text("description", a.description);
            e.int32("size", a.size);
            e.int32("numElements", a.numElements);
            e.int32("elementSize", a.elementSize);
            e.text("type", a.type);
            e.vector3("min", a.min);
            e.vector3("max", a.max);
            lacking = e.lacking;
            m.attributes.push_back(std::move(a));
        }
    }
    if (lacking) {
        Logger::fatal("Metadata::Load() -> \"{}\" is missing or of another kind : {}", lacking, path);
        return std::nullopt;
    }
    // The other encoding (BROTLI) packs the point bytes, which are read here in the plain layout only.
    if (m.encoding != "DEFAULT") {
        Logger::fatal("Metadata::Load() -> unsupported encoding \"{}\" : {}", m.encoding, path);
        return std::nullopt;
    }
    // Every node's box, position and point size follows from these.
    if (!finite(m.boxMin) || !finite(m.boxMax) || !finite(m.scale) || !finite(m.offset) ||
        !std::isfinite(m.spacing)) {
        Logger::fatal("Metadata::Load() -> the box, scale, offset or spacing is not three finite numbers : {}", path);
        return std::nullopt;
    }
    return m;
}

std::optional<Metadata> Metadata::Load(const std::string& path) {
    FileHandle handle;
    FileHandleStream stream(handle);
    // The order matters: the stream can open only through a handle that has opened, and the short
    // circuit sees to that.
    if (!handle.open(path) || !stream.open("metadata.json")) {
        Logger::fatal("Metadata::Load() -> failed to open file : {}", path);
        return std::nullopt;
    }
    const uint64_t size = stream.size();
    // Tested before the string is allocated; a size that saturated at UINT64_MAX is refused here
    // too.
    if (size > MAX_BYTES) {
        Logger::fatal("Metadata::Load() -> {} bytes, more than a document of {} : {}", size, MAX_BYTES, path);
        return std::nullopt;
    }
    std::string text(size_t(size), '\0');
    // Cut to what was really read, so that a short read reaches the parser as truncated text and
    // not padded with null characters.
    text.resize(size_t(stream.read(text.data(), 0, size)));
    return parse(text, path);
}

} // namespace Tulm::Potree
