/*
 * Works out a projected CRS and a rounded origin from the centre of an import's position bounds.
 * OfferProjectCRS looks up the file's CRS, lets ProjectedCRSFor pick the target, and converts the
 * centre when the two differ. The offer is written only after every step has succeeded, so a false
 * return leaves it unchanged.
 */
#include "studio/interchange/ProjectCRSOffer.h"

#include "studio/document/ImporterGeoJSON.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSCatalog.h"
#include "Tulm/Coord/CRSTransformer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tulm::Studio::IntegrationUI {

const Tulm::Coord::CRS* ProjectedCRSFor(const Tulm::Coord::CRS* fileCRS, double x, double y) {
    if (!fileCRS) {
        return nullptr;
    }
    if (fileCRS->projected) {
        return fileCRS;
    }
    // Longitude has no range check because it is wrapped below; a non-finite one could not be
    // turned into a zone number.
    if (!std::isfinite(x) || !std::isfinite(y) || y < -90.0 || y > 90.0) {
        return nullptr;
    }
    int code = 0;
    // Both limits are strict: exactly 84 or -80 still gets a UTM zone.
    if (y > 84.0) {
        code = 32661; // UPS North
    } else if (y < -80.0) {
        code = 32761; // UPS South
    } else {
        // fmod keeps the sign of its input, hence the added 360 for negatives: 190 becomes -170
        // (zone 2) and -190 becomes 170 (zone 59). The clamp catches a value that rounds up to
        // 180, which would give zone 61.
        double longitude = std::fmod(x + 180.0, 360.0);
        longitude = (longitude < 0.0 ? longitude + 360.0 : longitude) - 180.0;
        const int zone = std::clamp(int(std::floor((longitude + 180.0) / 6.0)) + 1, 1, 60);
        // The equator counts as north. Longitude 9 and latitude 48 give zone 32 and code 32632.
        code = (y >= 0.0 ? 32600 : 32700) + zone;
    }
    return Tulm::Coord::CRSCatalog::find("EPSG:" + std::to_string(code));
}

bool OfferProjectCRS(const ImporterGeoJSON& importer, ProjectCRSOffer& offer) {
    const std::string key = importer.fileCRSKey();
    const Tulm::Coord::CRS* fileCRS = key.empty() ? nullptr : Tulm::Coord::CRSCatalog::find(key);
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    if (!fileCRS || !importer.positionBounds(minX, minY, maxX, maxY)) {
        return false;
    }
    const double x = (minX + maxX) * 0.5;
    const double y = (minY + maxY) * 0.5;
    const Tulm::Coord::CRS* crs = ProjectedCRSFor(fileCRS, x, y);
    if (!crs) {
        return false;
    }
    double east = x;
    double north = y;
    if (crs != fileCRS) {
        using Tulm::Coord::CRSTransformer;
        // Built from the projected CRS to the file's, so the inverse takes the file's centre to
        // east and north.
        const auto toFile = CRSTransformer::make2D(crs, fileCRS, true, 0.0, 0.0, 0.0, 0.0);
        if (!toFile || !toFile->valid() ||
            !toFile->inverse2D(east, north, CRSTransformer::SourceEastNorth | CRSTransformer::TargetEastNorth, x, y)) {
            return false;
        }
    }
    offer.fileCRS = fileCRS;
    offer.crs = crs;
    // North runs along negative z: east 500123.4 and north 5300456.7 give (500123, 0, -5300457).
    offer.origin = double3(std::round(east), 0.0, -std::round(north));
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
