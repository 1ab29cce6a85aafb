#pragma once

#include "studio/document/DocumentMath.h"

namespace Tulm::Coord {
struct CRS;
}

namespace Tulm::Studio::IntegrationUI {

class ImporterGeoJSON;

// What a project without a CRS is offered when it imports a GeoJSON file that names one: a projected CRS for the
// file's positions and an origin at their centre (the editor's y-up frame, whole units), so that the items land
// near the editor's origin, in metres, instead of their degrees being taken as metres.
struct ProjectCRSOffer {
    const Tulm::Coord::CRS* fileCRS = nullptr;
    const Tulm::Coord::CRS* crs = nullptr;
    double3 origin{0.0};
};

// The projected CRS for positions of `fileCRS` around (x, y): that CRS itself when it is projected; for a
// geographic one the WGS 84 UTM zone of longitude x and latitude y (UPS north of 84 degrees and south of -80).
// Null when there is none in the catalogue.
const Tulm::Coord::CRS* ProjectedCRSFor(const Tulm::Coord::CRS* fileCRS, double x, double y);

// The offer for a prepared import. False when the file names no CRS the catalogue knows, holds no position, or
// the centre of its positions does not convert.
bool OfferProjectCRS(const ImporterGeoJSON& importer, ProjectCRSOffer& offer);

} // namespace Tulm::Studio::IntegrationUI
