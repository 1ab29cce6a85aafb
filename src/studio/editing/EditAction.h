#pragma once

#include <string>

namespace Tulm::Studio::IntegrationUI {

class Item;
class Layer;

// Copy, paste and removal of the selection. Every change goes through the structure actions, which record the
// undoable commands. Main thread only.
namespace ItemAction {
// The clipboard becomes a copy of the selection set; nothing else changes.
void Copy();
// Copies of the clipboard's items that the current layer takes go into it, as one history entry, and become the
// selection; with `offset` every copy moves by one random offset in x and z within [-1, 1], y kept.
void Duplicate(bool offset);
// A copy of the item in the layer, with copies of its appendices in order; null when its class has no factory or
// the factory makes nothing.
Item* CloneInto(const Item* item, Layer* layer, const std::string& name);
// Every selected object, removed in one undo group; nothing is recorded for an empty selection.
void RemoveSelected();
} // namespace ItemAction

// One step of the map editor's history, at the next flush.
namespace EditAction {
void Undo();
void Redo();
} // namespace EditAction

} // namespace Tulm::Studio::IntegrationUI
