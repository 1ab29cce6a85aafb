/*
 * Turns clipboard and delete requests on the global context's project into changes of the map, and
 * steps the map history back or forth. A paste reads the selection's stored copy, clones each item
 * through its type factory into the current layer, and then selects the clones. Removal works from
 * a snapshot of the selection and prunes the selection afterwards. Both wrap their commands in one
 * group, so a single undo takes back the whole set. Copying, pasting and removing do nothing
 * without a project.
 */
#include "studio/editing/EditAction.h"

#include "studio/core/ActionSupport.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ItemAction.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/Appendix.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/TypeFactoryBase.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"

#include <math/vec3.h>

#include <cstdlib>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kRemoveIcon = Icons::Remove;

// Linear map from [0, 2147483647] to [-1, 1]: 0 gives -1 and 2147483647 gives 1.
double unitOffset(int r) {
    return 2.0 * double(r) / 2147483647.0 - 1.0;
}

} // namespace

namespace ItemAction {

void Copy() {
    if (Project* project = GlobalContext::Instance()->project) {
        project->selection().StoreCopy();
    }
}

Item* CloneInto(const Item* item, Layer* layer, const std::string& name) {
    // The factories' copies are made as this action's undoable adds.
    TypeFactoryBase::setItemCreator(&CreateItem);
    // A null item takes the same way out as an item without a factory, so callers have one null
    // result to test.
    TypeFactoryBase* factory = item ? item->typeFactory() : nullptr;
    if (!factory) {
        return nullptr;
    }
    Item* copy = factory->cloneItem(item, layer, name);
    if (!copy) {
        return nullptr;
    }
    // An appendix without a factory, or whose factory returns null, is left out; the item's copy
    // is still kept and returned.
    for (const Appendix* appendix : item->appendices()) {
        TypeFactoryBase* appendixFactory = appendix->typeFactory();
        if (Appendix* cloned = appendixFactory ? appendixFactory->cloneAppendix(appendix) : nullptr) {
            copy->attachAppendix(cloned);
        }
    }
    return copy;
}

void Duplicate(bool offset) {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return;
    }
    Selection& selection = project->selection();
    Layer* layer = selection.currentLayer();
    // The list belongs to the project and is reused, so it has to be emptied before copies are
    // gathered in it.
    std::vector<Identifiable*>& copies = project->nextScratchList();
    copies.clear();
    if (layer) {
        // One entry for the whole paste: a bounded history would otherwise push a large paste's first copies out.
        CommandGroup entry(MapCommands(), nullptr, nullptr);
        for (Identifiable* object : selection.storedCopy()) {
            const Item* item = object->asItem();
            // Objects that are not items, and item types the layer refuses, are passed over
            // without ending the paste.
            if (item && Layer::Accepts(layer, item->itemType)) {
                if (Item* copy = CloneInto(item, layer, "")) {
                    copies.push_back(copy);
                }
            }
        }
    }
    if (offset) {
        const int r1 = std::rand();
        [[maybe_unused]] const int r2 = std::rand();
        const int r3 = std::rand();
        // The offset is drawn once and shared, so the copies keep their arrangement relative to
        // each other. The second random value is drawn but not used; y stays 0.
        const filament::math::double3 delta(unitOffset(r1), 0.0, unitOffset(r3));
        for (Identifiable* copy : copies) {
            copy->asItem()->translate(delta);
        }
    }
    // Reached without a current layer too: the list is then empty, and so is the new selection.
    selection.Assign(copies);
}

void RemoveSelected() {
    Project* project = GlobalContext::Instance()->project;
    // Leaves before the group is opened, so an empty selection adds no history entry.
    if (!project || project->selection().selected().empty()) {
        return;
    }
    Selection& selection = project->selection();
    // A copy: a removal may change the selection.
    const std::vector<Identifiable*> objects(selection.selected().begin(), selection.selected().end());
    {
        CommandGroup entry(MapCommands(), TextTable::lookup(TextTable::instance().current(), "Item - Remove Item(s)"),
                           kRemoveIcon);
        for (Identifiable* object : objects) {
            RemoveObject(project, object, true);
        }
    }
    // Stands outside the inner block, so the undo group is already closed when the selection is
    // pruned.
    selection.Prune();
}

} // namespace ItemAction

namespace EditAction {

void Undo() {
    MapCommands().execute<CommandUndo>();
}

void Redo() {
    MapCommands().execute<CommandRedo>();
}

} // namespace EditAction

} // namespace Tulm::Studio::IntegrationUI
