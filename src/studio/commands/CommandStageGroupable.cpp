/*
 * Carries out edits of the stage tree: putting an object into a group's list, taking it out,
 * moving it within or between groups, and dissolving a group. An object's place and, where it
 * changes groups, its parent pointer are changed together, and the groups touched are then flagged
 * for an update. Add and Remove share attach and detach with the roles swapped. The commands keep
 * the positions for the way back, so redo and undo are meant to alternate, starting with redo.
 */
#include "studio/commands/CommandStageGroupable.h"

#include "studio/commands/CommandItemAddOrRemove.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/ListPositions.h"
#include "studio/commands/MoveBetween.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StageGroupable.h"

#include "Tulm/UI/Icons.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* StageGroupAddIcon = Icons::Add;

// Adds its bit to those already pending instead of replacing them. Null is accepted, as an object
// may have had no group when its command was made.
void markChanged(StageGroup* group) {
    if (group) {
        group->pendingFlags |= StageGroup::MembersChanged;
    }
}

// With either pointer null nothing changes, not even the index. An index of all bits set on a list
// of three appends and stores 3, so a later detach finds the object at 3 and the next attach uses
// 3 again.
void attach(StageGroupable* object, StageGroup* group, uint64_t& index) {
    if (!object || !group) {
        return;
    }
    insertAt(group->members, object, index);
    object->setRemoved(false);
    object->state &= ~kRemovalQueued;
    object->setGroup(group);
    markChanged(group);
}

// Also the last step of the ungroup: removed, unmarked, without parent and out of the scene.
void takeOut(StageGroupable* object) {
    object->setRemoved(true);
    object->state &= ~kRemovalQueued;
    object->setGroup(nullptr);
}

// The first run of a removal has to search, as its index is all bits set: an object found at 1
// stores 1, and attach later inserts it at 1. Without a group the list step is skipped, but the
// object is still taken out.
void detach(StageGroupable* object, StageGroup* group, uint64_t& index) {
    if (!object) {
        return;
    }
    if (group) {
        eraseAt(group->members, object, index);
    }
    takeOut(object);
    markChanged(group);
}

// Goes by pointer and keeps the order of the rest; an object not in the list is passed over.
void eraseFirst(std::vector<StageGroupable*>& list, StageGroupable* object) {
    auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) {
        list.erase(it);
    }
}

} // namespace

template <CommandFacing F> const char* CommandStageGroupableAddOrRemove<F>::name() const {
    return commandText(F == CommandFacing::Add ? "Stage/StageGroup - Add" : "Stage/StageGroup - Remove");
}
template <CommandFacing F> const char* CommandStageGroupableAddOrRemove<F>::icon() const {
    return F == CommandFacing::Add ? StageGroupAddIcon : CommandIcon::Remove;
}
template <CommandFacing F> bool CommandStageGroupableAddOrRemove<F>::redo() {
    if constexpr (F == CommandFacing::Add) {
        attach(object, group, index);
    } else {
        detach(object, group, index);
    }
    return true;
}
template <CommandFacing F> bool CommandStageGroupableAddOrRemove<F>::undo() {
    if constexpr (F == CommandFacing::Add) {
        detach(object, group, index);
    } else {
        attach(object, group, index);
    }
    return true;
}

// The member bodies stand in this source file, so both facings are instantiated here for the
// header's extern templates to link to.
template class CommandStageGroupableAddOrRemove<CommandFacing::Add>;
template class CommandStageGroupableAddOrRemove<CommandFacing::Remove>;

// Reads the group from the object, so make the command while the object is still in the list that
// from and to refer to.
CommandStageGroupableReorder::CommandStageGroupableReorder(StageGroupable* object, uint64_t from, uint64_t to)
    : group(object ? object->group() : nullptr), object(object), from(from), to(to) {}

const char* CommandStageGroupableReorder::name() const {
    return commandText("Stage/StageGroup - Reorder");
}
const char* CommandStageGroupableReorder::icon() const {
    return Icons::Reorder;
}
bool CommandStageGroupableReorder::redo() {
    if (group && !group->members.empty()) {
        // For A B C D, 0 to 2 gives B C A D, and undo's 2 to 0 gives A B C D again. The positions
        // are passed by value, so clamping leaves the stored ones alone.
        moveElement(group->members, object, from, to);
        markChanged(group);
    }
    return true;
}
bool CommandStageGroupableReorder::undo() {
    if (group && !group->members.empty()) {
        moveElement(group->members, object, to, from);
        markChanged(group);
    }
    return true;
}

CommandStageGroupableMove::CommandStageGroupableMove(StageGroupable* object, StageGroup* toGroup, uint64_t fromIndex,
                                                     uint64_t toIndex)
    : object(object), fromGroup(object ? object->group() : nullptr), fromIndex(fromIndex), toGroup(toGroup),
      toIndex(toIndex) {}

const char* CommandStageGroupableMove::name() const {
    return commandText("Stage/StageGroup - Move");
}
const char* CommandStageGroupableMove::icon() const {
    return CommandIcon::Reorder;
}
bool CommandStageGroupableMove::redo() {
    // The parent pointer follows only a move that happened. The groups are flagged either way.
    if (object && fromGroup && toGroup && moveBetween(fromGroup->members, toGroup->members, object, toIndex)) {
        object->setGroup(toGroup);
    }
    markChanged(fromGroup);
    markChanged(toGroup);
    return true;
}
bool CommandStageGroupableMove::undo() {
    // The old place counts without the object: B taken from 1 in A B C leaves A C and goes back in
    // before C.
    if (object && fromGroup && toGroup && moveBetween(toGroup->members, fromGroup->members, object, fromIndex)) {
        object->setGroup(fromGroup);
    }
    markChanged(fromGroup);
    markChanged(toGroup);
    return true;
}

// The members are copied here because redo empties the group's own list. The index becomes the
// parent's length if the group is not found there.
CommandStageGroupUngroup::CommandStageGroupUngroup(StageGroup* group)
    : group(group), parent(group ? group->group() : nullptr), index(0) {
    if (group) {
        children = group->members;
    }
    if (parent) {
        auto it = std::find(parent->members.begin(), parent->members.end(), group);
        index = uint64_t(it - parent->members.begin());
    }
}

const char* CommandStageGroupUngroup::name() const {
    return commandText("Ungroup");
}
const char* CommandStageGroupUngroup::icon() const {
    return CommandIcon::Reorder;
}
bool CommandStageGroupUngroup::redo() {
    // Without a parent there is nowhere to put the members: the root group is never dissolved.
    if (!group || !parent) {
        return true;
    }
    eraseAt(parent->members, static_cast<StageGroupable*>(group), index);
    for (StageGroupable* child : children) {
        child->setGroup(parent);
    }
    group->members.clear();
    // With a parent holding X G Y and G holding a b, the index is 1 and the parent ends as X Y a
    // b.
    parent->members.insert(parent->members.end(), children.begin(), children.end());
    takeOut(group);
    markChanged(parent);
    markChanged(group);
    return true;
}
bool CommandStageGroupUngroup::undo() {
    if (!group || !parent) {
        return true;
    }
    for (StageGroupable* child : children) {
        // Searched for one by one, since no places were kept for the appended members and the
        // parent's update may have reordered them.
        eraseFirst(parent->members, child);
    }
    group->members = children;
    for (StageGroupable* child : children) {
        child->setGroup(group);
    }
    // In the example of redo, X Y with index 1 becomes X G Y again.
    insertAt(parent->members, static_cast<StageGroupable*>(group), index);
    group->setRemoved(false);
    group->state &= ~kRemovalQueued;
    group->setGroup(parent);
    markChanged(parent);
    markChanged(group);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
