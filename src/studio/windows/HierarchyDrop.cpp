/*
 * Works out where a drag in the hierarchy would land and carries out the drop through the stage,
 * layer and item actions. Position -1 means before the row, 1 after it and 0 onto it; PositionFor
 * derives it from the height of the pointer and the flags that StageFlags gives for stage rows.
 * The Drop functions check their arguments again, turn the position into a list index and return
 * false without calling an action when the drop isn't allowed.
 */
#include "studio/windows/HierarchyDrop.h"

#include "studio/editing/ItemAction.h"
#include "studio/editing/LayerAction.h"
#include "studio/editing/StageAction.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI::HierarchyDrop {

namespace {

template <typename List, typename T> int64_t indexIn(const List& list, const T* object) {
    const auto it = std::find(list.begin(), list.end(), object);
    return it == list.end() ? -1 : static_cast<int64_t>(it - list.begin());
}

int64_t memberIndex(const StageGroupable* object) {
    return object->group() ? indexIn(object->group()->members, object) : -1;
}

// Walks up the parents of `object`, so an object doesn't contain itself and null is contained in
// nothing.
bool contains(const StageGroupable* ancestor, const StageGroupable* object) {
    for (const StageGroup* group = object ? object->group() : nullptr; group; group = group->group()) {
        if (group == ancestor) {
            return true;
        }
    }
    return false;
}

// The layer an item row stands for: the item's own, or the row itself for a layer.
Layer* layerOf(Item* item) {
    return item->isLayer() ? item->asLayer() : item->layer();
}

// The index after moving an entry from `from` to before (-1) or after (+1) the entry at `to` of the same list.
int64_t reorderedIndex(int64_t from, int64_t to, int32_t position) {
    // Taking the entry out shifts later ones down by one. In A B C D, moving A before D gives 3 -
    // 1 = 2, hence B C A D; moving D after A gives 0 + 1 = 1. Dropping B after A gives 1, its own
    // index, which callers treat as no move.
    return std::max<int64_t>(0, to - (from < to ? 1 : 0) + (position == 1 ? 1 : 0));
}

} // namespace

// For a row from 0 to 20 with Into set, mid is 10 and band 7: y below 4 gives -1, above 17 gives
// 1, and between them 0. Without Into the band is 0 and the row splits at 11 with no middle zone.
// `lineY` may be null and is written only for before and after.
int32_t PositionFor(float top, float bottom, float y, int32_t flags, float* lineY) {
    const float mid = (top + bottom) * 0.5f;
    const float band = (flags & Into) ? 0.35f * (bottom - top) : 0.0f;
    if (!(flags & BeforeAfter)) {
        return 0;
    }
    if (y < mid - band + 1.0f) {
        if (lineY) {
            *lineY = top;
        }
        return -1;
    }
    if (y > mid + band) {
        if (lineY) {
            *lineY = bottom;
        }
        return 1;
    }
    return 0;
}

int32_t StageFlags(const StageGroupable* source, const StageGroupable* row) {
    if (!source || !row || source == row) {
        return 0;
    }
    // Refuses a group the source is already directly in, and any row inside the source, which
    // would make a group its own ancestor.
    if ((row->isStageGroup() && source->group() == row) || contains(source, row)) {
        return 0;
    }
    // A stage can go into a group, but a group can't be dropped on a stage.
    if (source->isStageGroup() != row->isStageGroup()) {
        return row->isStageGroup() ? Into : 0;
    }
    return Into | BeforeAfter;
}

bool DropStage(StageGroupable* source, StageGroupable* target, int32_t position) {
    const int32_t flags = StageFlags(source, target);
    if (!flags) {
        return false;
    }
    const bool sameKind = source->isStageGroup() == target->isStageGroup();
    // Beside a row of the same kind, the source joins the target's parent; a target without a
    // parent can't be dropped beside.
    if (sameKind && position != 0) {
        StageGroup* parent = target->group();
        if (!parent) {
            return false;
        }
        const int64_t targetIndex = memberIndex(target);
        if (source->group() == parent) {
            const int64_t from = memberIndex(source);
            const int64_t to = reorderedIndex(from, targetIndex, position);
            return to != from && StageAction::ReorderStageGroupable(source, static_cast<uint64_t>(to), false);
        }
        // The source comes from another list, so nothing shifts: after index 2 means 3.
        const int64_t to = std::max<int64_t>(0, targetIndex + (position == 1 ? 1 : 0));
        return StageAction::MoveStageGroupable(source, parent, static_cast<uint64_t>(to), false);
    }
    // A stage dropped onto a stage puts both into a new group under the target's parent.
    if (source->isStage() && target->isStage()) {
        return StageAction::GroupStages(source->project(), "StageGroup", target->group(), {source, target}, false) !=
               nullptr;
    }
    if (StageGroup* group = target->asStageGroup()) {
        return StageAction::MoveStageGroupable(source, group, UINT64_MAX, false);
    }
    return false;
}

// Layers are only reordered within one stage; dropping one onto another has no meaning here, so
// position 0 is refused.
bool DropLayer(Layer* source, Layer* target, int32_t position) {
    if (!source || !target || source == target || position == 0 || !target->stage || source->stage != target->stage) {
        return false;
    }
    const auto& layers = target->stage->layers;
    const int64_t from = indexIn(layers, source);
    const int64_t to = indexIn(layers, target);
    if (from < 0 || to < 0) {
        return false;
    }
    const int64_t index = reorderedIndex(from, to, position);
    return index != from && LayerAction::ReorderLayer(target->stage, source, static_cast<uint64_t>(index), false);
}

bool DropItemOnLayer(Item* item, Layer* target) {
    if (!item || !target || item->isLayer() || item->isStageGroupable()) {
        return false;
    }
    // The accept test applies only between layers. Graph nodes and edges may move within their own
    // layer but not to another.
    if (item->layer() != target &&
        (!Layer::Accepts(target, item->itemType) || item->isGraphNodeItem() || item->isGraphEdgeItem())) {
        return false;
    }
    // To the end of the layer; the command clamps the index within the item's own layer.
    return ItemAction::MoveItem(target, item, target->items.size(), false);
}

bool DropItemOnItem(Item* source, Item* target, int32_t position) {
    if (!source || !target || source == target || position == 0 || source->isLayer() || target->isLayer()) {
        return false;
    }
    Layer* from = layerOf(source);
    Layer* to = layerOf(target);
    if (!from || !to) {
        return false;
    }
    const int64_t targetIndex = indexIn(to->items, target);
    if (targetIndex < 0) {
        return false;
    }
    if (from == to) {
        const int64_t sourceIndex = indexIn(from->items, source);
        const int64_t index = reorderedIndex(sourceIndex, targetIndex, position);
        // A source missing from the list has index -1 and is refused here, before the action is
        // called.
        return sourceIndex >= 0 && index != sourceIndex &&
               ItemAction::MoveItem(to, source, static_cast<uint64_t>(index), false);
    }
    if (!Layer::Accepts(to, source->itemType) || source->isGraphNodeItem() || source->isGraphEdgeItem()) {
        return false;
    }
    // Nothing leaves the target's list, so no shift applies: before index 2 inserts at 2, after it
    // at 3.
    return ItemAction::MoveItem(to, source, static_cast<uint64_t>(targetIndex + (position == 1 ? 1 : 0)), false);
}

} // namespace Tulm::Studio::IntegrationUI::HierarchyDrop
