#pragma once

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;
class StageGroupable;

// What a hierarchy row knows of a drag hovering it this frame. `target` is set only on the frame the payload is
// delivered.
struct HierarchyDropState {
    std::string payloadType;
    Identifiable* source = nullptr;
    Identifiable* target = nullptr;
    int32_t reservedA = -1;
    int32_t reservedB = -1;
    int32_t position = -1; // -1 before the row, 0 into it, +1 after it
    float lineY = 0.0f;
};

// The rules of the hierarchy's drag and drop, apart from the UI: where a pointer drops on a row and the commands
// a delivered drop queues (applied at the next flush, so one drop is one undo step). A drop the rules refuse
// queues nothing and returns false. Main thread only.
namespace HierarchyDrop {

inline constexpr const char* kStagePayload = "stage.move";
inline constexpr const char* kStageGroupPayload = "stage.group.move";
inline constexpr const char* kLayerPayload = "layer.move";
inline constexpr const char* kItemPayload = "item.move";

enum Flags : int32_t { Into = 1, BeforeAfter = 2 };

// The drop position for a pointer at `y` over a row from `top` to `bottom`: with Into, the middle 35 % of the row
// on either side of its centre drops into it; with BeforeAfter the rest drops before or after it, and `lineY`
// becomes the insertion line's y.
int32_t PositionFor(float top, float bottom, float y, int32_t flags, float* lineY);
// The flags a stage or group row offers a dragged stage or group; 0 refuses the drop (a group into itself or into
// a group inside it, a group onto a stage, or onto its own direct parent).
int32_t StageFlags(const StageGroupable* source, const StageGroupable* row);
bool DropStage(StageGroupable* source, StageGroupable* target, int32_t position);
bool DropLayer(Layer* source, Layer* target, int32_t position);
// Only into a layer that takes the item's type, and never a graph node or edge into another layer.
bool DropItemOnLayer(Item* item, Layer* target);
bool DropItemOnItem(Item* source, Item* target, int32_t position);

} // namespace HierarchyDrop

} // namespace Tulm::Studio::IntegrationUI
