#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Layer;
class Project;
class Stage;
class StageGroup;
class StageGroupable;

// The kind of plannable object the user works on: what the selection holds, else what the current tool draws.
struct DrawingKind {
    enum : int32_t { None = 0, Geometry = 1, POI = 2, GraphNode = 3 };
};

// The structure actions on stage groups and stages. None changes the document itself: each issues the matching
// undoable command, applied at once (`applyNow`) or at the next flush. A group that would end up inside itself, the
// root group and a stage merged into itself are refused with no command. Main thread only.
namespace StageAction {

// A new stage ("Stage" when the name is empty) or stage group ("Stage Group") appended to `parent` (the project's
// root group when null).
Stage* CreateStage(Project* project, const std::string& name, StageGroup* parent, bool applyNow);
StageGroup* CreateStageGroup(Project* project, const std::string& name, StageGroup* parent, bool applyNow);
// False for null or for the root group.
bool RemoveStageGroupable(StageGroupable* object, bool applyNow);
// To `position` in its own group, clamped to the member count; false outside a group's list.
bool ReorderStageGroupable(StageGroupable* object, uint64_t position, bool applyNow);
// Into `target` at `position`, clamped to the target's member count (all bits set appends); false outside a
// group's list, or when `target` is the object or lies inside it.
bool MoveStageGroupable(StageGroupable* object, StageGroup* target, uint64_t position, bool applyNow);
// A new group in `parent` holding the members in their order, as one history entry; null when a member is null,
// the parent itself or one of its ancestors.
StageGroup* GroupStages(Project* project, const std::string& name, StageGroup* parent,
                        const std::vector<StageGroupable*>& members, bool applyNow);
// Dissolves the group into its parent; false for a group without a parent (the root).
bool Ungroup(StageGroup* group, bool applyNow);
// "Stage -> Merge": the source's layers go into the target's partner layers (same type; Shape layers also by
// name; General and expansion layers never pair) or into new layers made like them, and the source leaves the
// tree, all as one history entry. False, with no command, for null stages, a stage merged into itself or a source
// outside the tree.
bool MergeStage(Stage* target, Stage* source);
// A new stage from the registered template, with fresh uuids and ids, in the project's current stage group (the
// root group when there is none), recorded as one history entry; null for an unknown name or a text that does not
// read.
Stage* CreateStageFromTemplate(const std::string& name, Project* project);

// The drawing kind from the selection's type bits and the current tool; None when neither names one.
int32_t DrawKind(const Stage* stage);
// The stage's default layer for the kind (-1: DrawKind); null for kind None or an unknown kind.
Layer* DefaultLayer(const Stage* stage, int32_t kind);
void SetDefaultLayer(Stage* stage, Layer* layer, int32_t kind);
// Steps the kind's default layer to the next (direction 2) or previous (1) layer that takes geometry, without
// wrapping: past the end the kind has none, and the next step starts again from the first.
Layer* CycleDefaultLayer(Stage* stage, int32_t kind, int32_t direction);

} // namespace StageAction

} // namespace Tulm::Studio::IntegrationUI
