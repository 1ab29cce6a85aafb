#pragma once

#include <cstddef>
#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Item;
class Selection;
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
// Selects the items of the stage's Shape, Symbol and Route layers, layers and items in order, as a mixed selection.
void SelectPlannable(Stage* stage);
} // namespace StageAction

namespace EditState {
// Adds the objects that may join the selection; each becomes the last selected. True when any was new.
bool selectMany(Selection& selection, Identifiable* const* objects, size_t count);
} // namespace EditState

} // namespace Tulm::Studio::IntegrationUI
