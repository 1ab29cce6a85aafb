#pragma once

namespace Tulm::Studio {
class CommandManager;
}

namespace Tulm::Studio::IntegrationUI {

class Layer;
class Selection;

namespace ItemAction {

// The "Move To.." entry of the shape menu: appends every selected item to the target layer in selection order,
// as one "Item - Move" entry. Objects that are not items are passed over. False when nothing was moved.
bool MoveSelectedTo(const Selection& selection, Layer* targetLayer, CommandManager& manager);
// On the map editor's manager.
bool MoveSelectedTo(const Selection& selection, Layer* targetLayer);

} // namespace ItemAction

} // namespace Tulm::Studio::IntegrationUI
