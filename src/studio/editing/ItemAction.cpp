/*
 * Creates, removes and moves items, removes assets and disposes of projects, passing the document
 * edits on as commands. Removal and reordering first find where the item stands in its layer's
 * list, because those commands take the index; an item not found there gives false and no command.
 * RemoveObject works out the kind of object and hands groupable objects and layers to their own
 * actions. A queued removal leaves kRemovalQueued on the object, which makes a second RemoveObject
 * call refuse it.
 */
#include "studio/editing/ItemAction.h"

#include "studio/core/ActionSupport.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/editing/LayerAction.h"
#include "studio/editing/StageAction.h"
#include "studio/commands/CommandAssetAddOrRemove.h"
#include "studio/commands/CommandItemAddOrRemove.h"
#include "studio/commands/CommandItemMove.h"
#include "studio/commands/CommandItemReorder.h"
#include "studio/document/Asset.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/ItemAssetable.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroupable.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/VectorMapItem.h"

#include <algorithm>
#include <vector>

namespace Tulm::Studio::IntegrationUI::ItemAction {

namespace {

// Gives NotInList for a null layer or item, so callers may pass an item's layer() unchecked.
uint64_t positionIn(const Layer* layer, const Item* item) {
    if (!layer || !item) {
        return NotInList;
    }
    // The order number is where the item stood at the layer's last update. Removals since then moved it toward the
    // front by as many places as the last look-up found (one more each time a selection is swept in list order):
    // look there first, then search.
    static const Layer* lastLayer = nullptr;
    // The shift is only a guess: a candidate counts when the list really holds the item there, so
    // a stale value costs a search and not a wrong index. lastLayer is compared but not
    // dereferenced, so it may outlive its layer.
    static int64_t lastShift = 0;
    const std::vector<Item*>& items = layer->items;
    const int64_t hint = item->orderNumber;
    const int64_t shift = layer == lastLayer ? lastShift : 0;
    // With order number 7 and a last shift of 1, places 6, 5 and 7 are tried; a hit at 5 stores a
    // shift of 2 for the next call. The range check has to come before the list access, since hint
    // - shift can fall below zero.
    for (int64_t candidate : {hint - shift, hint - shift - 1, hint}) {
        if (candidate >= 0 && candidate < int64_t(items.size()) && items[size_t(candidate)] == item) {
            lastLayer = layer;
            lastShift = hint - candidate;
            return uint64_t(candidate);
        }
    }
    const uint64_t found = PositionIn(items, item);
    if (found != NotInList) {
        lastLayer = layer;
        lastShift = hint - int64_t(found);
    }
    return found;
}

bool refused(const Identifiable* object) {
    return !object || (object->state & (Statable::Removed | Statable::Immutable | kRemovalQueued)) != 0;
}

Item* createForAsset(Asset* asset, Layer* layer, const std::type_info& type, int32_t itemType,
                     const std::string& name) {
    if (!asset) {
        return nullptr;
    }
    // Applied at once rather than queued, so the add command has already run when the asset is set
    // and update() is called below.
    Item* item = CreateItem(layer, type, itemType, name.empty() ? asset->name : name, true);
    if (!item) {
        return nullptr;
    }
    if (ItemAssetable* assetable = item->asItemAssetable(); assetable && assetable->asset.target() != asset) {
        assetable->asset.set(asset);
    }
    item->pendingFlags = ~0u;
    item->update();
    return item;
}

// Queues the removal of each live edge of the node, each from the layer it stands in.
void queueEdgeRemovals(GraphNodeItem* node) {
    // The loop runs over a copy, so a change to node->edges while removals are issued cannot
    // invalidate it.
    std::vector<GraphEdgeItem*> edges(node->edges.begin(), node->edges.end());
    for (GraphEdgeItem* edge : edges) {
        // An edge between two nodes that are both being removed is met twice; the mark from the
        // first pass makes the second skip it.
        if (refused(edge) || edge->isRemoved()) {
            continue;
        }
        // The edges are queued even when the node itself is removed at once.
        if (RemoveItem(edge->layer(), edge, false)) {
            edge->state |= kRemovalQueued;
        }
    }
}

} // namespace

Item* CreateItem(Layer* layer, const std::type_info& type, int32_t itemType, const std::string& name, bool applyNow) {
    Project* project = layer ? layer->project() : nullptr;
    // Checked before anything is created, so a layer that does not accept the type leaves no stray
    // object behind.
    if (!project || !Layer::Accepts(layer, itemType)) {
        return nullptr;
    }
    Statable* made = project->create(type, name, -1, Uuid{});
    Identifiable* identifiable = made ? made->asIdentifiable() : nullptr;
    Item* item = identifiable ? identifiable->asItem() : nullptr;
    if (!item) {
        return nullptr;
    }
    // With applyNow false, the returned item is not yet in the layer's list; it gets there when
    // the command runs.
    IssueCommand<CommandItemAddOrRemove<CommandFacing::Add>>(applyNow, project, layer, item);
    return item;
}

Item* CreateModelItem(Asset* asset, Layer* layer, const std::string& name) {
    return createForAsset(asset, layer, typeid(ModelItem), ItemType::Model, name);
}
Item* CreateImageItem(Asset* asset, Layer* layer, const std::string& name) {
    return createForAsset(asset, layer, typeid(ImageItem), ItemType::Image, name);
}
Item* CreatePointCloudItem(Asset* asset, Layer* layer, const std::string& name) {
    return createForAsset(asset, layer, typeid(PointCloudItem), ItemType::PointCloud, name);
}
Item* CreateStreetViewItem(Asset* asset, Layer* layer, const std::string& name) {
    return createForAsset(asset, layer, typeid(StreetViewItem), ItemType::StreetView, name);
}
Item* CreateVectorMapItem(Asset* asset, Layer* layer, const std::string& name) {
    return createForAsset(asset, layer, typeid(VectorMapItem), ItemType::VectorMap, name);
}

bool RemoveItem(Layer* layer, Item* item, bool applyNow) {
    const uint64_t at = positionIn(layer, item);
    if (at == NotInList) {
        return false;
    }
    IssueCommand<CommandItemAddOrRemove<CommandFacing::Remove>>(applyNow, item, at);
    return true;
}

bool RemoveObject(Project* project, Identifiable* object, bool applyNow) {
    if (refused(object)) {
        return false;
    }
    if (Item* item = object->asItem()) {
        bool done;
        // The order of these tests decides the route: a later cast is tried only when the earlier
        // ones gave null, and RemoveItem is the fallback for the remaining items.
        if (StageGroupable* member = object->asStageGroupable()) {
            done = StageAction::RemoveStageGroupable(member, applyNow);
        } else if (Layer* layer = object->asLayer()) {
            done = LayerAction::RemoveLayer(layer->stage, layer, applyNow);
        } else if (GraphNodeItem* node = object->asGraphNodeItem()) {
            queueEdgeRemovals(node);
            done = RemoveItem(node->layer(), node, applyNow);
        } else {
            done = RemoveItem(item->layer(), item, applyNow);
        }
        // The mark says a removal is on its way; a refused removal leaves none.
        if (done && !applyNow) {
            object->state |= kRemovalQueued;
        }
        return done;
    }
    if (Asset* asset = object->asAsset()) {
        IssueCommand<CommandAssetAddOrRemove<CommandFacing::Remove>>(applyNow, asset);
        return true;
    }
    // Objects that are neither items nor assets are offered to the expansions, whose answer is
    // returned; no mark is set here.
    return ExpansionRegistry::instance().removeObject(project, object);
}

bool MoveItem(Layer* target, Item* item, uint64_t position, bool applyNow) {
    if (!target || !item) {
        return false;
    }
    Project* project = item->project();
    if (item->layer() == target) {
        const uint64_t from = positionIn(target, item);
        if (from == NotInList) {
            return false;
        }
        // The list holds at least this item, so size() - 1 cannot wrap round. In a list of 5,
        // position 9 becomes 4.
        IssueCommand<CommandItemReorder>(applyNow, project, item, from,
                                         std::min<uint64_t>(position, target->items.size() - 1));
        return true;
    }
    // The position reaches the command unclamped, and the item's place in its old layer is not
    // looked up here.
    IssueCommand<CommandItemMove>(applyNow, project, item, target, position);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI::ItemAction

namespace Tulm::Studio::IntegrationUI {

void AssetAction::RemoveAsset(Project* project, Asset* asset) {
    if (asset) {
        MapCommands().execute<CommandAssetAddOrRemove<CommandFacing::Remove>>(asset);
    }
}

void ProjectAction::Dispose(Project* project) {
    if (project) {
        // The history points into the project: it goes first.
        MapCommands().clear();
        Project::dispose(project);
    }
}

} // namespace Tulm::Studio::IntegrationUI
