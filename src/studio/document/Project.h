#pragma once

#include "studio/document/AssetDictionary.h"
#include "studio/document/DocumentMath.h"
#include "studio/document/Identifiable.h"
#include "studio/document/LinkRegistry.h"
#include "studio/document/LocaleString.h"
#include "studio/document/Selection.h"
#include "studio/document/TypeIndex.h"

#include <tsl/robin_map.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Tulm {
class Context;
class Node;
class Scene;
} // namespace Tulm

namespace Tulm::Coord {
class CRS;
}

namespace Tulm::Plan {
class Plan;
}

namespace Tulm::Studio::IntegrationUI {

class AnnotationItem;
class Asset;
class Item;
class Layer;
class Stage;
class StageGroup;

// Walks the project tree (Project::visitTree); a callback answering false skips what lies below.
class ProjectVisitor {
public:
    virtual ~ProjectVisitor() = default;
    virtual bool visitProject(Project& project) { return true; }
    virtual bool visitStage(Stage& stage) { return true; }
    virtual bool visitLayer(Layer& layer) { return true; }
    virtual void visitItem(Item& item) {}
};

// The open document and the registry of its objects: it owns the tree of stage groups, stages, layers and items
// and the assets, makes every object through its type factory (giving uuid and id), indexes them by uuid and by
// type with per-type change hashes, keeps the link registry and the Selection, and updates the visible, present
// parts of the tree once per frame. Objects are never deleted while it is open; removal is their undoable
// removed mark, and `dispose` deletes them with the project. Main thread only, except the id counter, which is
// atomic.
class Project : public Identifiable {
public:
    // Told about every new Identifiable after its initialize; the application shell points it at the enabled
    // expansions.
    using ObjectCreatedHook = void (*)(Project& project, Identifiable& object);

    // Pending-update bits: the flat stage and group lists must be rebuilt.
    enum PendingBits : uint32_t {
        StructureChanged = 0x10,
        TreeChanged = 0x40, // a group re-sorted its members
    };

    Project();
    // Releases the project's own tables; the objects they point to are deleted by `dispose`, not here.
    ~Project() override;

    const std::type_info& typeInfo() const override { return typeid(Project); }
    const char* typeName() const override { return "Project"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Project"; }

    const Project* asProject() const override { return this; }
    Project* asProject() override { return this; }
    bool isProject() const override { return true; }

    // Once per frame, after Selection::Update.
    void update() override;

    // A new object of the class in this project, or null when the class has no factory. An Identifiable gets the
    // uuid (a new random one when nil), the id (the next one when -1) and the name, is initialized and announced;
    // every object is then registered.
    Statable* create(const std::type_info& type, const std::string& name, int32_t id, const Uuid& uuid);
    template <typename T> T* create(const std::string& name, int32_t id = -1, const Uuid& uuid = Uuid{}) {
        Statable* made = create(typeid(T), name, id, uuid);
        return made ? static_cast<T*>(made) : nullptr;
    }
    void registerObject(Statable* object);
    bool isRegistered(const Statable* object) const { return types.isRegistered(object); }

    Identifiable* findByUuid(const Uuid& uuid) const;
    Item* findItemByUuid(const Uuid& uuid) const;
    Asset* findAssetByPath(const std::string& path) const;
    void visitTree(ProjectVisitor& visitor);
    // The target's dependents in the next of 16 scratch lists, valid until the ring comes round again.
    const std::vector<Identifiable*>& dependentsOf(const Identifiable* target);
    // The next of the 16 scratch lists, emptied.
    std::vector<Identifiable*>& nextScratchList();

    // The next of the 16 scratch lists of layers, emptied; the layer finders fill them.
    std::vector<Layer*>& nextLayerScratchList();

    // Deletes every object of the project, then the project itself.
    static void dispose(Project* project);

    TypeIndex& typeIndex() { return types; }
    const TypeIndex& typeIndex() const { return types; }
    LinkRegistry& linkRegistry() { return links; }
    Selection& selection() { return current; }
    const Selection& selection() const { return current; }
    AssetDictionary& assetDictionary() { return dictionary; }

    // Incremented by every touch of an object of this project; kept in the Selection.
    int32_t changeCounter() const { return current.changeCounter; }
    // Counts one change and answers the new counter value.
    int32_t countChange() { return ++current.changeCounter; }

    // Gives the registered objects the ids 1 to n in the order of their current ids (ties in any order) and makes
    // n the last id handed out. Objects are held by pointer and by uuid, so nothing that refers to them changes;
    // the new ids are a change of the document.
    void RenumberIds();

    // The last id handed out.
    int32_t uidCounter() const { return uid.load(); }
    void setUidCounter(int32_t value) { uid.store(value); }

    static void setObjectCreatedHook(ObjectCreatedHook hook);

    int32_t version = 0;
    std::vector<Stage*> stages; // every stage, tree pre-order
    std::vector<Asset*> assets; // in the order added
    StageGroup* root = nullptr;
    std::vector<StageGroup*> stageGroups; // root first, tree pre-order
    const Tulm::Coord::CRS* crs = nullptr;
    int32_t crsType = 0; // 3: a custom definition the file carries
    double3 crsOffset{0.0};
    // What the property panel offers as the target of a CRS conversion; reading sets both to the file's CRS.
    const Tulm::Coord::CRS* targetCrs = nullptr;
    double3 targetCrsOffset{0.0};
    // Set by the property panel while the target setting differs from the applied one; cleared by Cancel and by
    // the conversion command.
    bool crsChangePending = false;
    std::vector<AnnotationItem*> annotationPrototypes;
    // Index in annotationPrototypes of the current label template, -1 for none.
    int32_t currentPrototype = -1;
    std::string syncProject;
    std::string syncSnapshot;
    std::string filePath; // the base of every relative asset path
    uint32_t fileChecksum = 0; // CRC-32 of the file as last read or written; 0 without one
    LocaleConfig localeConfig;
    Tulm::Context* context = nullptr;
    Tulm::Scene* scene = nullptr;
    // The plan that shows the project; reset when the project goes.
    Tulm::Plan::Plan* plan = nullptr;
    // The node the root group's node is attached under every frame; when null, the root of `scene`.
    Tulm::Node* sceneRoot = nullptr;
    // Stored and restored by the street-view mode toggle.
    Selection savedSelection;
    std::string label = "Label";

private:
    void updateTree();
    void rebuildLists();

    TypeIndex types;
    LinkRegistry links;
    AssetDictionary dictionary;
    // Per uuid, the object registered last under it and the item registered last under it (null when only other
    // objects were): one look-up per registration serves both finds.
    struct UuidEntry {
        Identifiable* object = nullptr;
        Item* item = nullptr;
    };
    tsl::robin_map<Uuid, UuidEntry, UuidHash> uuidIndex;
    // The factory found last: objects come in runs of one class, and the registry hashes the class's name.
    const std::type_info* lastType = nullptr;
    TypeFactoryBase* lastFactory = nullptr;
    std::atomic<int32_t> uid{0};
    Selection current;
    std::array<std::vector<Identifiable*>, 16> scratchObjects;
    std::atomic<uint32_t> scratchIndex{0};
    std::array<std::vector<Layer*>, 16> scratchLayers;
    std::atomic<uint32_t> scratchLayerIndex{0};
};

} // namespace Tulm::Studio::IntegrationUI
