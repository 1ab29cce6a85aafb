#pragma once

#include "studio/document/PointerHash.h"

#include <tsl/ordered_set.h>

#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Layer;
class Project;
class Stage;
class StageGroup;

// A project's edit state: the current stage group, stage and layer (where new items go and what the views show
// as current), the selected objects in selection order, the item type the current tool works on and the
// project's change counter. Unless mixed selection is allowed, every selected object is of one class. Update
// runs once per frame, before the editor windows draw, and raises the change flags the windows read.
// Main thread only.
class Selection {
public:
    using ObjectSet = tsl::ordered_set<Identifiable*, PointerHash>;

    explicit Selection(Project* project);

    void Clear();
    void Reset();
    void DeselectAll();
    void Refresh();
    bool CanSelect(const Identifiable* object) const;
    void Add(Identifiable* object);
    void Assign(const std::vector<Identifiable*>& objects);
    void Remove(Identifiable* object);
    void RemoveMany(Identifiable* const* objects, size_t n);
    // Drops objects that were deleted (without calling them) or removed (deselecting them).
    void Prune();
    void SelectOnly(Identifiable* object);
    void Toggle(Identifiable* object);
    void StoreCopy();
    void ClearStoredCopy() { copy.clear(); }
    void SetTypeFilter(int32_t itemType);
    void ClearTypeFilter() { typeFilter = -1; }
    bool PassesTypeFilter(const Layer* layer) const;
    Layer* SwitchLayerFor(Stage* stage, int32_t itemType, bool clear);
    bool StageOffersFilter(const Stage* stage) const;
    bool InCurrentLayer(const Identifiable* object) const;
    // Keeps the current stage and layer consistent with the first selected object and with each other.
    void FixCurrent();
    void Update();

    static void select(Identifiable* object);
    static void deselect(Identifiable* object);

    StageGroup* currentStageGroup() const { return stageGroup; }
    Stage* currentStage() const { return stage; }
    Layer* currentLayer() const { return layer; }
    void setCurrentStageGroup(StageGroup* group);
    void setCurrentStage(Stage* value);
    void setCurrentLayer(Layer* value);
    int32_t currentStageIndex() const { return stageIndex; }

    const ObjectSet& selected() const { return objects; }
    const ObjectSet& storedCopy() const { return copy; }
    const std::vector<Identifiable*>& list() const { return flat; }
    Identifiable* first() const { return objects.empty() ? nullptr : *objects.begin(); }
    Identifiable* lastChanged() const { return changed; }
    uint32_t typeBits() const { return bits; }
    uint32_t hash() const { return selectionHash; }
    bool stageChanged() const { return stageChangedFlag; }
    bool layerChanged() const { return layerChangedFlag; }
    bool selectionChanged() const { return selectionChangedFlag; }

    Identifiable* focused = nullptr;
    bool mixedSelectionAllowed = false;
    int32_t typeFilter = -1;
    int32_t changeCounter = 0;

private:
    // What Update compares with: the previous frame's current stage and layer and selection hash.
    struct Previous {
        Stage* stage = nullptr;
        Layer* layer = nullptr;
        uint32_t hash = 0;
    };

    Stage* stageAtStoredIndex() const;

    Project* project;
    StageGroup* stageGroup = nullptr;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
    ObjectSet copy;
    ObjectSet objects;
    std::vector<Identifiable*> flat;
    Identifiable* changed = nullptr;
    uint32_t bits = 0;
    uint32_t selectionHash = 0;
    bool stageChangedFlag = false;
    bool layerChangedFlag = false;
    bool selectionChangedFlag = false;
    bool spareFlag = false;
    int32_t stageIndex = -1;
    Previous previous;
};

} // namespace Tulm::Studio::IntegrationUI
