/*
 * Rewrites the positions of a stage's items by handing each item one conversion function that
 * serves both directions. The constructor prepares the transformer once; redo and undo both run
 * execute, which picks the direction and walks the layers. With a transformer the offsets' x and z
 * are built into it and only the altitude is shifted separately; without one the shift covers all
 * three axes.
 */
#include "studio/interchange/CommandStageConvertCRS.h"

#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"

#include "Tulm/Coord/CRSTransformer.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"

namespace Tulm::Studio::IntegrationUI {

bool transformPoint2D(const Tulm::Coord::CRSTransformer& transformer, bool inverse, double& outX, double& outY,
                      int flags, double x, double y) {
    return inverse ? transformer.inverse2D(outX, outY, flags, x, y) : transformer.forward2D(outX, outY, flags, x, y);
}

CommandStageConvertCRS::CommandStageConvertCRS(Stage* stage, const Tulm::Coord::CRS* sourceCRS,
                                               const Tulm::Coord::CRS* targetCRS, const double3& sourceOffset,
                                               const double3& targetOffset)
    : stage(stage), sourceCRS(sourceCRS), targetCRS(targetCRS), sourceOffset(sourceOffset), targetOffset(targetOffset) {
    // With either CRS null the transformer stays null, and execute then falls back to the offset
    // shift.
    if (sourceCRS && targetCRS) {
        // The editor's frame has z pointing south: the origins' northings are -z.
        transformer = Tulm::Coord::CRSTransformer::make2D(sourceCRS, targetCRS, true, sourceOffset.x, -sourceOffset.z,
                                                          targetOffset.x, -targetOffset.z);
    }
}

CommandStageConvertCRS::~CommandStageConvertCRS() = default;

const char* CommandStageConvertCRS::name() const {
    return TextTable::lookup(TextTable::instance().current(), "Convert Coordinate Reference System");
}

const char* CommandStageConvertCRS::icon() const {
    return Icons::CoordinateSystem;
}

bool CommandStageConvertCRS::redo() {
    execute(false);
    return true;
}

bool CommandStageConvertCRS::undo() {
    execute(true);
    return true;
}

void CommandStageConvertCRS::execute(bool inverse) {
    if (!stage) {
        return;
    }
    // An absolute position is offset plus local value, so going forward adds the source offset and
    // takes off the target's: with offsets 100 and 30, x = 5 becomes 75, and undo adds -70 to get
    // 5 again.
    const double3 shift = inverse ? targetOffset - sourceOffset : sourceOffset - targetOffset;
    size_t failed = 0;
    const Tulm::Coord::CRSTransformer* through = transformer.get();
    const PositionFunction convert = [&](const double3& p, uint32_t) -> double3 {
        if (!through) {
            return p + shift;
        }
        double x = 0.0;
        double y = 0.0;
        if (!transformPoint2D(*through, inverse, x, y,
                              Tulm::Coord::CRSTransformer::SourceEastNorth |
                                  Tulm::Coord::CRSTransformer::TargetEastNorth,
                              p.x, -p.z)) {
            ++failed;
            return p;
        }
        // The transformer has already applied both origins to x and y, so only the altitude takes
        // the shift; the northing is negated back into z.
        return double3(x, p.y + shift.y, -y);
    };
    // Removed layers and items are converted too, so they sit in the right frame if they are
    // brought back.
    for (Layer* layer : stage->layers) {
        if (!layer) {
            continue;
        }
        for (Item* item : layer->items) {
            // Edges follow their nodes.
            if (item && !item->isGraphEdgeItem()) {
                item->transformPositions(convert);
            }
        }
    }
    if (failed > 0) {
        Tulm::Logger::warn("CommandStageConvertCRS::execute() -> points kept, not convertible : {}", failed);
    }
}

} // namespace Tulm::Studio::IntegrationUI
