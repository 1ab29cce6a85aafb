/*
 * Keeps the tilemap node in step with the project and the chosen base map. InitializeTilemap
 * creates the node and connects update to the post-input signal. update polls the sources, starts
 * loads, compares source, CRS and origin with the values remembered from the last frame, and calls
 * handOver only when one of them differs. handOver builds a new record from the source's data and
 * gives it toScene together with a raw pointer to the transformer held here.
 */
#include "studio/tiles/TilemapSync.h"

#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/document/Project.h"
#include "studio/tiles/MapServerSettings.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Carto/Tilemap.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TemplateRunnable.h"
#include "Tulm/Scene/Scene.h"

#include <cmath>

namespace Tulm::Studio {

namespace {

constexpr int32_t kPrefixLevel = 13;
// Both ends take east before north, so EPSG:4326 is passed as longitude, latitude although its own
// axis order puts latitude first.
constexpr int kEastNorth = Coord::CRSTransformer::SourceEastNorth | Coord::CRSTransformer::TargetEastNorth;

// Longitude and latitude to the scene's plane (east, north) through the project's transformer, in place; a point
// it cannot convert becomes NaN, which gives its cell no box.
void toScene(double* lonLat, void* context) {
    const auto* transformer = static_cast<const Coord::CRSTransformer*>(context);
    double east = 0.0, north = 0.0, height = 0.0;
    // The transformer is built from the project's CRS to longitude and latitude, so going into the
    // scene needs its inverse.
    if (transformer && transformer->inverse3D(east, north, height, kEastNorth, lonLat[0], lonLat[1], 0.0)) {
        lonLat[0] = east;
        lonLat[1] = north;
    } else {
        lonLat[0] = lonLat[1] = NAN;
    }
}

} // namespace

TilemapSync::TilemapSync() = default;
TilemapSync::~TilemapSync() = default;

TilemapSync& TilemapSync::instance() {
    static TilemapSync sync;
    return sync;
}

void TilemapSync::reset() {
    project = nullptr;
    source = nullptr;
    sourceReady = false;
    tileCRS = nullptr;
    projectCRS = nullptr;
    origin = filament::math::double3(0.0);
    toMap.reset();
    started = false;
    shown = false;
    told.clear();
}

void TilemapSync::update(GlobalContext& global) {
    const IntegrationUI::Project* current = global.project;
    Tilemap* tilemap = global.tilemap;
    if (!current || !tilemap) {
        return;
    }
    const bool visible = tilemap->isActive();
    const bool switchedOn = visible && !shown;
    // Stored before the later returns, so switchedOn holds for a single frame at each change from
    // hidden to visible.
    shown = visible;
    // Once started, hiding the node no longer stops the steps below: source and CRS changes are
    // still handed over.
    if (!started) {
        if (!visible) {
            return;
        }
        started = true;
        tileCRS = Coord::CRSCatalog::find("EPSG:4326");
        // The project panel may have set them up already.
        if (TilemapSource::sources().empty()) {
            TilemapSource::initializeDefaults();
        }
    }
    TilemapSource::poll();
    TilemapSource* chosen = TilemapSource::current();
    // A source picked again, or the map view switched on again, tries a load that failed once more.
    if (chosen && !chosen->data && !chosen->loading() && (chosen != source || switchedOn)) {
        chosen->load();
    }
    if (chosen && !chosen->data && !chosen->loading() && !chosen->failure().empty()) {
        // The same failure text is posted once. A frame that sees a load running clears it, so a
        // retry that fails with the same words is told again.
        if (told != chosen->failure()) {
            told = chosen->failure();
            Notification::post(Notification::ERROR, IntegrationUI::TranslatedText("Base map"),
                               std::string(IntegrationUI::TranslatedText("Unable to load the base map")) + ": " +
                                   chosen->label);
        }
    } else if (chosen && chosen->loading()) {
        told.clear();
    }
    // One source can count as changed twice: when it is chosen without data, and again when its
    // data arrives and sourceReady goes from false to true.
    const bool sourceChanged = chosen != source || (chosen && bool(chosen->data) != sourceReady);
    source = chosen;
    sourceReady = chosen && chosen->data;

    // The project is null at first, so the first frame that gets here always hands over.
    const bool crsChanged = current != project || current->crs != projectCRS || current->crsOffset != origin;
    if (crsChanged) {
        project = current;
        projectCRS = current->crs;
        origin = current->crsOffset;
        // The record handed over earlier carries this transformer's raw pointer, so handOver has
        // to follow in the same call; no return may come between.
        toMap.reset();
        // An origin of (100, 5, -200) is passed as east 100, north 200, altitude 5. Without a
        // project CRS toMap stays null and handOver skips the prefix and the conversion.
        if (projectCRS && tileCRS) {
            // The origin is kept y-up: X east is x, Y north is -z, the altitude y.
            toMap =
                Coord::CRSTransformer::make3D(projectCRS, tileCRS, true, origin.x, -origin.z, origin.y, 0.0, 0.0, 0.0);
            if (!toMap || !toMap->valid()) {
                Logger::warn("TilemapSync::update() -> no transformation to longitude and latitude : {}",
                             projectCRS->key);
                toMap.reset();
            }
        }
    } else if (!sourceChanged) {
        return;
    }
    handOver(global);
}

void TilemapSync::handOver(GlobalContext& global) {
    // Without a description (still loading, or failed) the node shows nothing rather than the map before.
    TilemapSourceData record;
    if (source && source->data) {
        record = *source->data;
    }
    if (projectCRS && toMap) {
        double lon = 0.0, lat = 0.0, height = 0.0;
        // The offsets are built into the transformer, so the scene's zero point is the project
        // origin. If this fails, only the prefix is affected: the conversion is still set below.
        if (toMap->forward3D(lon, lat, height, kEastNorth, 0.0, 0.0, 0.0) &&
            TilemapSource::quadKey(record, kPrefixLevel, record.prefixKey, lon, lat)) {
            Logger::debug("TilemapSync::update() -> origin at {}, {} : cell {}", lon, lat, record.prefixKey);
        } else {
            Logger::warn("TilemapSync::update() -> the project origin lies off the map : {}", projectCRS->key);
        }
        record.toScene = &toScene;
        record.toSceneContext = toMap.get();
    }
    global.tilemap->setSource(record, true);
}

void InitializeTilemap(GlobalContext& global) {
    Scene* scene = global.mainScene;
    if (!global.context || !scene || !scene->getRoot()) {
        return;
    }
    TilemapSource::Settings settings;
    settings.baseUrl = MapServerSettings::baseUrl();
    // Configured before the signal is connected, so the base URL is in place when update first
    // sets up or loads sources.
    TilemapSource::configure(settings);

    Tilemap* tilemap = Tilemap::create(global.context);
    tilemap->setName("tilemap");
    // The node starts inactive, which keeps update from doing any work until the map view is
    // switched on.
    tilemap->flags = (tilemap->flags & ~Base::ACTIVE) | Base::ACTIVITY_CHANGED;
    tilemap->setParent(scene->getRoot());
    global.tilemap = tilemap;
    // The handler keeps a plain pointer, so the context object must outlive the connection.
    GlobalContext* target = &global;
    global.context->postInputSignal.connect(Runnable::create([target] { TilemapSync::instance().update(*target); }));
}

} // namespace Tulm::Studio
