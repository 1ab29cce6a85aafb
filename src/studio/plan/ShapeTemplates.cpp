/*
 * Keeps a list of line shapes read from GeoJSON text, plus the index of the one in use. Whatever
 * the source (embedded bytes, a file, a stream or a string), the text ends up in `loadText`, which
 * parses it, appends one template per feature and moves each geometry to a common origin. Loads
 * add to the list, except that `loadDefault` empties it first. `select` wraps an index into the
 * list, and `current` turns the stored index into a pointer that is good until the list next
 * changes.
 */
#include "studio/plan/ShapeTemplates.h"

#include "studio/document/FeatureDeserializer.h"
#include "studio/document/Uuid.h"

#include "Tulm/Core/Base64.h"
#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"
#include "EmbeddedResources.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;
using nlohmann::json;

namespace {

constexpr const char* kDefaultCollection = "templates/shape-templates.geojson";

// The text of a "properties" member, else `fallback`.
std::string textOf(const json& props, const char* key, const std::string& fallback) {
    const auto it = props.is_object() ? props.find(key) : props.end();
    // A member of another type, such as a number, also gives the fallback: reading it as a string
    // would throw.
    return props.is_object() && it != props.end() && it->is_string() ? it->get<std::string>() : fallback;
}

} // namespace

ShapeTemplate::Box ShapeTemplate::computeBounds(const Tulm::Impl::Feature& feature) {
    Box box{double3(DBL_MAX), double3(-DBL_MAX)};
    for (const double3& v : feature.vertices) {
        box.min = min(box.min, v);
        box.max = max(box.max, v);
    }
    return box;
}

ShapeTemplates& ShapeTemplates::instance() {
    // The load runs once, on the first call. If it fails, the list stays empty until another load
    // fills it.
    static ShapeTemplates templates = [] {
        ShapeTemplates t;
        t.loadDefault();
        return t;
    }();
    return templates;
}

bool ShapeTemplates::loadDefault() {
    // Cleared before the lookup, so a missing collection leaves an empty list and no current
    // template.
    templates.clear();
    currentTemplate = -1;
    const std::span<const uint8_t> bytes = Tulm::EmbeddedResources::find(kDefaultCollection);
    if (bytes.empty()) {
        Logger::warn("ShapeTemplates::loadDefault() -> no embedded collection : {}", kDefaultCollection);
        return false;
    }
    return loadMemory(bytes.data(), bytes.size());
}

bool ShapeTemplates::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Logger::warn("ShapeTemplates::loadFile() -> cannot open : {}", path);
        return false;
    }
    return load(in);
}

bool ShapeTemplates::loadString(const std::string& text) {
    return loadText(text);
}

bool ShapeTemplates::loadMemory(const void* data, size_t length) {
    // Null data counts as empty text whatever the length, and empty text does not parse.
    return loadText(std::string_view(static_cast<const char*>(data), data ? length : 0));
}

bool ShapeTemplates::load(std::istream& in) {
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return loadText(text);
}

bool ShapeTemplates::loadText(std::string_view text) {
    // Text from outside: refused rather than thrown out of the loader, and never nested deep enough to exhaust
    // the stack.
    json document = jsonNestingWithin(text) ? json::parse(text, nullptr, false) : json(json::value_t::discarded);
    if (document.is_discarded()) {
        Logger::warn("ShapeTemplates::load() -> malformed template collection : {} bytes", text.size());
        return false;
    }
    // A document that parses but has no "features" adds nothing and still returns true.
    const auto features = document.is_object() ? document.find("features") : document.end();
    if (document.is_object() && features != document.end()) {
        std::vector<const json*> elements;
        // An object's values are taken like an array's items, a lone value becomes one element,
        // and null gives none.
        if (features->is_array() || features->is_object()) {
            for (const json& element : *features) {
                elements.push_back(&element);
            }
        } else if (!features->is_null()) {
            elements.push_back(&*features);
        }
        templates.reserve(templates.size() + elements.size());
        Tulm::Impl::FeatureDeserializer reader;
        for (const json* element : elements) {
            templates.emplace_back();
            ShapeTemplate& t = templates.back();
            if (!reader.acceptFeature(*element) || !reader.deserialize(t.feature)) {
                // Kept, empty, so that the others keep their places in the list.
                t.feature = Tulm::Impl::Feature{};
                continue;
            }
            const ShapeTemplate::Box box = ShapeTemplate::computeBounds(t.feature);
            // A box from (10, 5, -3) to (14, 5, 2) gives the shift (-10, -5, -2): x then runs from
            // 0 to 4, y is 0 and z runs from -5 to 0.
            const double3 shift(-box.min.x, -box.min.y, -box.max.z);
            for (double3& v : t.feature.vertices) {
                v += shift;
            }
            const auto props = element->is_object() ? element->find("properties") : element->end();
            // Without properties the shape is kept, with an empty name and uuid.
            if (!element->is_object() || props == element->end()) {
                continue;
            }
            // The new template is already counted, so the number starts at 1 and runs over the
            // whole list, not just this load.
            t.name = textOf(*props, "name", "Template #" + std::to_string(templates.size()));
            std::string fallback;
            if (t.feature.vertices.empty()) {
                // No vertex to name it by: a random identity.
                const Uuid uuid = generateUuid();
                fallback = Base64::encode(uuid.bytes.data(), uuid.bytes.size());
            } else {
                // The 16 bytes of the first vertex's x and y, taken after the shift, so reloading
                // the same text gives the same fallback.
                fallback = Base64::encode(&t.feature.vertices[0].x, 2 * sizeof(double));
            }
            t.uuid = textOf(*props, "uuid", fallback);
            const auto conjunction = props->is_object() ? props->find("conjunction") : props->end();
            t.conjunction = props->is_object() && conjunction != props->end() && conjunction->is_boolean() &&
                            conjunction->get<bool>();
        }
    }
    const int32_t n = int32_t(templates.size());
    // An earlier choice survives an append: index 2 stays 2 when 3 templates grow to 5. With none
    // chosen, -1 becomes 0.
    currentTemplate = n == 0 ? -1 : (n == 1 ? 0 : std::max(currentTemplate, 0) % n);
    return true;
}

const ShapeTemplate* ShapeTemplates::current() const {
    // Checked on each call, since `templates` is public and can shrink without the index changing.
    return currentTemplate >= 0 && currentTemplate < int32_t(templates.size()) ? &templates[size_t(currentTemplate)]
                                                                               : nullptr;
}

const Tulm::Impl::Feature* ShapeTemplates::currentFeature() const {
    const ShapeTemplate* t = current();
    return t ? &t->feature : nullptr;
}

int32_t ShapeTemplates::select(int64_t index) {
    const auto n = int64_t(templates.size());
    // C++ remainders keep the sign of the dividend, hence the second step: with 3 templates, -1
    // gives -1, then 2, while 3 gives 0.
    currentTemplate = n == 0 ? -1 : int32_t(((index % n) + n) % n);
    return currentTemplate;
}

} // namespace Tulm::Studio::IntegrationUI
