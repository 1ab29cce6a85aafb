#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Item;
class Stage;

// Moving the current layer through a stage and showing one stage alone. None records an undo command. Main thread
// only.
namespace StageAction {
// Optionally clears the selection; then the stage's next (previous) layer for the item, wrapping around, becomes the
// current layer when there is one. Without an item any layer that passes the item-type filter counts.
void SelectNextLayer(Stage* stage, const Item* item, bool clear);
void SelectPreviousLayer(Stage* stage, const Item* item, bool clear);
// The current drawing kind's default layer of the current stage, one step on (previous).
void NextDefaultLayer();
void PreviousDefaultLayer();
// Active shows the stage alone, inactive hides it and shows every other stage. Without a stage the first selected
// object is used when it is a stage; otherwise nothing happens.
void SetActive(Stage* stage, bool active);
} // namespace StageAction

} // namespace Tulm::Studio::IntegrationUI
