/*
 * Fills the conversion settings from one of two sources: the caller's options through Apply, or a
 * JSON file through Load. Both end in a style table indexed by layer, where a record's type
 * decides which of its other fields are filled. Apply works on the process-wide instance, while
 * Load and Dump work on the object they are called on. The small readers ahead of them turn a
 * missing or mistyped key into an exception that names it.
 */
#include "gltf-converter/Config.h"

#include "gltf-converter/ConvertOptions.h"
#include "gltf-converter/Geojson.h"
#include "gltf-converter/JsonRead.h"
#include "gltf-converter/JsonReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>

namespace g2g {

namespace {

using nlohmann::json;
namespace read = JsonRead;

using Colour3 = std::array<float, 3>;
using Colour4 = std::array<float, 4>;

// Alpha is passed through unscaled, and the products are not clamped to 1.
Colour4 scaled(const Colour3& colour, float factor, float alpha) {
    return {colour[0] * factor, colour[1] * factor, colour[2] * factor, alpha};
}

// Each component moves from the brightest one by the saturation: 0 gives grey at the brightest level, 1 keeps it.
Colour3 saturated(const Colour3& colour, float saturation) {
    // For (0.8, 0.4, 0.2) and saturation 0.5, m is 0.8 and the result is (0.8, 0.6, 0.5).
    const float m = std::max({colour[0], colour[1], colour[2]});
    return {std::fma(colour[0] - m, saturation, m), std::fma(colour[1] - m, saturation, m),
            std::fma(colour[2] - m, saturation, m)};
}

// Members of the configuration file. A missing key is a type error like a mistyped one; both name the key.
[[noreturn]] void badKey(const json& object, const std::string& key, const char* expected, const json* value) {
    throw json::type_error::create(
        302, "key \"" + key + "\": type must be " + expected + ", but is " + (value ? value->type_name() : "missing"),
        &object);
}

// The result refers into the object, which must outlive its use. The expected type only words the
// error message; checking the type is left to the caller.
const json& required(const json& object, const std::string& key, const char* expected) {
    const auto found = read::object(object).find(key);
    if (found == read::object(object).end()) {
        badKey(object, key, expected, nullptr);
    }
    return found->second;
}

bool boolean(const json& object, const std::string& key) {
    const json& value = required(object, key, "boolean");
    if (!value.is_boolean()) {
        badKey(object, key, "boolean", &value);
    }
    return value.get<bool>();
}

float number(const json& object, const std::string& key) {
    const json& value = required(object, key, "number");
    if (!value.is_number()) {
        badKey(object, key, "number", &value);
    }
    return read::floatNumber(value);
}

// The first `count` elements of an array of numbers (further ones are not read).
std::vector<double> numbers(const json& object, const std::string& key, std::size_t count) {
    const json& value = required(object, key, "array");
    if (!value.is_array()) {
        badKey(object, key, "array", &value);
    }
    // Tested ahead of the loop, so that value[i] stays inside the array.
    if (value.size() < count) {
        throw json::out_of_range::create(401,
                                         "key \"" + key + "\": needs " + std::to_string(count) + " numbers, has " +
                                             std::to_string(value.size()),
                                         &object);
    }
    std::vector<double> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!value[i].is_number()) {
            // The index joins the key, so a string as the third component of innerColor is
            // reported as innerColor[2].
            badKey(object, key + "[" + std::to_string(i) + "]", "number", &value[i]);
        }
        result[i] = read::number(value[i]);
    }
    return result;
}

Colour4 colour4(const json& object, const std::string& key) {
    const std::vector<double> v = numbers(object, key, 4);
    return {read::toFloat(v[0]), read::toFloat(v[1]), read::toFloat(v[2]), read::toFloat(v[3])};
}

Colour3 vector3(const json& object, const std::string& key) {
    const std::vector<double> v = numbers(object, key, 3);
    return {read::toFloat(v[0]), read::toFloat(v[1]), read::toFloat(v[2])};
}

// Side colours of walls and volumes from one colour: a dim ambient part and a stronger diffuse part.
void sideColours(LayerStyle& style, const json& descriptor) {
    // A colour component of 0.5 gives 0.1 for ambient and 0.3 for diffuse, while alpha goes
    // unscaled to both.
    const std::vector<double> c = numbers(descriptor, "extrusionSideColor", 4);
    const float alpha = read::toFloat(c[3]);
    style.ambientColor = {read::toFloat(0.2 * c[0]), read::toFloat(0.2 * c[1]), read::toFloat(0.2 * c[2]), alpha};
    style.diffuseColor = {read::toFloat(0.6 * c[0]), read::toFloat(0.6 * c[1]), read::toFloat(0.6 * c[2]), alpha};
}

// The match is exact, including case. Other text gives None, for which Load still adds a record,
// so that the descriptors after it keep their layer index.
std::int32_t descriptorKind(const std::string& text) {
    if (text == "Fill") {
        return LayerStyle::Fill;
    }
    if (text == "Stroke") {
        return LayerStyle::Stroke;
    }
    if (text == "Wall") {
        return LayerStyle::Wall;
    }
    if (text == "Volume") {
        return LayerStyle::Volume;
    }
    return LayerStyle::None;
}

// Restores the caller's stream format after Dump sets its own.
class FormatGuard {
public:
    explicit FormatGuard(std::ostream& stream)
        : m_stream(stream), m_flags(stream.flags()), m_precision(stream.precision()), m_fill(stream.fill()) {}
    // Restoring in the destructor brings the format back even when a write throws.
    ~FormatGuard() {
        m_stream.flags(m_flags);
        m_stream.precision(m_precision);
        m_stream.fill(m_fill);
    }

private:
    std::ostream& m_stream;
    std::ios::fmtflags m_flags;
    std::streamsize m_precision;
    char m_fill;
};

} // namespace

Config& Config::Instance() {
    static Config config;
    return config;
}

// Sizes the table from the highest layer index, ranks the enabled layers, then fills their styles.
// Ranking has to come before filling, because baseHeight is computed from the ordinal.
void Config::Apply(ConvertOptions& options) {
    Config& config = Instance();
    config.pbrMetallic = options.pbrMetallic;
    config.pbrRoughness = options.pbrRoughness;
    config.matAlpha = options.matAlpha;
    config.depthDiff = options.depthDiff;
    config.depthDirection = options.depthDirection;
    config.transform = options.transform;
    config.doorWidth = options.doorWidth;

    // Cleared ahead of the early return, so that styles of an earlier export do not survive into
    // one without layers.
    config.layerStyles.clear();
    // Stays -1 when the list is empty or holds only negative indices; disabled layers count
    // towards it as well. The ordinals are then left as they were.
    std::int32_t highest = -1;
    for (const ConvertOptions::Layer& layer : options.layers) {
        highest = std::max(highest, layer.layerIndex);
    }
    if (highest == -1) {
        return;
    }
    // No GeoJSON layer lies above MaxLayerIndex, so a larger table could only cost memory (or overflow).
    const std::int32_t size = std::min(highest, Geojson::MaxLayerIndex) + 1;
    // Entries that the last loop skips keep this default style, as do indices that no layer names.
    config.layerStyles.assign(static_cast<std::size_t>(size), LayerStyle{});

    // The distinct indices of the enabled layers, ascending. Duplicates are removed so that layers
    // with the same index get the same ordinal and leave no gap in the count.
    std::vector<std::int32_t> stack;
    for (const ConvertOptions::Layer& layer : options.layers) {
        if (layer.enabled) {
            stack.push_back(layer.layerIndex);
        }
    }
    std::sort(stack.begin(), stack.end());
    stack.erase(std::unique(stack.begin(), stack.end()), stack.end());
    const auto n = static_cast<std::int32_t>(stack.size());
    for (ConvertOptions::Layer& layer : options.layers) {
        if (layer.enabled) {
            // The index is known to be in the list, so lower_bound yields its rank from 0 to n -
            // 1.
            const auto i = static_cast<std::int32_t>(std::lower_bound(stack.begin(), stack.end(), layer.layerIndex) -
                                                     stack.begin());
            // The topmost enabled layer gets 0 and those below it count down: for indices 2, 5 and
            // 9, n is 3 and the ordinals are -2, -1 and 0.
            layer.ordinal = i + 1 - n;
        }
    }

    for (const ConvertOptions::Layer& layer : options.layers) {
        // The table may have been capped below the highest index, so both ends are tested before
        // indexing.
        if (!layer.enabled || layer.layerIndex < 0 || layer.layerIndex >= size) {
            continue;
        }
        if (layer.styleKind < LayerStyle::Fill || layer.styleKind > LayerStyle::Volume) {
            continue;
        }
        LayerStyle& style = config.layerStyles[static_cast<std::size_t>(layer.layerIndex)];
        // Saturation comes first, so that the stroke, outline and side shades below all derive
        // from the adjusted colour.
        const Colour3 colour = saturated(layer.color, options.saturation);
        const float alpha = options.matAlpha;
        style.type = layer.styleKind;
        style.innerColor = {colour[0], colour[1], colour[2], alpha};
        // Zero for the topmost enabled layer and, with a positive step, negative below it: a
        // depthDiff of 0.001 and ordinal -2 give -0.002.
        style.baseHeight = options.depthDiff * static_cast<float>(layer.ordinal);
        switch (layer.styleKind) {
        case LayerStyle::Stroke:
            style.strokeColor = scaled(colour, options.strokeShade, alpha);
            style.strokeWidth = options.strokeWidth;
            break;
        case LayerStyle::Wall:
            style.strokeColor = scaled(colour, options.wallStrokeShade, alpha);
            style.strokeWidth = options.wallStrokeWidth;
            style.outlineColor = scaled(colour, options.wallOutlineShade, alpha);
            style.outlineWidth = options.wallOutlineWidth;
            style.lightDir = options.lightDir;
            style.ambientColor = scaled(colour, options.wallAmbient, alpha);
            // The ambient and diffuse factors add up to wallShadeMax: an ambient of 0.3 and a
            // maximum of 0.9 leave 0.6 for diffuse. Volumes split their shade in the same way.
            style.diffuseColor = scaled(colour, options.wallShadeMax - options.wallAmbient, alpha);
            style.extrusionTop = options.wallHeight;
            break;
        case LayerStyle::Volume:
            style.lightDir = options.lightDir;
            style.ambientColor = scaled(colour, options.volumeAmbient, alpha);
            style.diffuseColor = scaled(colour, options.volumeShadeMax - options.volumeAmbient, alpha);
            style.extrusionTop = options.volumeHeight;
            break;
        default:
            break;
        }
    }
}

// The order of reading matters: the transform has to be in place before the layer normal is
// computed from it, and depthDiff before the descriptors get their heights.
bool Config::Load(const std::string& path) {
    json document = JsonReader::ReadFile(path);
    read::object(document);

    bool sixTransform = true;
    const auto given = document.find("transform");
    // Only the container and its size are tested here. An object with six members, or an array
    // with an element that is not a number, passes and then throws in numbers() below.
    if (given == document.end() || !(given->is_array() || given->is_object()) || given->size() != 6) {
        std::cerr << "\x1b[1;34m"
                  << "Warning: "
                  << "\x1b[0m"
                  << "Config.json::transform array size != 6. Using default value." << std::endl;
        // Putting the current values into the document lets the common read below find six numbers
        // and assign back what the record already holds.
        document["transform"] = json(std::vector<double>(transform.begin(), transform.end()));
        sixTransform = false;
    }

    outputGeom = boolean(document, "outputGeom ");
    outputPOI = boolean(document, "outputPOI");
    outputGraph = boolean(document, "outputGraph");
    colorize = boolean(document, "colorize");
    unlit = boolean(document, "unlit");
    pbrMetallic = number(document, "pbrMetallic");
    pbrRoughness = number(document, "pbrRoughness");
    matAlpha = number(document, "matAlpha");
    depthDiff = number(document, "depthDiff");
    const std::vector<double> t = numbers(document, "transform", 6);
    for (std::size_t i = 0; i < 6; ++i) {
        transform[i] = read::toFloat(t[i]);
    }

    const auto formats = document.find("format");
    if (formats != document.end()) {
        for (const auto& [name, flag] : read::object(*formats)) {
            if (!flag.is_boolean()) {
                badKey(*formats, name, "boolean", &flag);
            }
            // Names in the file overwrite or extend the list; those it leaves out keep their flag.
            format[name] = flag.get<bool>();
        }
    }

    const json& ext = required(document, "extrusion", "object");
    extrusion.use = boolean(ext, "use");
    extrusion.offsetOut = number(ext, "offsetOut");
    extrusion.offsetIn = number(ext, "offsetIn");
    extrusion.height = number(ext, "height");
    extrusion.doorWidth = number(ext, "doorWidth");
    const auto colour = read::object(ext).find("color");
    // The colour is optional: when it is missing or its size is not four, the current one stays.
    // Four elements that are not all numbers still throw.
    if (colour != read::object(ext).end() && colour->second.size() == 4) {
        const std::vector<double> c = numbers(ext, "color", 4);
        // The member is a vector of no fixed length, and std::transform writes through begin()
        // without growing it.
        extrusion.color.resize(4);
        std::transform(c.begin(), c.end(), extrusion.color.begin(), read::toFloat);
    }
    extrusion.unlit = boolean(ext, "unlit");

    // Layers stack along the normal of the plane that the transform maps GeoJSON into.
    const std::array<float, 3> a{transform[0], transform[2], transform[4]};
    const std::array<float, 3> b{transform[1], transform[3], transform[5]};
    // The cross product of the images of the GeoJSON x and y axes. With the default transform a is
    // (1, 0, 0) and b is (0, 0, -1), which gives (0, 1, 0), glTF up. Swapping a and b would turn
    // the stacking direction round.
    std::array<float, 3> normal{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Axes whose product is zero have no normal; skipping the division avoids NaN and leaves a
    // zero direction.
    if (length > 0) {
        for (float& v : normal) {
            v /= length;
        }
    }
    depthDirection = normal;

    const json& style = required(document, "style", "object");
    doorWidth = number(style, "doorWidth");
    layerStyles.clear();
    const auto descriptors = read::object(style).find("descriptor");
    // Without a descriptor list, or with a null one, the style table stays empty.
    if (descriptors != read::object(style).end() && !descriptors->second.is_null()) {
        const json::array_t& list = read::array(descriptors->second);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json& d = list[i];
            LayerStyle record;
            record.type = descriptorKind(read::string(required(d, "type", "string")));
            // The list position is the layer index, and heights rise from 0: with a depthDiff of
            // 0.001 the third descriptor lies at 0.002. Apply instead counts down from the topmost
            // layer.
            record.baseHeight = depthDiff * static_cast<float>(i);
            switch (record.type) {
            case LayerStyle::Fill:
                record.innerColor = colour4(d, "innerColor");
                break;
            case LayerStyle::Stroke:
                record.innerColor = colour4(d, "innerColor");
                record.strokeColor = colour4(d, "strokeColor");
                record.strokeWidth = number(d, "strokeWidth");
                break;
            case LayerStyle::Wall:
                record.innerColor = colour4(d, "innerColor");
                record.strokeColor = colour4(d, "strokeColor");
                record.strokeWidth = number(d, "strokeWidth");
                record.outlineColor = colour4(d, "outlineColor");
                record.outlineWidth = number(d, "outlineWidth");
                record.lightDir = vector3(d, "lightDir");
                record.extrusionTop = number(d, "extrusionTop");
                sideColours(record, d);
                break;
            case LayerStyle::Volume:
                record.innerColor = colour4(d, "innerColor");
                record.lightDir = vector3(d, "lightDir");
                sideColours(record, d);
                record.extrusionTop = number(d, "extrusionTop");
                break;
            default:
                break;
            }
            layerStyles.push_back(record);
        }
    }
    return sixTransform;
}

std::ostream& Config::Dump(std::ostream& stream) const {
    FormatGuard guard(stream);
    // Set explicitly so that a hex or fixed format left by the caller does not alter the text.
    stream.flags(std::ios::dec | std::ios::boolalpha | std::ios::right);
    stream.precision(6);
    stream.fill(' ');
    stream << "Converter Configurations:" << std::endl;
    stream << " - Output Geometry: " << outputGeom << std::endl;
    stream << " - Output POI     : " << outputPOI << std::endl;
    stream << " - Output Graph   : " << outputGraph << std::endl;
    stream << " - Use Colors: " << colorize << std::endl;
    stream << " - Unlit: " << unlit << std::endl;
    stream << " - PBR metallic  constant: " << pbrMetallic << std::endl;
    stream << " - PBR roughness constant: " << pbrRoughness << std::endl;
    stream << " - layer alpha channel   : " << matAlpha << std::endl;
    stream << " - Depth difference between layers   : " << depthDiff << std::endl;
    stream << " - Depth difference direction        : [" << depthDirection[0] << ", " << depthDirection[1] << ", "
           << depthDirection[2] << "]" << std::endl;
    stream << " - Transform from from geojson to glb:" << std::endl;
    for (std::size_t row = 0; row < 3; ++row) {
        // Each row holds the weights of x and y for one output axis. The width applies to the next
        // item only, so it is set again for each number.
        stream << "    [ " << std::setw(13) << transform[2 * row] << ", " << std::setw(13) << transform[2 * row + 1]
               << " ]" << std::endl;
    }
    stream << "Output formats: ";
    // The map iterates by key, so the enabled formats come out in alphabetical order.
    for (const auto& [name, enabled] : format) {
        if (enabled) {
            stream << name << " ";
        }
    }
    stream << std::endl;
    return stream;
}

} // namespace g2g
