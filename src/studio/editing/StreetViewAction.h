#pragma once

#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The unit heading of a street-view frame from its pose record (the arrow's outline): with A, B and C its first
// three points, B - (A + C) / 2 normalised; zero for a record of fewer than three points or no length.
double3 StreetViewHeading(const std::vector<double3>& pose);

// Key S and the LEFT and RIGHT keys of street-view editing. Main thread only.
namespace StreetViewAction {
// In the select tool, with a current layer and a street-view layer in the current stage: from another layer the
// selection state is saved, the street-view layer becomes current and its visible street view the selection; from
// a street-view layer the saved state comes back, without objects removed meanwhile.
void ToggleEditing();
// Direction 0 left, 1 right; nothing unless the first selected object is a visible street-view item in a visible
// street-view layer whose viewer has a current frame with neighbours. Right turns to the frame of the same group
// nearest clockwise (seen from above) from the current one, left to the nearest counter-clockwise.
void TurnToNeighbour(int32_t direction);
// The angle about +y from `from` to `to` in [0, 2 pi), as the navigation keys compare headings.
double HeadingAngle(const double3& from, const double3& to);
} // namespace StreetViewAction

} // namespace Tulm::Studio::IntegrationUI
