#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// Key S and the LEFT and RIGHT keys of street-view editing. Main thread only.
namespace StreetViewAction {
// In the select tool, with a current layer and a street-view layer in the current stage: from another layer the
// selection state is saved, the street-view layer becomes current and its visible street view the selection; from
// a street-view layer the saved state comes back, without objects removed meanwhile.
void ToggleEditing();
// Direction 0 left, 1 right; nothing unless the first selected object is a visible street-view item in a visible
// street-view layer whose viewer has a current frame with neighbours.
void TurnToNeighbour(int32_t direction);
} // namespace StreetViewAction

} // namespace Tulm::Studio::IntegrationUI
