/*
 * Keeps a project's selected objects and its current stage and layer in step. The editing methods
 * change the ordered set, tell live objects to select or deselect, then call Refresh to rebuild
 * the flat list, type bits and hash. Once a frame Update prunes the set, lets the first selected
 * object decide the current stage and layer, and compares the outcome with the previous frame to
 * raise the change flags. Pointers may outlive their objects, so most paths test the liveness
 * record before following one.
 */
#include "studio/document/Selection.h"

#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryBase.h"

#include <algorithm>
#include <bit>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Despite its name, dispose only queries the registry by address and destroys nothing, so a
// deleted object's pointer can be tested without being followed.
bool isLive(const Statable* object) {
    return object && ReferenceInfo::dispose(object);
}

// The order matters: isAlive is a call on the object itself and may run only after the record
// shows that it still exists.
bool isLiveAndAlive(const Statable* object) {
    return isLive(object) && object->isAlive();
}

uint32_t typeBitOf(const Identifiable* object) {
    const TypeFactoryBase* factory = object->typeFactory();
    return factory ? factory->typeBit() : 0;
}

} // namespace

Selection::Selection(Project* owner) : project(owner) {}

void Selection::select(Identifiable* object) {
    if (object) {
        object->select();
    }
}

void Selection::deselect(Identifiable* object) {
    if (object) {
        object->deselect();
    }
}

void Selection::setCurrentStageGroup(StageGroup* group) {
    if (group != stageGroup) {
        stageGroup = group;
    }
}

// Lasts only while the selection agrees: at the next Update, FixCurrent takes the stage from the
// first selected object if that belongs to another one.
void Selection::setCurrentStage(Stage* value) {
    if (value != stage) {
        stage = value;
    }
}

void Selection::setCurrentLayer(Layer* value) {
    if (value != layer) {
        layer = value;
    }
}

void Selection::Clear() {
    DeselectAll();
    objects.clear();
    changed = nullptr;
    Refresh();
}

// The stored stage index is kept, so the next FixCurrent goes back to the stage at that position
// rather than leaving none current.
void Selection::Reset() {
    stage = nullptr;
    layer = nullptr;
    copy.clear();
    Clear();
    changed = nullptr;
    bits = 0;
    selectionHash = 0;
    typeFilter = -1;
    changeCounter = 0;
}

void Selection::DeselectAll() {
    for (Identifiable* object : objects) {
        // A deleted object is not called; Prune drops it.
        if (isLive(object)) {
            object->deselect();
        }
    }
}

void Selection::Refresh() {
    flat.clear();
    bits = 0;
    // Seeding with the size makes an empty selection hash to 0, the value Reset writes. One live
    // object with id 5 starts from h = 1 and gives 1 ^ (5 + 0x9E3779B9 + 64 + 0) = 0x9E3779FF.
    // Each step mixes in the previous h, so selection order counts too.
    uint32_t h = static_cast<uint32_t>(objects.size());
    for (Identifiable* object : objects) {
        if (isLive(object)) {
            bits |= typeBitOf(object);
            const uint32_t id = static_cast<uint32_t>(object->id);
            // The right shift is done on the signed value and so copies the top bit downwards; an
            // unsigned shift would give other hashes.
            h ^= id + 0x9E3779B9u + (h << 6) + static_cast<uint32_t>(static_cast<int32_t>(h) >> 2);
        }
        flat.push_back(object);
    }
    selectionHash = h;
    if (!isLiveAndAlive(changed)) {
        changed = nullptr;
    }
    if (changed && isLive(stage) && (changed->isLayer() || changed->isStreetViewItem())) {
        stage->rememberSelected(changed);
    }
}

bool Selection::CanSelect(const Identifiable* object) const {
    if (mixedSelectionAllowed) {
        return true;
    }
    // Exactly one bit may be set in the union. With bits 4, an object of bit 4 gives 4 and passes,
    // while one of bit 2 gives 6 and is refused.
    return std::has_single_bit(bits | typeBitOf(object));
}

void Selection::Add(Identifiable* object) {
    if (!isLiveAndAlive(object) || !CanSelect(object)) {
        return;
    }
    if (objects.insert(object).second) {
        object->select();
        Refresh();
    }
    // Adding an object that is already selected leaves the set and hash alone but still makes it
    // the last changed.
    changed = object;
}

// The list must not be the one list() returns, because Clear empties that through Refresh before
// the loop reads it. Entries must be null or existing objects, since they are called without a
// liveness test.
void Selection::Assign(const std::vector<Identifiable*>& list) {
    Clear();
    bool inserted = false;
    for (Identifiable* object : list) {
        // Checked against the emptied selection's bits: every object with a type bit passes.
        if (!object || !CanSelect(object)) {
            continue;
        }
        if (objects.insert(object).second) {
            object->select();
            inserted = true;
        }
        changed = object;
    }
    if (inserted) {
        Refresh();
    }
}

void Selection::Remove(Identifiable* object) {
    auto it = objects.find(object);
    if (it == objects.end()) {
        return;
    }
    objects.erase(it);
    changed = object;
    if (isLive(object)) {
        object->deselect();
    }
    Refresh();
}

void Selection::RemoveMany(Identifiable* const* list, size_t n) {
    bool erased = false;
    for (size_t i = 0; i < n; ++i) {
        auto it = objects.find(list[i]);
        if (it == objects.end()) {
            continue;
        }
        objects.erase(it);
        changed = list[i];
        if (isLive(list[i])) {
            list[i]->deselect();
        }
        erased = true;
    }
    // One Refresh serves the whole batch, as the set look-ups above don't depend on the list, bits
    // or hash it rebuilds.
    if (erased) {
        Refresh();
    }
}

void Selection::Prune() {
    // Runs every frame: the common case, nothing to drop, must not copy the set.
    const bool anyGone =
        std::any_of(objects.begin(), objects.end(), [](const Identifiable* object) { return !isLiveAndAlive(object); });
    if (!anyGone) {
        return;
    }
    ObjectSet kept;
    for (Identifiable* object : objects) {
        if (!isLive(object)) {
            continue;
        }
        if (!object->isAlive()) {
            object->deselect();
            continue;
        }
        // Inserting in iteration order preserves the selection order, on which first() and the
        // hash depend.
        kept.insert(object);
    }
    objects = std::move(kept);
    Refresh();
}

// Needs no CanSelect test, since the set is emptied first and nothing is left to mix with.
void Selection::SelectOnly(Identifiable* object) {
    if (!isLiveAndAlive(object)) {
        return;
    }
    DeselectAll();
    objects.clear();
    objects.insert(object);
    object->select();
    changed = object;
    Refresh();
}

// A selected object is taken out, a compatible one joins the set, and one of another class
// replaces the whole selection instead of being refused as in Add.
void Selection::Toggle(Identifiable* object) {
    if (!isLiveAndAlive(object)) {
        return;
    }
    auto it = objects.find(object);
    if (it != objects.end()) {
        objects.erase(it);
        object->deselect();
    } else if (CanSelect(object)) {
        objects.insert(object);
        object->select();
    } else {
        DeselectAll();
        objects.clear();
        objects.insert(object);
        object->select();
    }
    changed = object;
    Refresh();
}

void Selection::StoreCopy() {
    // Prune does not visit this copy, so its pointers can outlive their objects.
    copy = objects;
}

void Selection::SetTypeFilter(int32_t itemType) {
    typeFilter = itemType;
    // When the current layer doesn't accept the type, the selection is cleared even if the stage
    // turns out to have no suitable layer; the current layer then stays.
    if (!PassesTypeFilter(layer)) {
        SwitchLayerFor(stage, itemType, true);
    }
}

bool Selection::PassesTypeFilter(const Layer* candidate) const {
    return typeFilter == -1 || Layer::Accepts(candidate, typeFilter);
}

Layer* Selection::SwitchLayerFor(Stage* target, int32_t itemType, bool clear) {
    if (!stage || !target) {
        return nullptr;
    }
    if (clear) {
        Clear();
    }
    Layer* found = target->findLayerFor(itemType);
    if (found) {
        layer = found;
    }
    return found;
}

bool Selection::StageOffersFilter(const Stage* candidate) const {
    // These two values pass for any stage, null included; other filters are answered only for the
    // current stage.
    if (typeFilter == -1 || typeFilter == 0) {
        return true;
    }
    if (!candidate || candidate != stage) {
        return false;
    }
    return std::any_of(candidate->layers.begin(), candidate->layers.end(),
                       [this](const Layer* l) { return PassesTypeFilter(l); });
}

bool Selection::InCurrentLayer(const Identifiable* object) const {
    if (!object || !layer) {
        return false;
    }
    if (object->isStage()) {
        return false;
    }
    if (const Layer* own = object->asLayer()) {
        return own == layer;
    }
    const Item* item = object->asItem();
    return item && item->layer() == layer;
}

Stage* Selection::stageAtStoredIndex() const {
    const std::vector<Stage*>& stages = project->stages;
    if (stageIndex >= 0 && static_cast<size_t>(stageIndex) < stages.size()) {
        return stages[static_cast<size_t>(stageIndex)];
    }
    // An index out of range falls back to the last stage: index 3 with three stages left gives
    // stages[2], as when the last of four was deleted.
    return stages.empty() ? nullptr : stages.back();
}

void Selection::FixCurrent() {
    Identifiable* f = first();
    if (!f || !isLive(f)) {
        focused = nullptr;
    } else {
        if (f->isStageGroup()) {
            stage = stageAtStoredIndex();
        } else if (Stage* asStage = f->asStage()) {
            stage = asStage;
            // A selected stage keeps the current layer if it is one of its own, so selecting the
            // stage doesn't throw the user back to the default layer.
            if (!(isLive(layer) && layer->getStage() == asStage)) {
                layer = asStage->defaultLayer();
            }
        } else if (Layer* asLayer = f->asLayer()) {
            layer = asLayer;
            stage = asLayer->stage;
        } else if (Item* item = f->asItem()) {
            layer = item->layer();
            stage = item->getStage();
        } else if (Locatable* locatable = f->asLocatable()) {
            // Null here is temporary: the check below replaces it with the stage's default layer.
            layer = nullptr;
            stage = locatable->getStage();
        }
        if (focused != f || f->isLayer() || f->isStage()) {
            focused = nullptr;
        }
    }
    // Runs after the selection has had its say, because the stage or layer it named may itself be
    // gone. The stage is settled first, as the default layer is asked of it.
    if (!isLiveAndAlive(stage)) {
        stage = stageAtStoredIndex();
        layer = stage ? stage->defaultLayer() : nullptr;
    } else if (!isLiveAndAlive(layer)) {
        layer = stage->defaultLayer();
    }
    if (stage) {
        stageGroup = stage->group();
        const std::vector<Stage*>& stages = project->stages;
        auto it = std::find(stages.begin(), stages.end(), stage);
        // Remembered so that a replacement can be found by position once this stage is deleted.
        stageIndex = it == stages.end() ? -1 : static_cast<int32_t>(it - stages.begin());
    } else {
        stageIndex = -1;
    }
}

// Prune must come first: FixCurrent calls methods on the first selected object, and the hash
// compared below has to reflect the pruned set. The flags hold until the next Update.
void Selection::Update() {
    Prune();
    FixCurrent();
    stageChangedFlag = false;
    layerChangedFlag = false;
    selectionChangedFlag = false;
    spareFlag = false;
    selectionChangedFlag = selectionHash != previous.hash;
    // A change of either one raises both flags, so a new layer on the same stage also reports a
    // stage change.
    if (stage != previous.stage || layer != previous.layer) {
        // The previous ones may have been deleted since the last frame.
        if (isLive(previous.stage)) {
            // Cleared before the current ones are marked, because the same stage can be both
            // previous and current when only the layer changed; the reverse order would strip its
            // mark.
            previous.stage->state &= ~Statable::Reveal;
        }
        if (isLive(previous.layer)) {
            previous.layer->state &= ~Statable::Reveal;
        }
        if (stage) {
            stage->state |= Statable::Reveal;
        }
        if (layer) {
            layer->state |= Statable::Reveal;
        }
        stageChangedFlag = true;
        layerChangedFlag = true;
    }
    previous = Previous{stage, layer, selectionHash};
}

} // namespace Tulm::Studio::IntegrationUI
