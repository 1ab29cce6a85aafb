/*
 * Moves a project from one coordinate reference system and origin to another, and back again. The
 * constructor prepares the transformer and keeps what both directions need; redo and undo then run
 * the same execute with a flag. execute first moves the item positions through
 * convertProjectPoint, if conversion was asked for, and then writes the system, its type and the
 * origin into the project.
 */
#include "studio/interchange/CommandProjectConvertCRS.h"

#include "studio/interchange/CommandStageConvertCRS.h"
#include "studio/commands/CommandText.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/UI/Icons.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// A POI held on a geometry moves with it.
bool followsGeometry(const Item* item) {
    const POIItem* poi = item->asPOIItem();
    const GeometryItem* geometry = poi ? poi->linkedGeometry() : nullptr;
    // A geometry that is dead or not present does not count, so its POI is converted by itself.
    // Otherwise the POI is skipped, because moving it on its own as well would shift it twice.
    return geometry && Statable::checkAlive(geometry) && geometry->isPresent();
}

} // namespace

bool convertProjectPoint(const Tulm::Coord::CRSTransformer* transformer, bool undo, const double3& shift,
                         double3& point) {
    // Without a transformer the point is only shifted by the difference of the origins. Height,
    // the y value, is left alone in both branches.
    if (!transformer) {
        point.x += shift.x;
        point.z += shift.z;
        return true;
    }
    double x = 0.0;
    double y = 0.0;
    // North is the negative z axis in the project, so the sign is turned on the way in and out: z
    // of -50 goes in as north 50, and a result of 60 is stored as -60. On failure the point is
    // unchanged.
    if (!transformPoint2D(*transformer, undo, x, y,
                          Tulm::Coord::CRSTransformer::SourceEastNorth | Tulm::Coord::CRSTransformer::TargetEastNorth,
                          point.x, -point.z)) {
        return false;
    }
    point.x = x;
    point.z = -y;
    return true;
}

CommandProjectConvertCRS::CommandProjectConvertCRS(Project* project, const Tulm::Coord::CRS* sourceCRS,
                                                   const Tulm::Coord::CRS* targetCRS, const double3& sourceOrigin,
                                                   const double3& targetOrigin, bool convert)
    : project(project), sourceCRS(sourceCRS), targetCRS(targetCRS), sourceOrigin(sourceOrigin),
      targetOrigin(targetOrigin), convert(convert) {
    if (project) {
        // Kept so that undo can put the old type back after execute has overwritten it.
        sourceType = project->crsType;
        // A record of the catalogue carries no definition of its own in the file.
        targetType = targetCRS == project->crs ? project->crsType : 0;
    }
    // Unless both systems are given there is no transformer, and execute falls back to shifting by
    // the origins.
    if (sourceCRS && targetCRS) {
        // Both ends take the source origin's altitude: heights are not converted.
        transformer = Tulm::Coord::CRSTransformer::make3D(sourceCRS, targetCRS, true, sourceOrigin.x, -sourceOrigin.z,
                                                          sourceOrigin.y, targetOrigin.x, -targetOrigin.z,
                                                          sourceOrigin.y);
    }
}

CommandProjectConvertCRS::~CommandProjectConvertCRS() = default;

const char* CommandProjectConvertCRS::name() const {
    return commandText("Convert Coordinate Reference System");
}

const char* CommandProjectConvertCRS::icon() const {
    return Icons::CoordinateSystem;
}

bool CommandProjectConvertCRS::redo() {
    execute(false);
    return true;
}

bool CommandProjectConvertCRS::undo() {
    execute(true);
    return true;
}

void CommandProjectConvertCRS::execute(bool undo) {
    if (!project) {
        return;
    }
    // Reset on each run, so the count belongs to the latest redo or undo. Failed points do not
    // stop the run: both still answer true.
    failed = 0;
    if (convert) {
        // Keeps places fixed while the origin moves. From a source origin at x 100 to a target at
        // 40 the shift is 60, so a point at 10 goes to 70 and is still at 110; undo shifts by -60.
        const double3 shift = undo ? targetOrigin - sourceOrigin : sourceOrigin - targetOrigin;
        const Tulm::Coord::CRSTransformer* through = transformer.get();
        const PositionFunction move = [&](const double3& p, uint32_t) -> double3 {
            double3 point = p;
            if (!convertProjectPoint(through, undo, shift, point)) {
                ++failed;
                // A point that cannot be converted keeps its old coordinates while the others
                // move.
                return p;
            }
            return point;
        };
        for (Stage* stage : project->stages) {
            if (!stage) {
                continue;
            }
            for (Layer* layer : stage->layers) {
                if (!layer) {
                    continue;
                }
                for (Item* item : layer->items) {
                    if (item && !item->isGraphEdgeItem() && !followsGeometry(item)) {
                        item->transformPositions(move);
                    }
                }
            }
        }
        if (failed > 0) {
            Tulm::Logger::warn("CommandProjectConvertCRS::execute() -> points kept, not convertible : {}", failed);
        }
    }
    // Reached without conversion too: the project then gets the new system and origin while its
    // points keep their numbers.
    const Tulm::Coord::CRS* crs = undo ? sourceCRS : targetCRS;
    const double3 origin = undo ? sourceOrigin : targetOrigin;
    project->crs = crs;
    // Current and target values are set alike and the pending flag is cleared, so the project
    // holds no outstanding change of system after either direction.
    project->targetCrs = crs;
    project->crsType = undo ? sourceType : targetType;
    project->crsOffset = origin;
    project->targetCrsOffset = origin;
    project->crsChangePending = false;
    project->touch();
}

} // namespace Tulm::Studio::IntegrationUI
