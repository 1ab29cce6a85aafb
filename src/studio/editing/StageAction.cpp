/*
 * Edits a project's tree of stages and stage groups and picks the layer that new drawing goes to.
 * The tree functions check their arguments, work out positions from the parent's member list and
 * hand the change to undoable commands, run at once or deferred by applyNow. Merging has no such
 * choice and runs its commands straight away inside one command group. The default-layer functions
 * issue no commands: they turn a drawing kind, or -1 for the kind in use, into one of three layer
 * fields on the stage.
 */
#include "studio/editing/StageAction.h"

#include "studio/core/ActionSupport.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ToolRules.h"
#include "studio/commands/CommandLayer.h"
#include "studio/commands/CommandStageGroupable.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeMasks.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"

#include <algorithm>
#include <utility>

namespace Tulm::Studio::IntegrationUI::StageAction {

namespace {

// A null group gives NotInList, so callers cover a null object, a parentless one and one missing
// from its parent's list with a single test.
uint64_t positionIn(const StageGroup* group, const StageGroupable* object) {
    return group ? PositionIn(group->members, object) : NotInList;
}

// Whether `group` is `object` or lies anywhere below it.
bool isWithin(const StageGroup* group, const StageGroupable* object) {
    // Climbs the parent chain starting at the group itself. With root > A > B, B is within A and A
    // is within A, but A is not within B; a null group is within nothing.
    for (const StageGroupable* at = group; at; at = at->group()) {
        if (at == object) {
            return true;
        }
    }
    return false;
}

// The project is required even when a parent is given, since it creates the object. The object
// exists before its add command runs, so with applyNow false the caller gets one that is not yet
// in the parent's member list.
template <typename T>
T* createMember(Project* project, const std::string& name, const char* defaultName, StageGroup* parent, bool applyNow) {
    if (!project) {
        return nullptr;
    }
    StageGroup* group = parent ? parent : project->root;
    if (!group) {
        return nullptr;
    }
    T* object = project->create<T>(name.empty() ? std::string(defaultName) : name);
    if (!object) {
        return nullptr;
    }
    IssueCommand<CommandStageGroupableAddOrRemove<CommandFacing::Add>>(applyNow, object, group);
    return object;
}

// Layer types that pair by type alone; Shape layers also need the same name.
bool pairsByType(int32_t type) {
    switch (type) {
    case LayerType::Object:
    case LayerType::Reference:
    case LayerType::Symbol:
    case LayerType::Route:
    case LayerType::Arrow:
    case LayerType::Labeling:
        return true;
    default:
        return false;
    }
}

// Types from 8 up are refused before any name is compared. Two Shape layers named "Walls" and
// "Roof" stay apart, while two Route layers pair whatever their names are.
bool partners(const Layer* target, const Layer* source) {
    if (source->layerType != target->layerType || source->layerType >= 8) {
        return false;
    }
    return pairsByType(source->layerType) || (source->layerType == LayerType::Shape && source->name == target->name);
}

// The stage is touched only for the three known kinds, so a null stage is fine as long as the kind
// is None or unknown.
Layer** defaultSlot(Stage* stage, int32_t kind) {
    switch (kind) {
    case DrawingKind::Geometry:
        return &stage->defaultGeometryLayer;
    case DrawingKind::POI:
        return &stage->defaultPOILayer;
    case DrawingKind::GraphNode:
        return &stage->defaultGraphNodeLayer;
    default:
        return nullptr;
    }
}

int32_t resolve(const Stage* stage, int32_t kind) {
    return kind == -1 ? DrawKind(stage) : kind;
}

} // namespace

Stage* CreateStage(Project* project, const std::string& name, StageGroup* parent, bool applyNow) {
    return createMember<Stage>(project, name, "Stage", parent, applyNow);
}

StageGroup* CreateStageGroup(Project* project, const std::string& name, StageGroup* parent, bool applyNow) {
    return createMember<StageGroup>(project, name, "Stage Group", parent, applyNow);
}

bool RemoveStageGroupable(StageGroupable* object, bool applyNow) {
    // The root group has no parent to take it out of: removing it would take the whole tree with it.
    if (!object || !object->group()) {
        return false;
    }
    // The command is given the parent as it is now, because the object itself is what leaves that
    // group.
    IssueCommand<CommandStageGroupableAddOrRemove<CommandFacing::Remove>>(applyNow, object, object->group());
    return true;
}

bool ReorderStageGroupable(StageGroupable* object, uint64_t position, bool applyNow) {
    StageGroup* group = object ? object->group() : nullptr;
    const uint64_t from = positionIn(group, object);
    if (from == NotInList) {
        return false;
    }
    // In a group of three members a requested position of 10 is passed on as 3.
    IssueCommand<CommandStageGroupableReorder>(applyNow, object, from,
                                               std::min<uint64_t>(position, group->members.size()));
    return true;
}

bool MoveStageGroupable(StageGroupable* object, StageGroup* target, uint64_t position, bool applyNow) {
    StageGroup* group = object ? object->group() : nullptr;
    const uint64_t from = positionIn(group, object);
    // Moving a group into itself or into one of its descendants would close a loop in the parent
    // chain, and walks such as isWithin would then never end.
    if (from == NotInList || !target || isWithin(target, object)) {
        return false;
    }
    IssueCommand<CommandStageGroupableMove>(applyNow, object, target, from,
                                            std::min<uint64_t>(position, target->members.size()));
    return true;
}

StageGroup* GroupStages(Project* project, const std::string& name, StageGroup* parent,
                        const std::vector<StageGroupable*>& members, bool applyNow) {
    // Uses the same fallback to the root as createMember, so the check below tests the group that
    // will really become the parent.
    StageGroup* into = parent ? parent : (project ? project->root : nullptr);
    // Every member is checked before anything is created, so a refused call leaves no empty group
    // behind.
    for (const StageGroupable* member : members) {
        if (!member || isWithin(into, member)) {
            return nullptr;
        }
    }
    CommandGroup entry(MapCommands(), nullptr, nullptr);
    StageGroup* group = CreateStageGroup(project, name, parent, applyNow);
    if (!group) {
        return nullptr;
    }
    // Position k as it is: a deferred group is still empty now, so clamping here would put every member at 0 and
    // reverse them; the move clamps when it runs.
    uint64_t k = 0;
    for (StageGroupable* member : members) {
        // Members that are in no group's list are skipped and use up no position: for X, Y, Z with
        // Y unlisted, X goes to 0 and Z to 1.
        if (positionIn(member->group(), member) != NotInList) {
            IssueCommand<CommandStageGroupableMove>(applyNow, member, group, positionIn(member->group(), member), k++);
        }
    }
    return group;
}

bool Ungroup(StageGroup* group, bool applyNow) {
    // The root is refused because it has no parent to take over its members.
    if (!group || !group->group()) {
        return false;
    }
    IssueCommand<CommandStageGroupUngroup>(applyNow, group);
    return true;
}

bool MergeStage(Stage* target, Stage* source) {
    // A source outside the tree could not be put back by the undo.
    if (!target || !source || target == source || !source->project() || !source->group()) {
        return false;
    }
    Project* project = source->project();
    // Works on a copy, so striking out matched layers leaves the source's own list alone. Every
    // pair is settled before the first command runs or a layer is created, so a layer made below
    // cannot become a partner.
    std::vector<Layer*> unmatched = source->layers;
    std::vector<std::pair<Layer*, Layer*>> pairs; // (source layer, target layer), in the target's list order
    for (Layer* layer : target->layers) {
        auto it = std::find_if(unmatched.begin(), unmatched.end(),
                               [layer](const Layer* candidate) { return partners(layer, candidate); });
        if (it != unmatched.end()) {
            pairs.emplace_back(*it, layer);
            // Each source layer is used once: if the target has two Object layers and the source
            // has one, the first target layer takes it and the second stays as it is.
            unmatched.erase(it);
        }
    }

    CommandGroup entry(MapCommands(), TextTable::lookup(TextTable::instance().current(), "Stage -> Merge"),
                       Icons::Merge);
    for (const auto& [from, into] : pairs) {
        MapCommands().push<CommandLayerMerge>(project, into, from)->redo();
    }
    for (Layer* from : unmatched) {
        // The order number is signed but the parameter is not, so it is raised to 0 first; -1
        // would otherwise turn into a huge position.
        Layer* made = target->createLayer(from->name, uint64_t(std::max(from->orderNumber, 0)), true);
        if (!made) {
            continue;
        }
        made->color = from->color;
        made->setLayerType(from->layerType);
        // Only the Immutable bit is taken from the source layer; the other state bits stay as
        // createLayer set them.
        made->state = (made->state & ~Statable::Immutable) | (from->state & Statable::Immutable);
        MapCommands().push<CommandLayerMerge>(project, made, from)->redo();
    }
    // The source stage leaves the tree last, after its layers have been merged.
    MapCommands().push<CommandStageGroupableAddOrRemove<CommandFacing::Remove>>(source, source->group())->redo();
    return true;
}

// Kinds are tried in the order Geometry, POI, GraphNode, each by selection or by tool. An active
// shape tool therefore gives Geometry even while a POI is selected. Without a stage or project the
// mask is 0 and the tool can still decide.
int32_t DrawKind(const Stage* stage) {
    const Project* project = stage ? stage->project() : nullptr;
    const uint32_t mask = project ? project->selection().typeBits() : 0;
    const GlobalContext* global = GlobalContext::Instance();
    const int32_t tool = global ? global->interactionMode : Tool::Select;
    if (IsTypeMaskOf(mask, "GeometryItem") || tool == Tool::ShapeDrawing || tool == Tool::RectangleDrawing ||
        tool == Tool::EllipseDrawing || tool == Tool::ShapeEditing) {
        return DrawingKind::Geometry;
    }
    if (IsTypeMaskOf(mask, "POIItem") || tool == Tool::POIStamping) {
        return DrawingKind::POI;
    }
    if (IsTypeMaskOf(mask, "GraphNodeItem") || tool == Tool::GraphDrawing) {
        return DrawingKind::GraphNode;
    }
    return DrawingKind::None;
}

Layer* DefaultLayer(const Stage* stage, int32_t kind) {
    if (!stage) {
        return nullptr;
    }
    // The cast only lets this share defaultSlot with the non-const caller; the slot is read here
    // and not written.
    Layer** slot = defaultSlot(const_cast<Stage*>(stage), resolve(stage, kind));
    return slot ? *slot : nullptr;
}

void SetDefaultLayer(Stage* stage, Layer* layer, int32_t kind) {
    if (!stage) {
        return;
    }
    switch (resolve(stage, kind)) {
    case DrawingKind::Geometry:
        stage->setDefaultGeometryLayer(layer);
        break;
    case DrawingKind::POI:
        stage->setDefaultPOILayer(layer);
        break;
    case DrawingKind::GraphNode:
        stage->setDefaultGraphNodeLayer(layer);
        break;
    default:
        break;
    }
}

Layer* CycleDefaultLayer(Stage* stage, int32_t kind, int32_t direction) {
    // The kind is resolved once, so -1 means the same slot for the read and the write below. A
    // null stage becomes None, for which defaultSlot returns null before the stage is used.
    const int32_t resolved = stage ? resolve(stage, kind) : DrawingKind::None;
    if (!defaultSlot(stage, resolved) || !stage->project()) {
        return nullptr;
    }
    // The search runs from the default layer as if it were current, with no type filter; both come back after.
    Selection& selection = stage->project()->selection();
    Layer* savedLayer = selection.currentLayer();
    const int32_t savedFilter = selection.typeFilter;
    selection.setCurrentLayer(DefaultLayer(stage, resolved));
    selection.typeFilter = -1;
    Layer* found = nullptr;
    if (direction == 2) {
        found = stage->nextLayerFor(ItemType::Geometry, false);
    } else if (direction == 1) {
        found = stage->previousLayerFor(ItemType::Geometry, false);
    }
    // A search that finds nothing, or a direction other than 1 or 2, stores null and so clears the
    // default.
    SetDefaultLayer(stage, found, resolved);
    selection.setCurrentLayer(savedLayer);
    selection.typeFilter = savedFilter;
    return found;
}

} // namespace Tulm::Studio::IntegrationUI::StageAction
