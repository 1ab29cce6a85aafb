// The geometry reader's one use of the CRS transformer, refused: the fuzz target reads positions as they are.
#include "Tulm/Coord/CRSTransformer.h"

namespace Tulm::Coord {

bool CRSTransformer::inverse3D(double&, double&, double&, int, double, double, double) const {
    return false;
}

} // namespace Tulm::Coord
