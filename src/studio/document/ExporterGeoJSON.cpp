/*
 * Turns the chosen targets into one JSON document and saves it as a .geojson file. exportAs()
 * checks the path and the transformer first, then lets write() pass each target to the serializer
 * registered for its type, and saves only once the whole document is built. The writers share the
 * exporter's options, through which serial numbers and the failure count come back. The POI
 * category lookup is separate from this and common to all exporters.
 */
#include "studio/document/ExporterGeoJSON.h"

#include "studio/document/GeoJSONRecords.h"
#include "studio/document/Identifiable.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/SerializerRegistry.h"

#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Returning a reference to the static lets one function serve both reading and setting.
ExporterGeoJSON::POICategoryLookup& categoryLookup() {
    static ExporterGeoJSON::POICategoryLookup lookup = nullptr;
    return lookup;
}

} // namespace

// With 16 buckets at most half full, about 8 objects fit before the table has to grow.
ExporterGeoJSON::Options::Options() : serialNumbers(16) {
    serialNumbers.max_load_factor(0.5f);
}

// try_emplace inserts only when the uuid is new, and the counter advances only then: objects A, B,
// A get 1, 2, 1.
int32_t ExporterGeoJSON::Options::serialNumber(const Identifiable& object) const {
    auto [it, made] = serialNumbers.try_emplace(object.uuid, serialCounter + 1);
    if (made) {
        ++serialCounter;
    }
    return it->second;
}

void ExporterGeoJSON::setPOICategoryLookup(POICategoryLookup lookup) {
    categoryLookup() = lookup;
}

// Without an installed lookup, `codes` is left untouched.
bool ExporterGeoJSON::findPOICategory(int32_t category, POICategoryCodes& codes) {
    POICategoryLookup lookup = categoryLookup();
    return lookup && lookup(category, codes);
}

// Stops at the first target that fails, so after false the document may already hold the output of
// earlier targets.
bool ExporterGeoJSON::write(nlohmann::ordered_json& document) const {
    for (const Identifiable* target : targets) {
        if (!target) {
            return false;
        }
        SerializerBase* writer = findSerializerEntry(GeoJSONSerializer<Identifiable>::key(target->typeInfo()));
        if (!writer || !writer->serialize(mostDerived(target), &document, &options)) {
            return false;
        }
    }
    return true;
}

bool ExporterGeoJSON::exportAs(const std::string& path) {
    namespace fs = std::filesystem;
    // An existing extension is replaced, not extended: "plan.json" and "plan" both become
    // "plan.geojson", and "site.v2" becomes "site.geojson".
    const std::string file = fs::path(path).replace_extension(".geojson").string();
    std::error_code error;
    // The error_code overload does not throw; a file that does not exist yet simply counts as no
    // directory.
    if (fs::is_directory(file, error)) {
        Tulm::Logger::fatal("ExporterGeoJSON<json>::exportAs() -> is_directory() == true, {}", file);
        return false;
    }
    if (options.transformer && !options.transformer->valid()) {
        Tulm::Logger::fatal("ExporterGeoJSON<json>::exportAs() -> no transformation to the output CRS : {}", file);
        return false;
    }
    // Options outlive a call, so the count restarts here to cover this export alone.
    options.failedFeatures = 0;
    nlohmann::ordered_json document;
    if (!write(document)) {
        Tulm::Logger::fatal("ExporterGeoJSON<json>::exportAs() -> a target has no GeoJSON writer : {}", file);
        return false;
    }
    // Invalid UTF-8 in a name must not end the program (dump throws on it by default).
    const std::string text = document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (!ProjectFile::writeFile(text, file)) {
        Tulm::Logger::fatal("ExporterGeoJSON<json>::exportAs() -> os.is_open() == false, {}", file);
        return false;
    }
    // Left-out features do not fail the export: the file is already written, and the result stays
    // true.
    if (options.failedFeatures > 0) {
        Tulm::Logger::warn("ExporterGeoJSON<json>::exportAs() -> features left out, positions did not convert : {}, {}",
                           options.failedFeatures, file);
    }
    Tulm::Logger::info("ExporterGeoJSON<json>::exportAs() -> {}", file);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
