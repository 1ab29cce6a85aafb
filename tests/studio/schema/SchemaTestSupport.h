/*
 * Lets schema tests compare results as plain strings. It holds two sample schemas as JSON text,
 * which schemaOf() parses, and describe() walks a value tree depth first, appending each node to
 * one output string with a tag for its kind. LogCapture replaces the process logger for as long as
 * it lives, so it must be created before the code whose messages are wanted.
 */
#pragma once

#include "Tulm/Core/Logger.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentableValue.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace schematest {

// Collects log lines while installed.
class LogCapture {
public:
    class Sink : public Tulm::Logger {
    public:
        void write(const char* line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };
    // The destructor installs a plain Logger and not the one that was active before, so captures
    // do not nest: once an inner one ends, an outer one receives nothing more.
    LogCapture() : sink(new Sink()) { Tulm::Logger::install(sink); }
    ~LogCapture() { Tulm::Logger::install(new Tulm::Logger()); }
    // The text has to lie within a single line; a match is not found across two write() calls.
    bool contains(const std::string& text) const {
        for (const std::string& line : sink->lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    size_t count() const { return sink->lines.size(); }
    Sink* sink;
};

// A schema of the POI configuration's shape.
inline const char* kPoiSchema =
    R"({"actionRange": 3.0, "renderingRange": 7.0, "baseHeight": 1.8, "scale": 0.66, "isSemantic": true})";

// A schema of the indicator configuration's shape: nested sections, a fixed model array with a template element,
// typed members and attributes.
inline const char* kIndicatorSchema = R"({
    "generation": {"interval@Node Interval##double": 2.5, "type$$!r": 0, "name$$!e": "auto"},
    "ground": {
        "models$$!a": [
            {"//template": true, "name": "model", "asset##file%filters:gltf|glb;": "Contents/Indicator/Ground.glb",
             "scale##float3": [1, 1, 1], "backgroundColor": [0, 166, 255, 230]},
            {"name": "near", "asset": "Contents/Indicator/Near.glb"},
            {"name": "far", "scale": [2, 2, 2]}
        ]
    },
    "nextstep": {
        "steps": [
            {"name": "front", "distance": 1.5, "kind##enum%default:1": [["Arrow", 0], ["Dot", 1], ["Line", 2]]},
            {"name": "back", "distance": 3.0, "kind": 2}
        ]
    }
})";

// ordered_json keeps members in the order they are written, where the default json type sorts them
// by name. Malformed text throws.
inline nlohmann::ordered_json schemaOf(const char* text) {
    return nlohmann::ordered_json::parse(text);
}

// "f3:1.000000 2.000000 3.000000 " when `v` holds N of T.
template <typename T, size_t N>
bool numbers(const Tulm::Studio::IntegrationUI::DocumentableValue& v, const char* tag, std::string& out) {
    // A mismatch returns before `out` is touched, so the caller can try one array type after
    // another on the same string.
    if (!v.is<std::array<T, N>>()) {
        return false;
    }
    out += tag;
    for (T c : *v.get<std::array<T, N>>()) {
        // std::to_string prints six decimals, so numbers that differ only beyond that describe
        // alike.
        out += std::to_string(c) + ' ';
    }
    return true;
}

// The value tree as JSON-like text, kinds included, for comparing trees.
inline void describe(const Tulm::Studio::IntegrationUI::DocumentableValue& v, std::string& out) {
    using Tulm::Studio::IntegrationUI::DocumentableValue;
    if (const DocumentableValue::List* list = v.list()) {
        out += '[';
        for (const auto& child : *list) {
            describe(*child, out);
            // The comma follows every child, the last one too: a list of "a" and 1 becomes
            // "[s:a,i:1,]" and an empty list "[]".
            out += ',';
        }
        out += ']';
    } else if (v.is<std::string>()) {
        out += "s:" + *v.get<std::string>();
    } else if (v.is<int>()) {
        out += "i:" + std::to_string(*v.get<int>());
    } else if (v.is<bool>()) {
        out += *v.get<bool>() ? "b:1" : "b:0";
    } else if (v.is<float>()) {
        out += "f:" + std::to_string(*v.get<float>());
    } else if (v.is<double>()) {
        // The calls in this condition do the appending. The first type that matches writes its
        // text and ends the chain, and the branch below runs only when none did.
        out += "d:" + std::to_string(*v.get<double>());
    } else if (!(numbers<float, 4>(v, "f4:", out) || numbers<float, 3>(v, "f3:", out) ||
                 numbers<double, 3>(v, "d3:", out) || numbers<double, 2>(v, "d2:", out))) {
        if (v.empty()) {
            out += "void";
        } else {
            // Kinds not tried above all become the same mark, so two trees that differ only in
            // such a value compare equal.
            out += "?";
        }
    }
}

// A null pointer gives an empty string, which differs from the "void" of an existing but empty
// value.
inline std::string describe(const Tulm::Studio::IntegrationUI::DocumentableValue* v) {
    std::string out;
    if (v) {
        describe(*v, out);
    }
    return out;
}

} // namespace schematest
