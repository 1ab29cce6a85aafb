#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <memory>

namespace Tulm::Coord {
struct CRS;
class CRSTransformer;
} // namespace Tulm::Coord

namespace Tulm::Studio::IntegrationUI {

class Project;

// Changes the project's coordinate reference system and origin. With `convert` every item coordinate of every
// stage (removed items included; graph edges and POIs held on a live geometry follow what they hang on) moves
// from the old CRS into the new one; without it the coordinates keep their values. Origins are stored in the
// editor's y-up frame: (X, altitude, -Y). A point PROJ cannot convert keeps its value. Main thread only.
class CommandProjectConvertCRS : public CommandBase {
public:
    CommandProjectConvertCRS(Project* project, const Tulm::Coord::CRS* sourceCRS, const Tulm::Coord::CRS* targetCRS,
                             const double3& sourceOrigin, const double3& targetOrigin, bool convert);
    ~CommandProjectConvertCRS() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    void execute(bool undo);

    // Points kept by the last execute because PROJ could not convert them.
    size_t failedPoints() const { return failed; }

private:
    Project* project;
    std::unique_ptr<Tulm::Coord::CRSTransformer> transformer;
    const Tulm::Coord::CRS* sourceCRS;
    const Tulm::Coord::CRS* targetCRS;
    double3 sourceOrigin;
    double3 targetOrigin;
    int32_t sourceType = 0;
    int32_t targetType = 0;
    bool convert;
    size_t failed = 0;
};

// The conversion of one y-up point, shared with the benchmark: (x, -z) through the transformer (inverse for undo)
// with y kept; without a transformer a shift of x and z by the origins' difference. False, with the point
// unchanged, when PROJ cannot convert it.
bool convertProjectPoint(const Tulm::Coord::CRSTransformer* transformer, bool undo, const double3& shift,
                         double3& point);

} // namespace Tulm::Studio::IntegrationUI
