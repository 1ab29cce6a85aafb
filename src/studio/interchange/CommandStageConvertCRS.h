#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

#include <memory>

namespace Tulm::Coord {
struct CRS;
class CRSTransformer;
} // namespace Tulm::Coord

namespace Tulm::Studio::IntegrationUI {

class Stage;

// Moves every item coordinate of a stage from a source document's frame (its CRS and origin offset) into the
// project's, and back on undo. Without a CRS on either side it is a pure offset shift. A point the transformation
// cannot convert keeps its value; such points are counted and logged once per run. Main thread only.
class CommandStageConvertCRS : public CommandBase {
public:
    CommandStageConvertCRS(Stage* stage, const Tulm::Coord::CRS* sourceCRS, const Tulm::Coord::CRS* targetCRS,
                           const double3& sourceOffset, const double3& targetOffset);
    ~CommandStageConvertCRS() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    // Converts source to target, or back with `inverse`.
    void execute(bool inverse);

private:
    Stage* stage;
    std::unique_ptr<Tulm::Coord::CRSTransformer> transformer;
    const Tulm::Coord::CRS* sourceCRS;
    const Tulm::Coord::CRS* targetCRS;
    double3 sourceOffset;
    double3 targetOffset;
};

// The one point transformation of the stage and project conversions: inverse or forward through the transformer.
bool transformPoint2D(const Tulm::Coord::CRSTransformer& transformer, bool inverse, double& outX, double& outY,
                      int flags, double x, double y);

} // namespace Tulm::Studio::IntegrationUI
