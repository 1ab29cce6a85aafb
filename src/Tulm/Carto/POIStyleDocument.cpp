/*
 * Reads a JSON document of POI styles into records, writes records back in the form it reads, and
 * builds the table of styles by code for the two `loadStylesJson` overloads. Both overloads hand
 * their bytes to `tableOf`, which runs `readStyleDocument`: a nesting check, the parse, then
 * `readElement` for each entry. Reading is all or nothing, so the first bad entry fails the whole
 * document and its reason goes back in a string. Only "code" must be present in an entry.
 */
#include "Tulm/Carto/detail/POIStyleDocument.h"

#include "Tulm/Carto/detail/ReadWholeFile.h"
#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tulm::Carto {

namespace detail {

namespace {

using Json = nlohmann::json;

// A missing key succeeds and leaves `color` as the caller had it, so the style keeps its default.
// A key that is present must hold exactly four numbers; on failure `color` is untouched.
bool readColor(const Json& element, const char* key, uint32_t& color, std::string& error) {
    const auto it = element.find(key);
    if (it == element.end()) {
        return true;
    }
    if (!it->is_array() || it->size() != 4) {
        error = fmt::format("\"{}\" is not an array of 4 numbers", key);
        return false;
    }
    uint8_t channels[4];
    for (size_t i = 0; i < 4; ++i) {
        const Json& v = (*it)[i];
        if (!v.is_number()) {
            error = fmt::format("\"{}\" is not an array of 4 numbers", key);
            return false;
        }
        const double d = v.get<double>();
        // Out-of-range channels are clamped and fractions cut off: 300 gives 255, -4 gives 0 and
        // 127.9 gives 127. NaN is replaced first because `std::clamp` passes it through and
        // converting it to an integer is undefined.
        channels[i] = uint8_t(std::isnan(d) ? 0.0 : std::clamp(d, 0.0, 255.0));
    }
    color = POIAtlas::Style::pack(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// As with colours, a missing key keeps the value already there. A number such as 1e39, finite as a
// double but too large for a float, is refused.
bool readThickness(const Json& element, const char* key, float& value, std::string& error) {
    const auto it = element.find(key);
    if (it == element.end()) {
        return true;
    }
    // A value past float's range would be written back as null, which no reader takes.
    if (!it->is_number() || !std::isfinite(it->get<float>())) {
        error = fmt::format("\"{}\" is not a number", key);
        return false;
    }
    value = it->get<float>();
    return true;
}

bool readElement(const Json& element, bool readNames, StyleRecord& record, std::string& error) {
    if (!element.is_object()) {
        error = "a style is not an object";
        return false;
    }
    const auto code = element.find("code");
    if (code == element.end()) {
        error = "a style has no \"code\"";
        return false;
    }
    bool inRange = false;
    // The unsigned case comes first because `is_number_integer` is true for unsigned values too,
    // and 18446744073709551615 read as `int64_t` would wrap to -1 and pass as a code. A code
    // written as 3.0 is a floating-point number and is refused.
    if (code->is_number_unsigned()) {
        inRange = code->get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max());
    } else if (code->is_number_integer()) {
        const int64_t v = code->get<int64_t>();
        inRange = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    }
    if (!inRange) {
        error = "\"code\" is not a 32-bit integer";
        return false;
    }
    record.code = int32_t(code->get<int64_t>());
    if (readNames) {
        const auto name = element.find("name");
        if (name != element.end()) {
            if (!name->is_string()) {
                error = fmt::format("the \"name\" of code {} is not a string", record.code);
                return false;
            }
            record.name = name->get<std::string>();
        }
    }
    POIAtlas::Style& s = record.style;
    // The chain stops at the first failure, so `error` names that key and the record may be half
    // filled; `readStyleDocument` then discards it.
    return readColor(element, "iconColor", s.iconColor, error) &&
           readColor(element, "panelBackgroundColor", s.panelBackgroundColor, error) &&
           readColor(element, "panelOutlineColor", s.panelOutlineColor, error) &&
           readThickness(element, "panelOutlineThickness", s.panelOutlineThickness, error) &&
           readColor(element, "textColor", s.textColor, error) &&
           readColor(element, "textOutlineColor", s.textOutlineColor, error) &&
           readThickness(element, "textOutlineThickness", s.textOutlineThickness, error);
}

Json colorJson(uint32_t color) {
    Json a = Json::array();
    for (int i = 0; i < 4; ++i) {
        a.push_back(unsigned(POIAtlas::Style::channel(color, i)));
    }
    return a;
}

} // namespace

// With `requireStyles` false, empty text or an object without "styles" is a success with no
// records; a "styles" that is present but not an array fails either way. Records keep document
// order, repeated codes included, and `out` is empty after any failure.
bool readStyleDocument(std::string_view text, bool requireStyles, bool readNames, std::vector<StyleRecord>& out,
                       std::string& error) {
    out.clear();
    if (text.empty() && !requireStyles) {
        return true;
    }
    if (!jsonNestingWithin(text)) {
        error = "the document nests too deeply";
        return false;
    }
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        error = e.what();
        return false;
    }
    if (!document.is_object()) {
        error = "the document is not a JSON object";
        return false;
    }
    const auto styles = document.find("styles");
    if (styles == document.end() && !requireStyles) {
        return true;
    }
    if (styles == document.end() || !styles->is_array()) {
        error = "the document has no \"styles\" array";
        return false;
    }
    out.reserve(styles->size());
    for (const Json& element : *styles) {
        // A fresh record for each entry, so that keys missing here fall back to the defaults and
        // not to the previous entry's values.
        StyleRecord record;
        if (!readElement(element, readNames, record, error)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(record));
    }
    return true;
}

std::string writeStyleDocument(const std::vector<StyleRecord>& records) {
    Json styles = Json::array();
    for (const StyleRecord& r : records) {
        // nlohmann's objects keep their keys sorted: byte order.
        Json e = Json::object();
        e["code"] = r.code;
        e["name"] = r.name;
        e["iconColor"] = colorJson(r.style.iconColor);
        e["panelBackgroundColor"] = colorJson(r.style.panelBackgroundColor);
        e["panelOutlineColor"] = colorJson(r.style.panelOutlineColor);
        // The float is widened to a double, so 0.1f is written as 0.10000000149011612, which reads
        // back as the same float.
        e["panelOutlineThickness"] = r.style.panelOutlineThickness;
        e["textColor"] = colorJson(r.style.textColor);
        e["textOutlineColor"] = colorJson(r.style.textOutlineColor);
        e["textOutlineThickness"] = r.style.textOutlineThickness;
        styles.push_back(std::move(e));
    }
    Json document = Json::object();
    document["styles"] = std::move(styles);
    // A name that is not UTF-8 has its bad bytes replaced rather than failing the whole document.
    return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace detail

namespace {

std::optional<POIAtlas::StyleTable> tableOf(std::string_view text, std::string* error) {
    std::vector<detail::StyleRecord> records;
    std::string reason;
    // Styles are required here, so empty text is an error. Names are not read, as the table has no
    // place for them, and a "name" of the wrong type therefore does not fail the load.
    if (!detail::readStyleDocument(text, true, false, records, reason)) {
        Logger::fatal("POIAtlas::loadStylesJson() -> {}", reason);
        if (error) {
            *error = reason;
        }
        return std::nullopt;
    }
    POIAtlas::StyleTable table(16);
    table.max_load_factor(0.5f);
    for (const detail::StyleRecord& r : records) {
        // The last entry of a repeated code wins: two entries with code 7 leave one style, the
        // later one.
        table.insert_or_assign(r.code, r.style);
    }
    return table;
}

} // namespace

std::optional<POIAtlas::StyleTable> POIAtlas::loadStylesJson(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!detail::readWholeFile(path, bytes)) {
        Logger::fatal("POIAtlas::loadStylesJson() -> cannot read : {}", path);
        if (error) {
            *error = "cannot read " + path;
        }
        return std::nullopt;
    }
    return tableOf({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, error);
}

std::optional<POIAtlas::StyleTable> POIAtlas::loadStylesJson(const void* data, size_t size, std::string* error) {
    // Null data counts as empty text whatever `size` says, and so fails with a logged reason.
    return tableOf({static_cast<const char*>(data), data ? size : 0}, error);
}

} // namespace Tulm::Carto
