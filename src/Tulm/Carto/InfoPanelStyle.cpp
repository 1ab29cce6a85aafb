/*
 * Reads info-panel style sheets from JSON into one process-wide table keyed by an 8-bit type, and
 * looks styles up there. insertSheet parses the text, then runs a Reader over each element; the
 * Reader fills a style that starts from its defaults and remembers the first thing that went
 * wrong, so a bad element is dropped as a whole while its neighbours still go in. The table has no
 * lock of its own, so no thread may look up while another inserts.
 */
#include "Tulm/Carto/InfoPanelStyle.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>
#include <tsl/robin_map.h>

#include <algorithm>
#include <limits>

namespace Tulm::Carto {

namespace {

using Json = nlohmann::json;

// One table for the process, created on first use.
tsl::robin_map<uint8_t, InfoPanelStyle>& table() {
    // The lambda runs once, so the load factor is set before the first insertion and no caller
    // sees a half-prepared table.
    static tsl::robin_map<uint8_t, InfoPanelStyle> styles = [] {
        tsl::robin_map<uint8_t, InfoPanelStyle> map(16);
        map.max_load_factor(0.5f);
        return map;
    }();
    return styles;
}

// Why an element cannot be read; empty when it can.
struct Reader {
    const Json& element;
    std::string error;

    // Gives null for a missing key, but only a required one leaves an error; an absent optional
    // key keeps the default already in the style.
    const Json* field(const char* key, bool required) {
        auto it = element.find(key);
        if (it == element.end()) {
            if (required && error.empty()) {
                error = std::string("missing key : ") + key;
            }
            return nullptr;
        }
        return &*it;
    }
    void fail(const char* key, const char* expected, const Json& value) {
        // Only the first error is kept, so the log names the earliest bad field in reading order.
        if (error.empty()) {
            error = std::string(key) + " must be " + expected + ", but is " + value.type_name();
        }
    }
    void number(const char* key, bool required, float& out) {
        if (const Json* v = field(key, required)) {
            if (v->is_number()) {
                out = v->get<float>();
            } else {
                fail(key, "number", *v);
            }
        }
    }
    void integer(const char* key, int& out) {
        if (const Json* v = field(key, false)) {
            // A boolean counts as 0 or 1 and a fraction is cut toward zero: 2.7 gives 2, and 1e12
            // gives the largest int.
            if (v->is_number() || v->is_boolean()) {
                // Saturated before the cast: a double past the int range has no int value.
                out = v->is_boolean() ? int(v->get<bool>())
                                      : int(std::clamp(v->get<double>(), double(std::numeric_limits<int>::min()),
                                                       double(std::numeric_limits<int>::max())));
            } else {
                fail(key, "number", *v);
            }
        }
    }
    void floats(const char* key, bool required, float* out, size_t n) {
        if (const Json* v = field(key, required)) {
            // A longer array passes and its surplus is ignored. A wrong element after good ones
            // leaves out partly written, which does no harm, since insertSheet drops a style that
            // has an error.
            if (!v->is_array() || v->size() < n) {
                fail(key, "array of numbers", *v);
                return;
            }
            for (size_t i = 0; i < n; ++i) {
                if (!(*v)[i].is_number()) {
                    fail(key, "array of numbers", *v);
                    return;
                }
                out[i] = (*v)[i].get<float>();
            }
        }
    }
    void text(const char* key, bool required, std::string& out) {
        if (const Json* v = field(key, required)) {
            if (v->is_string()) {
                out = v->get<std::string>();
            } else {
                fail(key, "string", *v);
            }
        }
    }
    void flag(const char* key, bool& out) {
        if (const Json* v = field(key, false)) {
            if (v->is_boolean()) {
                out = v->get<bool>();
            } else {
                fail(key, "boolean", *v);
            }
        }
    }
    void type(uint8_t& out) {
        const Json* v = field("type", true);
        if (!v) {
            return;
        }
        // Booleans and integers give their low byte; other numbers are truncated first.
        if (v->is_boolean()) {
            out = uint8_t(v->get<bool>());
        } else if (v->is_number_integer()) {
            // 300 gives 44 and -1 gives 255, the same wrap that find applies to the type it is
            // asked for.
            out = uint8_t(v->get<int64_t>());
        } else if (v->is_number_float()) {
            // Only a number with a 64-bit integer part has a low byte to give.
            const double d = v->get<double>();
            // Casting a double outside the int64_t range is undefined, so both limits, 2 to the
            // power of 63 either way, are shut out; 2.9 gives 2.
            if (d > -9223372036854775808.0 && d < 9223372036854775808.0) {
                out = uint8_t(int64_t(d));
            } else if (error.empty()) {
                error = "type out of range : " + v->dump();
            }
        } else {
            fail("type", "number", *v);
        }
    }
};

} // namespace

uint8_t InfoPanelStyle::horizontalCode(std::string_view value) {
    return value == "left" ? 0 : value == "right" ? 2 : 1;
}

uint8_t InfoPanelStyle::verticalCode(std::string_view value) {
    return value == "middle" ? 1 : value == "bottom" ? 2 : 0;
}

uint8_t InfoPanelStyle::textToImageCode(std::string_view value) {
    return value == "top" ? 1 : value == "right" ? 5 : 4;
}

const InfoPanelStyle* InfoPanelStyle::find(int type) {
    auto& styles = table();
    auto it = styles.find(uint8_t(type & 0xFF));
    // The pointer leads into the table: a later insertSheet may rehash it and move the styles.
    return it == styles.end() ? nullptr : &it->second;
}

size_t InfoPanelStyle::count() {
    return table().size();
}

bool InfoPanelStyle::insertSheet(std::string_view json) {
    // With exceptions off, text that is not JSON comes back as a discarded value, which is tested
    // before anything else.
    const Json sheet = Json::parse(json.begin(), json.end(), nullptr, false);
    if (sheet.is_discarded() || !sheet.is_object() || !sheet.contains("styles") || !sheet["styles"].is_array()) {
        Logger::fatal("InfoPanel::loadStyles() -> invalid style sheet");
        return false;
    }
    bool all = true;
    const Json& styles = sheet["styles"];
    for (size_t i = 0; i < styles.size(); ++i) {
        const Json& element = styles[i];
        if (!element.is_object()) {
            Logger::fatal("InfoPanel::loadStyles() -> style {} is not an object", i);
            all = false;
            continue;
        }
        InfoPanelStyle style;
        Reader r{element, {}};
        r.type(style.type);
        r.floats("size", true, style.size, 2);
        r.floats("sizeMax", false, style.sizeMax, 2);
        r.floats("border", true, style.border, 4);
        r.integer("textCount", style.textCount);
        r.integer("imageCount", style.imageCount);
        r.text("textToImage", false, style.textToImage);
        r.text("autoRotateMode", true, style.autoRotateMode);
        r.number("fontSize", false, style.fontSize);
        r.floats("fontColor", false, style.fontColor, 4);
        r.text("textAlignH", false, style.textAlignH);
        r.text("textAlignV", false, style.textAlignV);
        r.flag("drawBackface", style.drawBackface);
        r.text("anchorH", false, style.anchorH);
        r.text("anchorV", false, style.anchorV);
        // Checked once after all the fields: the reads go on past an error, which is harmless
        // because the style is thrown away here.
        if (!r.error.empty()) {
            Logger::fatal("InfoPanel::loadStyles() -> style {} skipped : {}", i, r.error);
            all = false;
            continue;
        }
        // Counts beyond what a panel can lay out are outside input gone wrong: keep them small and non-negative.
        style.textCount = std::clamp(style.textCount, 0, 64);
        style.imageCount = std::clamp(style.imageCount, 0, 64);
        // The first definition of a type wins.
        table().try_emplace(style.type, std::move(style));
    }
    return all;
}

} // namespace Tulm::Carto
