/*
 * Creates, finds, updates and finally destroys the objects of a project. create() builds an object
 * through its type's factory and registers it, which files it in the uuid index and the type
 * registry that later lookups and dispose() rely on. update() walks the group tree from root, then
 * refreshes the flat stage lists if the structure changed, then updates the assets and the
 * dictionary. Those flat lists are what visitTree() walks, so it sees a structural change only
 * after they have been rebuilt.
 */
#include "studio/document/Project.h"

#include "studio/document/Asset.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

#include "Tulm/Plan/Plan.h"
#include "Tulm/Scene/Scene.h"

#include <algorithm>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Shared by all projects in the process; setting a hook replaces the one before it.
Project::ObjectCreatedHook& objectCreatedHook() {
    static Project::ObjectCreatedHook hook = nullptr;
    return hook;
}

// Deeper nesting than this only comes from a corrupt tree (a group among its own members); the walks stop there
// instead of running forever.
constexpr int MaxGroupDepth = 1024;

bool isUpdated(const Statable* object) {
    return object->isVisible() && object->isPresent();
}

// The object goes first, so its appendices update against its new state.
template <typename T> void updateWithAppendices(T* object) {
    object->update();
    object->updateAppendices();
}

// A hidden or removed stage or layer also holds back everything below it. The loops go by index
// and read size() anew each round, so they stay valid if an update appends to the list being
// walked.
void updateStage(Stage* stage) {
    if (!isUpdated(stage)) {
        return;
    }
    updateWithAppendices(stage);
    for (size_t i = 0; i < stage->layers.size(); ++i) {
        Layer* layer = stage->layers[i];
        if (!isUpdated(layer)) {
            continue;
        }
        updateWithAppendices(layer);
        for (size_t j = 0; j < layer->items.size(); ++j) {
            Item* item = layer->items[j];
            if (isUpdated(item)) {
                updateWithAppendices(item);
            }
        }
    }
}

void updateGroup(StageGroup* group, int depth) {
    // Root is at depth 0, so groups down to depth 1024 are updated and one at 1025 is not.
    if (depth > MaxGroupDepth || !isUpdated(group)) {
        return;
    }
    updateWithAppendices(group);
    for (size_t i = 0; i < group->members.size(); ++i) {
        StageGroupable* member = group->members[i];
        if (StageGroup* sub = member->asStageGroup()) {
            updateGroup(sub, depth + 1);
        } else if (Stage* stage = member->asStage()) {
            updateStage(stage);
        }
    }
}

} // namespace

Project::Project() : savedSelection(this), uuidIndex(16), current(this) {
    owningProject = this;
    id = 0;
    uuidIndex.max_load_factor(0.5f);
}

Project::~Project() = default;

TypeFactoryBase* Project::typeFactory() const {
    return &ProjectTypeFactory::instance();
}

void Project::setObjectCreatedHook(ObjectCreatedHook hook) {
    objectCreatedHook() = hook;
}

Statable* Project::create(const std::type_info& type, const std::string& name, int32_t objectId,
                          const Uuid& objectUuid) {
    // Remembers the factory of the last type, so that a run of objects of one type needs a single
    // registry search. The comparison is by address; a type_info at another address merely takes
    // the search.
    TypeFactoryBase* factory = &type == lastType ? lastFactory : TypeFactoryRegistry::instance().find(type);
    if (!factory) {
        return nullptr;
    }
    lastType = &type;
    lastFactory = factory;
    Statable* object = factory->create();
    if (!object) {
        return nullptr;
    }
    object->owningProject = this;
    if (Identifiable* identifiable = object->asIdentifiable()) {
        // A nil uuid asks for a fresh one and an id of -1 for the next number. If uid holds 7,
        // fetch_add returns 7, the object gets 8 and uid is left at 8.
        identifiable->uuid = objectUuid.isNil() ? generateUuid() : objectUuid;
        identifiable->id = objectId != -1 ? objectId : uid.fetch_add(1) + 1;
        identifiable->name = name;
        // Uuid, id and name are set before initialize(), which may therefore read them, and the
        // hook gets an object already initialized. Registration follows both.
        identifiable->initialize();
        if (ObjectCreatedHook hook = objectCreatedHook()) {
            hook(*this, *identifiable);
        }
    }
    registerObject(object);
    return object;
}

// Files the object by uuid if it has one, creating the entry on first use; a later object with the
// same uuid takes over entry.object. The type registry takes every object, with or without a uuid.
void Project::registerObject(Statable* object) {
    if (Identifiable* identifiable = object->asIdentifiable()) {
        UuidEntry& entry = uuidIndex[identifiable->uuid];
        entry.object = identifiable;
        if (Item* item = identifiable->asItem()) {
            entry.item = item;
        }
    }
    types.registerObject(object);
}

// Closes the gaps in the ids while keeping their order: 3, 7 and 12 become 1, 2 and 3.
void Project::RenumberIds() {
    std::vector<Identifiable*> objects;
    objects.reserve(uuidIndex.size());
    for (const auto& [key, entry] : uuidIndex) {
        if (entry.object) {
            objects.push_back(entry.object);
        }
    }
    std::sort(objects.begin(), objects.end(),
              [](const Identifiable* a, const Identifiable* b) { return a->id < b->id; });
    int32_t next = 0;
    for (Identifiable* object : objects) {
        object->id = ++next;
    }
    // The counter holds the last id given, so after 1, 2 and 3 the next created object gets 4.
    uid.store(next);
    // The selection's summary hashes the ids of what it holds.
    current.Refresh();
    countChange();
}

Identifiable* Project::findByUuid(const Uuid& key) const {
    auto it = uuidIndex.find(key);
    return it == uuidIndex.end() ? nullptr : it->second.object;
}

Item* Project::findItemByUuid(const Uuid& key) const {
    auto it = uuidIndex.find(key);
    // Null also when the uuid is known but no item was ever registered under it.
    return it == uuidIndex.end() ? nullptr : it->second.item;
}

Asset* Project::findAssetByPath(const std::string& path) const {
    // The dictionary registers assets whatever their state; a removed one is no asset of the project.
    Asset* asset = dictionary.find(path);
    return Statable::checkAlive(asset) ? asset : nullptr;
}

// A visitor that returns false skips what lies below that object, not its siblings; false for the
// project ends the walk.
void Project::visitTree(ProjectVisitor& visitor) {
    if (!visitor.visitProject(*this)) {
        return;
    }
    for (Stage* stage : stages) {
        if (!visitor.visitStage(*stage)) {
            continue;
        }
        for (Layer* layer : stage->layers) {
            if (!visitor.visitLayer(*layer)) {
                continue;
            }
            for (Item* item : layer->items) {
                visitor.visitItem(*item);
            }
        }
    }
}

std::vector<Identifiable*>& Project::nextScratchList() {
    // Hands out the lists in a ring, so a result stays intact only until as many further calls
    // have been made as there are lists. The atomic counter gives simultaneous callers successive
    // slots.
    std::vector<Identifiable*>& list = scratchObjects[(scratchIndex.fetch_add(1) + 1) % scratchObjects.size()];
    list.clear();
    return list;
}

std::vector<Layer*>& Project::nextLayerScratchList() {
    std::vector<Layer*>& list = scratchLayers[(scratchLayerIndex.fetch_add(1) + 1) % scratchLayers.size()];
    list.clear();
    return list;
}

// Returns a copy, so the caller can change links while going through it. The copy lives in a
// scratch list and must not be kept; a target without dependents gives an empty list.
const std::vector<Identifiable*>& Project::dependentsOf(const Identifiable* target) {
    std::vector<Identifiable*>& list = nextScratchList();
    if (const auto* set = links.dependentsOf(target)) {
        list.insert(list.end(), set->begin(), set->end());
    }
    return list;
}

void Project::update() {
    updateAppendices();
    // Without a node of its own to hang under, the tree goes under the root of the scene it was made for.
    Tulm::Node* parent = sceneRoot ? sceneRoot : (scene ? scene->getRoot() : nullptr);
    if (root && root->getNode() && parent && root->getNode()->getParent() != parent) {
        root->getNode()->setParent(parent);
    }
    if (root) {
        updateGroup(root, 0);
    }
    // Comes after the tree walk, so a structural change flagged during that walk reaches the lists
    // in the same update.
    if (pendingFlags & (StructureChanged | TreeChanged)) {
        pendingFlags &= ~TreeChanged;
        touch();
        pendingFlags &= ~StructureChanged;
        touch();
        rebuildLists();
    }
    for (size_t i = 0; i < assets.size(); ++i) {
        Asset* asset = assets[i];
        if (asset->isPresent()) {
            updateWithAppendices(asset);
        }
    }
    dictionary.rebuild(*this);
}

// Goes through the tree depth first with its own stack instead of recursion. Hidden stages and
// groups are listed too, unlike in updateGroup(). For members A, a group holding B, and C, the
// stages come out as A, B, C.
void Project::rebuildLists() {
    stages.clear();
    stageGroups.clear();
    if (!root) {
        return;
    }
    std::vector<std::pair<StageGroupable*, int>> pending{{root, 0}};
    while (!pending.empty()) {
        // Copied out of the stack, as pop_back() would leave a reference dangling.
        auto [object, depth] = pending.back();
        pending.pop_back();
        if (Stage* stage = object->asStage()) {
            stages.push_back(stage);
            continue;
        }
        StageGroup* group = object->asStageGroup();
        if (!group || depth > MaxGroupDepth) {
            continue;
        }
        stageGroups.push_back(group);
        // Pushed in reverse so that the members come off in their order.
        for (auto it = group->members.rbegin(); it != group->members.rend(); ++it) {
            pending.emplace_back(*it, depth + 1);
        }
    }
}

void Project::dispose(Project* project) {
    if (!project) {
        return;
    }
    // The plan lets go of the objects before they go.
    if (project->plan) {
        project->plan->reset();
    }
    // The selection and the links point at objects deleted below, so they are emptied while those
    // pointers are still valid.
    project->current.Clear();
    project->current.ClearStoredCopy();
    project->links.clear();
    // Every object registered in the project, also one whose uuid entry a later object took over. Appendices go
    // with their owners; assets last, after everything that shows them.
    std::vector<Statable*> others;
    std::vector<Statable*> assetObjects;
    // Sorted into separate lists first, so that the deletes do not run while the registry is being
    // walked. The project itself is passed over here.
    for (Statable* object : project->types.liveObjects()) {
        if (object == project || object->isAppendix()) {
            continue;
        }
        const Identifiable* identifiable = object->asIdentifiable();
        (identifiable && identifiable->isAsset() ? assetObjects : others).push_back(object);
    }
    for (Statable* object : others) {
        delete object;
    }
    for (Statable* object : assetObjects) {
        delete object;
    }
    // Last, because the objects refer to it through owningProject and the registry they were
    // listed in is its member.
    delete project;
}

} // namespace Tulm::Studio::IntegrationUI
