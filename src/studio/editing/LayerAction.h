#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Layer;
class Stage;

// The structure actions on layers; new layers come from Stage::createLayer. Main thread only.
namespace LayerAction {

// False when the layer is not in the stage's layer list.
bool RemoveLayer(Stage* stage, Layer* layer, bool applyNow);
// To `position`, clamped to the last position; false when the layer belongs to another stage or is not in the list.
bool ReorderLayer(Stage* stage, Layer* layer, uint64_t position, bool applyNow);

} // namespace LayerAction

} // namespace Tulm::Studio::IntegrationUI
