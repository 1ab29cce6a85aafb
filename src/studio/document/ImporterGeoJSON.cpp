/*
 * Reads a GeoJSON document and imports its features into a list of targets in a project. prepare()
 * or prepareText() must succeed first, as the other methods work on the parsed document it leaves
 * behind. importAs() then settles the coordinate transformation, finds a reader for each target
 * and checks the feature array, all before anything in the project changes. After that it runs the
 * readers one by one inside an undo group and gathers their counts.
 */
#include "studio/document/ImporterGeoJSON.h"

#include "studio/document/GeoJSONRecords.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/UndoGroup.h"

#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

ImporterGeoJSON::ImporterGeoJSON() = default;
ImporterGeoJSON::~ImporterGeoJSON() = default;

bool ImporterGeoJSON::prepare(const std::string& file) {
    path = file;
    // Dropped at once, so a failed prepare does not leave an earlier file's content to be
    // imported. The path is kept for the log messages.
    document.reset();
    std::error_code error;
    // The overload with an error code does not throw. For a path that does not exist it returns
    // false, and the open below then reports the failure.
    if (std::filesystem::is_directory(file, error)) {
        Tulm::Logger::fatal("ImporterGeoJSON<json>::prepare() -> is_directory() == true, {}", file);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
        Tulm::Logger::fatal("ImporterGeoJSON<json>::prepare() -> file does not exists : {}", file);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Tells a read error from a normal end of file. An empty file passes here and is refused by
    // the parser as not being JSON.
    if (in.bad()) {
        Tulm::Logger::fatal("ImporterGeoJSON<json>::prepare() -> cannot read : {}", file);
        return false;
    }
    return prepareText(text.str());
}

bool ImporterGeoJSON::prepareText(const std::string& text) {
    // Checked on the raw text before parsing. The limit also bounds the recursion in growBounds(),
    // which goes one call deeper for each nested array.
    if (!Tulm::jsonNestingWithin(text)) {
        Tulm::Logger::fatal("ImporterGeoJSON<json>::prepare() -> nested deeper than {} levels : {}",
                            Tulm::MaxJsonNesting, path);
        document.reset();
        return false;
    }
    // With exceptions turned off, a syntax error gives a discarded value, which has to be tested
    // before use.
    auto parsed = std::make_unique<nlohmann::json>(nlohmann::json::parse(text, nullptr, false));
    if (parsed->is_discarded()) {
        Tulm::Logger::fatal("ImporterGeoJSON<json>::prepare() -> not a JSON document : {}", path);
        document.reset();
        return false;
    }
    document = std::move(parsed);
    return true;
}

// Follows crs, properties, name and hands that string to the URN parser. An empty result stands
// for a missing or wrongly typed step on the way, and importAs() then picks a default.
std::string ImporterGeoJSON::fileCRSKey() const {
    if (!document || !document->is_object()) {
        return {};
    }
    auto crs = document->find("crs");
    if (crs == document->end() || !crs->is_object()) {
        return {};
    }
    auto properties = crs->find("properties");
    if (properties == crs->end() || !properties->is_object()) {
        return {};
    }
    auto name = properties->find("name");
    if (name == properties->end() || !name->is_string()) {
        return {};
    }
    return Tulm::Coord::CRSCatalog::parseURN(name->get<std::string>());
}

namespace {

// Positions are arrays that start with two numbers; anything else that is an array holds more of them.
void growBounds(const nlohmann::json& value, double* box, bool& found) {
    // Recursion handles points, lines and polygons alike: [[1, 5], [3, 2]] is not a position, so
    // its elements are visited and the box becomes 1, 2, 3, 5. A third number, the altitude, is
    // ignored.
    if (!value.is_array() || value.empty()) {
        return;
    }
    if (value.size() >= 2 && value[0].is_number() && value[1].is_number()) {
        const double x = value[0].get<double>();
        const double y = value[1].get<double>();
        // A position counts as a whole or not at all, since a NaN would make the comparisons in
        // min and max meaningless. The first one accepted replaces the zeros in the box, which
        // would otherwise pull the bounds towards the origin.
        if (std::isfinite(x) && std::isfinite(y)) {
            box[0] = found ? std::min(box[0], x) : x;
            box[1] = found ? std::min(box[1], y) : y;
            box[2] = found ? std::max(box[2], x) : x;
            box[3] = found ? std::max(box[3], y) : y;
            found = true;
        }
        return;
    }
    for (const nlohmann::json& element : value) {
        growBounds(element, box, found);
    }
}

} // namespace

// The bounds are in the file's own coordinates, with no transformation applied. Features without a
// geometry object are passed over. If no position is found the result is false and the four
// outputs keep their values.
bool ImporterGeoJSON::positionBounds(double& minX, double& minY, double& maxX, double& maxY) const {
    if (!document || !document->is_object()) {
        return false;
    }
    auto features = document->find("features");
    if (features == document->end() || !features->is_array()) {
        return false;
    }
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    bool found = false;
    for (const nlohmann::json& feature : *features) {
        // For a feature that is not an object the end iterator stands in for a failed search, so
        // one test covers both cases.
        auto geometry = feature.is_object() ? feature.find("geometry") : feature.end();
        if (geometry == feature.end() || !geometry->is_object()) {
            continue;
        }
        if (auto coordinates = geometry->find("coordinates"); coordinates != geometry->end()) {
            growBounds(*coordinates, box, found);
        }
    }
    if (found) {
        minX = box[0];
        minY = box[1];
        maxX = box[2];
        maxY = box[3];
    }
    return found;
}

// A false result has two meanings. A refusal by the checks comes before the project is changed,
// while a reader that fails later leaves the other targets imported.
bool ImporterGeoJSON::importAs(Project& project, int32_t mode, UndoGroup* group) {
    readFeatures = 0;
    skippedFeatures = 0;
    if (!document || document->is_null() || (document->is_array() && document->empty()) ||
        (document->is_object() && document->empty())) {
        Tulm::Logger::fatal("ImporterGeoJSON<json>::importAs() -> nothing to import : {}", path);
        return false;
    }
    // Cleared so that an earlier import's transformation is not applied to this document.
    transformer.reset();
    std::string key = fileCRSKey();
    // A default is needed just when the project has a CRS to transform into; without one,
    // positions are taken as they stand.
    if (key.empty() && project.crs) {
        // The studio writes its layer tables and leaves "crs" out when it exports without a CRS; any other file
        // without one is RFC 7946's longitude/latitude.
        if (document->is_object() && document->contains("layerName") && document->contains("layer")) {
            Tulm::Logger::info("ImporterGeoJSON<json>::importAs() -> no \"crs\", written by the studio: positions "
                               "as they are : {}",
                               path);
        } else {
            key = "OGC:CRS84";
            Tulm::Logger::info("ImporterGeoJSON<json>::importAs() -> no \"crs\": positions read as OGC:CRS84 : {}",
                               path);
        }
    }
    const Tulm::Coord::CRS* fileCRS = key.empty() ? nullptr : Tulm::Coord::CRSCatalog::find(key);
    // If either CRS is missing the transformer stays null, and that null is what the readers are
    // given.
    if (project.crs && fileCRS) {
        // The origin is kept in the editor's y-up frame (X, altitude, -Y); the transformer takes east, north, up.
        const double3& o = project.crsOffset;
        // A project offset of (100, 5, -200) is passed as east 100, north 200, up 5.
        transformer =
            Tulm::Coord::CRSTransformer::make3D(project.crs, fileCRS, true, o.x, -o.z, o.y, 0.0, 0.0, 0.0);
        if (!transformer || !transformer->valid()) {
            Tulm::Logger::fatal("ImporterGeoJSON<json>::importAs() -> no transformation from the file's CRS : {}, {}",
                                key, path);
            transformer.reset();
            return false;
        }
    }
    // Every target must have a reader that takes the document before any of them changes the project.
    std::vector<DeserializerBase*> readers;
    // The readers are collected in the order of the targets, so the same index serves both lists
    // in the import loop. A null target is refused here, which is why that loop can use its
    // pointers without a test.
    for (Identifiable* target : targets) {
        DeserializerBase* reader =
            target ? findDeserializerEntry(GeoJSONDeserializer<Identifiable>::key(target->typeInfo())) : nullptr;
        if (!reader) {
            Tulm::Logger::fatal("ImporterGeoJSON<json>::importAs() -> a target has no GeoJSON reader : {}", path);
            return false;
        }
        readers.push_back(reader);
    }
    auto features = document->is_object() ? document->find("features") : document->end();
    if (features == document->end() || !features->is_array()) {
        Tulm::Logger::fatal("ImporterGeoJSON<json>::importAs() -> no \"features\" array : {}", path);
        return false;
    }

    // Opened after the last check that can refuse the import, and kept until the method returns,
    // so it spans all the targets.
    UndoGroupScope undo(group, "GeoJSON - Import");
    Provider provider;
    provider.setProject(&project, mode);
    GeoJSONReadContext context;
    // The context borrows the transformer, which this importer keeps owning while the readers run.
    context.transformer = transformer.get();
    bool ok = true;
    for (size_t i = 0; i < targets.size(); ++i) {
        Identifiable* target = targets[i];
        // Each target gets its own uuid map: a feature gives every layer an item of its own.
        provider.uuidMap.clear();
        // Raises every pending bit, so the target's next update takes in whatever the reader is
        // about to write.
        target->pendingFlags = 0xFFFFFFFFu;
        // The reader was chosen by the target's run-time class, so it is given the address of the
        // most derived object rather than the Identifiable pointer.
        if (!readers[i]->deserialize(mostDerived(target), document.get(), &provider, &context)) {
            // One failing reader does not stop the rest. Its target is not attached, and the
            // overall result becomes false.
            ok = false;
            continue;
        }
        provider.attach(target);
    }
    // One context serves all the targets, so these counts belong to the whole import and not to a
    // single target.
    readFeatures = context.readFeatures;
    skippedFeatures = context.skippedFeatures;
    if (context.repeatedIds > 0) {
        Tulm::Logger::info("ImporterGeoJSON<json>::importAs() -> repeated feature ids, new items made : {}, {}",
                           context.repeatedIds, path);
    }
    // With 3 features skipped and 7 read the message says 3 of 10. Skipped features are logged but
    // do not make the result false here.
    if (skippedFeatures > 0) {
        Tulm::Logger::warn("ImporterGeoJSON<json>::importAs() -> partial, features skipped : {} of {}, {}",
                           skippedFeatures, skippedFeatures + readFeatures, path);
    }
    Tulm::Logger::info("ImporterGeoJSON<json>::importAs() -> {}", path);
    return ok;
}

} // namespace Tulm::Studio::IntegrationUI
