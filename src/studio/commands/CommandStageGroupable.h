#pragma once

#include "studio/commands/CommandBase.h"
#include "studio/commands/CommandFacing.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class StageGroup;
class StageGroupable;

// Adds a stage or stage group to a group's member list (<Add>) or takes it out (<Remove>). Removal never destroys:
// the object leaves the list and the scene, carries the removed mark and keeps its own members, so undo restores
// it whole. `index` starts as all bits set (append, or search on the first removal); each run stores the position
// it used, so later runs restore the same place.
template <CommandFacing F> class CommandStageGroupableAddOrRemove : public CommandBase {
public:
    CommandStageGroupableAddOrRemove(StageGroupable* object, StageGroup* group) : object(object), group(group) {}
    ~CommandStageGroupableAddOrRemove() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    StageGroupable* object;
    StageGroup* group;
    uint64_t index = ~uint64_t(0);
};

// Moves a stage or group inside its group's list. The group's next update keeps sub-groups ahead of stages, so a
// stage moved in front of a group ends up behind it again.
class CommandStageGroupableReorder : public CommandBase {
public:
    CommandStageGroupableReorder(StageGroupable* object, uint64_t from, uint64_t to);
    ~CommandStageGroupableReorder() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    StageGroup* group;
    StageGroupable* object;
    uint64_t from;
    uint64_t to;
};

// Moves a stage or group from its group into another one at a position (clamped; all bits set appends).
class CommandStageGroupableMove : public CommandBase {
public:
    CommandStageGroupableMove(StageGroupable* object, StageGroup* toGroup, uint64_t fromIndex, uint64_t toIndex);
    ~CommandStageGroupableMove() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    StageGroupable* object;
    StageGroup* fromGroup;
    uint64_t fromIndex;
    StageGroup* toGroup;
    uint64_t toIndex;
};

// Dissolves a group into its parent: its members follow the parent's list in their order and the group is
// removed; undo rebuilds the group from the copy of its members taken when the command was made. Made only for
// a group that has a parent.
class CommandStageGroupUngroup : public CommandBase {
public:
    explicit CommandStageGroupUngroup(StageGroup* group);
    ~CommandStageGroupUngroup() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    StageGroup* group;
    StageGroup* parent;
    uint64_t index;
    std::vector<StageGroupable*> children; // outside the pool slot; freed with the command
};

extern template class CommandStageGroupableAddOrRemove<CommandFacing::Add>;
extern template class CommandStageGroupableAddOrRemove<CommandFacing::Remove>;

} // namespace Tulm::Studio::IntegrationUI
