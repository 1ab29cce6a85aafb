// The project file's document structure: the records of Project, StageGroup, Stage and Layer, and the order in
// which reading makes, fills and links the objects.
#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/ScratchText.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/TypeFactoryRegistry.h"
#include "studio/document/VectorMapItem.h"
#include "studio/document/detail/ItemRecordFeed.h"
#include "studio/document/JsonRead.h"
#include "studio/document/RecordSupport.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/Coord/CRSCatalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#ifndef VELMORA_VERSION_MAJOR
// A build that sets no version writes "0.0.0-0" as the client. MAJOR stands for all three here: a
// build that defines it has to define MINOR and PATCH too, while BUILD is looked at by itself.
#define VELMORA_VERSION_MAJOR 0
#define VELMORA_VERSION_MINOR 0
#define VELMORA_VERSION_PATCH 0
#endif
#ifndef VELMORA_VERSION_BUILD
#define VELMORA_VERSION_BUILD 0
#endif

namespace Tulm::Studio::IntegrationUI {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The labels of the CRS types, also the keys under which reading enters a custom CRS.
constexpr const char* CRSTypeLabels[] = {"Authorized", "ENU (Topcentric)", "Orthographic", "User (proj-string)"};

// Bounds the climb in attachOrphanGroups, which would not end where groups name each other as
// parents in a circle.
constexpr int MaxGroupDepth = 1024;

// Records of the live, alive objects of a list, written by their class's record.
template <typename T> void writeList(const std::vector<T*>& objects, ordered_json& out, const void* options) {
    // Uses the record of the list's static type T, where Records::writeItems goes by each item's
    // own class. A list with nothing to write still gives an array, which readList needs.
    out = ordered_json::array();
    for (const T* object : objects) {
        if (!Statable::checkAlive(object)) {
            continue;
        }
        ordered_json record;
        if (Record<T, ProjectFileDialect>::write(*object, record, options)) {
            out.push_back(std::move(record));
        }
    }
}

// Resolves, reads and attaches each record of a list, appending the objects. A record for which no object results
// is skipped; one that does not read fails the list.
template <typename T, typename As>
bool readList(const json& list, std::vector<T*>& objects, Provider* provider, void* context, As as) {
    if (!list.is_array()) {
        return false;
    }
    // The old pointers go before the first record is read. After a failure the list holds the
    // objects read up to then.
    objects.clear();
    objects.reserve(list.size());
    for (const json& record : list) {
        Identifiable* found = Records::resolveRecord(provider, typeid(T), record);
        // `as` narrows the object to T; where it gives null, the record is skipped like an
        // unresolved one.
        T* object = found ? as(found) : nullptr;
        if (!object) {
            continue;
        }
        if (!Record<T, ProjectFileDialect>::read(*object, record, provider, context)) {
            return false;
        }
        // Attached only once its record has been read, so the provider gets an object whose fields
        // are filled.
        provider->attach(object);
        objects.push_back(object);
    }
    return true;
}

// The classes a layer's "items" never hold: an item record naming one of them is skipped, so that no structure
// object (or a project) ends up among a layer's items.
bool isStructureClass(const std::type_info& type) {
    // void stands for a record whose class itemClass could not tell.
    return type == typeid(Project) || type == typeid(Asset) || type == typeid(Stage) || type == typeid(StageGroup) ||
           type == typeid(Layer) || type == typeid(void);
}

const std::type_info& itemClass(int32_t itemType, const json& record) {
    // The number decides first: a record with the Model number becomes a ModelItem whatever its
    // "type" says. Only for other numbers is the name looked up, and it counts only if the
    // registry also finds an entry for that class.
    switch (itemType) {
    case ItemType::Model:
        return typeid(ModelItem);
    case ItemType::PointCloud:
        return typeid(PointCloudItem);
    case ItemType::Image:
        return typeid(ImageItem);
    case ItemType::Geometry:
        return typeid(GeometryItem);
    case ItemType::POI:
        return typeid(POIItem);
    case ItemType::GraphNode:
        return typeid(GraphNodeItem);
    case ItemType::GraphEdge:
        return typeid(GraphEdgeItem);
    case ItemType::StreetView:
        return typeid(StreetViewItem);
    case ItemType::VectorMap:
        return typeid(VectorMapItem);
    case ItemType::Annotation:
        return typeid(AnnotationItem);
    default:
        break;
    }
    const json* type = Json::member(record, "type");
    if (!type || !type->is_string()) {
        return typeid(void);
    }
    const std::type_info& found = TypeFactoryRegistry::instance().typeByName(type->get_ref<const std::string&>());
    return TypeFactoryRegistry::instance().find(found) ? found : typeid(void);
}

// One item record of a layer: the object found or made for it (null to skip it) or false when it does not read.
bool readItem(Layer& layer, const json& record, Provider* provider, void* context, Item*& item) {
    // Cleared first, because true with a null `item` tells the caller to skip the record, while
    // false fails the whole layer.
    item = nullptr;
    int32_t itemType = 0;
    if (!Json::required(record, "itemType", itemType)) {
        return false;
    }
    const std::type_info& type = itemClass(itemType, record);
    // Tested before an object is resolved, so that no object is made for a record that has no
    // reader.
    if (isStructureClass(type) || !findProjectReader(type)) {
        return true;
    }
    Identifiable* object = nullptr;
    // The provider finds the object or makes it; without a provider, the layer's own project makes
    // a new one. With neither, nothing results and the record is skipped.
    if (provider) {
        object = Records::resolveRecord(provider, type, record);
    } else if (Project* owner = layer.project()) {
        Statable* made = owner->create(type, "", -1, Uuid{});
        object = made ? made->asIdentifiable() : nullptr;
    }
    Item* found = object ? object->asItem() : nullptr;
    // The object itself is tested, besides the class asked for above, and its own class picks the
    // reader below, so that reader and object fit together even if the two classes differ.
    if (!found || found->isStageGroupable() || found->isLayer()) {
        return true;
    }
    DeserializerBase* reader = findProjectReader(found->typeInfo());
    if (!reader) {
        return true;
    }
    if (!reader->deserialize(mostDerived(found), &record, provider, context)) {
        return false;
    }
    if (provider) {
        provider->attach(found);
    }
    item = found;
    return true;
}

void makeDefaultRoot(Project& project, Provider& provider) {
    // Made as a reference without id is, so that it is numbered after the file's own ids.
    Identifiable* made = provider.resolve(typeid(StageGroup), json(uuidToBase64(generateUuid())));
    // The result may be null, and the project then has no root; attachOrphanGroups allows for
    // that.
    StageGroup* root = made ? made->asStageGroup() : nullptr;
    if (root) {
        root->name = "StageGroup (Default)";
        root->pendingFlags = 0xFFFFFFFFu;
        project.stageGroups.push_back(root);
    }
    project.root = root;
}

// A group that a stage or group names but that has no record and no parent of its own would hang outside the
// tree, and everything under it would be left out of the next save: it goes into the root group.
void attachOrphanGroups(Project& project, Provider& provider) {
    if (!project.root) {
        return;
    }
    // A copy of both lists, because the loop below may append to project.stageGroups.
    std::vector<StageGroupable*> members(project.stages.begin(), project.stages.end());
    members.insert(members.end(), project.stageGroups.begin(), project.stageGroups.end());
    for (StageGroupable* member : members) {
        StageGroupable* top = member;
        for (int depth = 0; depth < MaxGroupDepth && top->group(); ++depth) {
            top = top->group();
        }
        StageGroup* group = top->asStageGroup();
        // Skips a stage without a group, whose top is no group; whatever already hangs under the
        // root; a listed group that is its own top; and a circle, where the climb stopped with a
        // parent left. What remains, say a group without a parent that a stage names, is attached.
        if (!group || group == project.root || group == member || top->group()) {
            continue;
        }
        provider.attach(group);
        // Several members can lead to the same group, which is to be listed once.
        if (std::find(project.stageGroups.begin(), project.stageGroups.end(), group) == project.stageGroups.end()) {
            project.stageGroups.push_back(group);
        }
    }
}

// Ids given by the file may lie above the file's own counter; new objects must not repeat them.
void raiseIdCounter(Project& project) {
    // Starts from the counter, so the value is never lowered: with 40 and a highest id of 57 it
    // becomes 57, with 60 it stays 60.
    int32_t highest = project.uidCounter();
    for (const Statable* object : project.typeIndex().liveObjects()) {
        if (const Identifiable* identifiable = object->asIdentifiable()) {
            highest = std::max(highest, identifiable->id);
        }
    }
    project.setUidCounter(highest);
}

bool readCRS(Project& project, const json& crs) {
    // The values are read into locals, and the project is changed only after the last check that
    // can fail. "code" and "offset" must be there; "type" may be missing and then counts as 0.
    std::string code;
    double3 offset(0.0);
    int32_t type = 0;
    const json* offsetValue = Json::member(crs, "offset");
    if (!Json::required(crs, "code", code) || !Json::optional(crs, "type", type) || !offsetValue ||
        !Record<double3, ProjectFileDialect>::read(offset, *offsetValue, nullptr, nullptr)) {
        return false;
    }
    const Tulm::Coord::CRS* found = nullptr;
    // Types 1 to 3 also index CRSTypeLabels, so the range test keeps the index inside the array.
    // Any other number, 7 for instance, is looked up by code and stored as type 0.
    if (type >= 1 && type <= 3) {
        // The custom definition travels in "crs"."definition"; files that carry it in "code" still open.
        std::string definition = code;
        if (!Json::optional(crs, "definition", definition)) {
            return false;
        }
        found = Tulm::Coord::CRSCatalog::append(CRSTypeLabels[type], definition, -1);
        project.crsType = type;
    } else {
        found = Tulm::Coord::CRSCatalog::find(code);
        project.crsType = 0;
    }
    project.crs = found;
    project.targetCrs = found;
    project.crsOffset = offset;
    project.targetCrsOffset = offset;
    return true;
}

} // namespace

void Records::writeItems(const Layer& layer, ordered_json& out, const void* options) {
    out = ordered_json::array();
    for (const Item* item : layer.items) {
        if (!Statable::checkAlive(item)) {
            continue;
        }
        ordered_json record;
        // writeDynamic goes by the item's own class, since one layer can hold several kinds; an
        // item it cannot write is left out of the array.
        if (Records::writeDynamic(*item, record, options)) {
            out.push_back(std::move(record));
        }
    }
}

bool Record<StageGroup, ProjectFileDialect>::write(const StageGroup& group, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(group, out, options);
    Records::writeReference(group.group(), out["stageGroup"]);
    return true;
}

bool Record<StageGroup, ProjectFileDialect>::read(StageGroup& group, const json& record, Provider* provider,
                                                  void* context) {
    if (!Record<Item, ProjectFileDialect>::read(group, record, provider, context)) {
        return false;
    }
    if (const json* parent = Json::member(record, "stageGroup")) {
        // The reference may name a group whose own record is read later or is not in the file at
        // all; attachOrphanGroups looks after the second case. One that resolves to nothing leaves
        // the group without a parent, while an absent key leaves the parent as it is.
        Identifiable* found = Records::resolve(provider, typeid(StageGroup), *parent);
        group.setGroup(found ? found->asStageGroup() : nullptr);
    }
    return true;
}

bool Record<Stage, ProjectFileDialect>::write(const Stage& stage, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(stage, out, options);
    Record<LocaleString, ProjectFileDialect>::write(stage.label, out["label"], options);
    Record<float2, ProjectFileDialect>::write(stage.clipRangeY, out["clipRangeY"], options);
    Records::writeReference(stage.group(), out["stageGroup"]);
    out["elevation"] = Json::finite(stage.elevation);
    out["height"] = Json::finite(stage.height);
    out["usage"] = stage.usage;
    writeList(stage.layers, out["layers"], options);
    return true;
}

bool Record<Stage, ProjectFileDialect>::read(Stage& stage, const json& record, Provider* provider, void* context) {
    if (!Record<Item, ProjectFileDialect>::read(stage, record, provider, context)) {
        return false;
    }
    // "label", "clipRangeY" and "stageGroup" may be missing and then keep their values; of the
    // stage's own keys only "layers" must be there. It comes last, so the stage's other fields are
    // filled while its layers are read.
    if (const json* label = Json::member(record, "label");
        label && !Record<LocaleString, ProjectFileDialect>::read(stage.label, *label, provider, context)) {
        return false;
    }
    if (const json* range = Json::member(record, "clipRangeY");
        range && !Record<float2, ProjectFileDialect>::read(stage.clipRangeY, *range, provider, context)) {
        return false;
    }
    if (const json* parent = Json::member(record, "stageGroup")) {
        Identifiable* found = Records::resolve(provider, typeid(StageGroup), *parent);
        stage.setGroup(found ? found->asStageGroup() : nullptr);
    }
    if (!Json::optional(record, "elevation", stage.elevation) || !Json::optional(record, "height", stage.height) ||
        !Json::optional(record, "usage", stage.usage)) {
        return false;
    }
    const json* layers = Json::member(record, "layers");
    return layers && readList(*layers, stage.layers, provider, context, [](Identifiable* o) { return o->asLayer(); });
}

bool Record<Layer, ProjectFileDialect>::write(const Layer& layer, ordered_json& out, const void* options) {
    Record<Item, ProjectFileDialect>::write(layer, out, options);
    out["layerType"] = layer.layerType;
    const auto* deferring = static_cast<const Records::WriteOptions*>(options);
    if (deferring && deferring->deferredItems) {
        // An empty placeholder takes the items' place. Its binary subtype is the index the layer
        // is about to get in deferredItems, 0 for the first and 1 for the second, so the size must
        // be taken before push_back.
        out["items"] = ordered_json::binary({}, deferring->deferredItems->size());
        deferring->deferredItems->push_back(&layer);
    } else {
        Records::writeItems(layer, out["items"], options);
    }
    out["usage"] = layer.usage;
    out["hint"] = layer.hint;
    Records::writeReference(layer.stage, out["stage"]);
    Record<float3, ProjectFileDialect>::write(layer.color, out["color"], options);
    return true;
}

bool Record<Layer, ProjectFileDialect>::read(Layer& layer, const json& record, Provider* provider, void* context) {
    int32_t layerType = 0;
    const json* color = Json::member(record, "color");
    const json* items = Json::member(record, "items");
    if (!Record<Item, ProjectFileDialect>::read(layer, record, provider, context) ||
        !Json::required(record, "layerType", layerType)) {
        return false;
    }
    layer.setLayerType(layerType);
    if (!color || !Record<float3, ProjectFileDialect>::read(layer.color, *color, provider, context) || !items ||
        !(items->is_array() || items->is_binary())) {
        return false;
    }
    // Shared by both forms of "items". An item that is not present has been read all the same; it
    // is just not listed in the layer.
    auto readElement = [&](const json& element) {
        Item* item = nullptr;
        if (!readItem(layer, element, provider, context, item)) {
            return false;
        }
        if (item && item->isPresent()) {
            layer.items.push_back(item);
        }
        return true;
    };
    layer.items.clear();
    if (items->is_binary()) {
        // A skeleton's placeholder: the records come one at a time from the feed, which lets each go once read.
        ItemRecordFeed* feed = provider ? provider->itemFeed : nullptr;
        // Without a feed the records cannot be reached; failing here keeps the layer from passing
        // for an empty one.
        if (!feed) {
            return false;
        }
        // The placeholder's subtype says which of the feed's lists belongs to this layer.
        const uint64_t list = items->get_binary().subtype();
        const size_t count = feed->count(list);
        layer.items.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            // The element is used up before the next call, since the feed may let go of it then.
            // Running dry before `count` fails the layer.
            const json* element = feed->next(list);
            if (!element || !readElement(*element)) {
                return false;
            }
        }
    } else {
        layer.items.reserve(items->size());
        for (const json& element : *items) {
            if (!readElement(element)) {
                return false;
            }
        }
    }
    if (!Json::optional(record, "usage", layer.usage)) {
        return false;
    }
    if (const json* stage = Json::member(record, "stage")) {
        Identifiable* found = Records::resolve(provider, typeid(Stage), *stage);
        layer.stage = found ? found->asStage() : nullptr;
    }
    if (!Json::member(record, "hint")) {
        layer.hint = -1; // the loader's upgrade gives such layers a hint
        return true;
    }
    return Json::optional(record, "hint", layer.hint);
}

bool Record<Project, ProjectFileDialect>::write(const Project& project, ordered_json& out, const void* options) {
    Record<Identifiable, ProjectFileDialect>::write(project, out, options);
    out["version"] = project.version;
    writeList(project.stageGroups, out["stageGroups"], options);
    Records::writeReference(project.root, out["root"]);
    writeList(project.stages, out["stages"], options);
    writeList(project.assets, out["assets"], options);
    // The [] of ordered_json makes "data" and "prototype" as objects on the way.
    writeList(project.annotationPrototypes, out["data"]["prototype"]["annotation"], options);

    // A custom CRS keeps its type, and its definition goes beside it, so that the next read finds it again.
    ordered_json& crs = out["crs"] = ordered_json::object();
    // ordered_json keeps its members in a vector, so a new key in `out` can move the others:
    // `crs`, like `sync` and `meta` below, must not be used once another key has been added to
    // `out`.
    const bool custom = project.crs && project.crsType >= 1 && project.crsType <= 3;
    // Without a CRS the code is empty and the type 0, whatever crsType says.
    crs["code"] = project.crs ? project.crs->key : std::string();
    crs["type"] = project.crs ? project.crsType : 0;
    Record<double3, ProjectFileDialect>::write(project.crsOffset, crs["offset"], options);
    if (custom) {
        crs["definition"] = project.crs->definition;
    }
    // Type 3 puts its definition at the top level as well; types 1 and 2 have it only under "crs".
    if (project.crs && project.crsType == 3) {
        out["definition"] = project.crs->definition;
    }

    ordered_json& sync = out["sync"] = ordered_json::object();
    sync["project"] = project.syncProject;
    sync["snapshot"] = project.syncSnapshot;

    ordered_json& meta = out["meta"] = ordered_json::object();
    meta["uid"] = project.uidCounter();
    // Set to null to hold its place: ordered_json keeps the order of insertion, so "locale" stands
    // between "uid" and "client" although it is filled last.
    meta["locale"] = nullptr;
    char* client = ScratchText::next();
    std::snprintf(client, ScratchText::Capacity, "%d.%d.%d-%d", VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR,
                  VELMORA_VERSION_PATCH, VELMORA_VERSION_BUILD);
    // The assignment copies the text into a JSON string, so the record does not depend on the
    // scratch buffer afterwards.
    meta["client"] = client;
    Record<LocaleConfig, ProjectFileDialect>::write(project.localeConfig, meta["locale"], options);
    return true;
}

// The order matters: assets before the items that show them, the root before the groups and stages that hang
// under it, "meta"."uid" last, so that objects made during the read draw ids from the counter as it is then.
bool Record<Project, ProjectFileDialect>::read(Project& project, const json& record, Provider* provider,
                                               void* context) {
    if (!Record<Identifiable, ProjectFileDialect>::read(project, record, provider, context)) {
        return false;
    }
    // The project takes its uuid from the record here, which the Identifiable part leaves to the
    // provider. One that is not a string is passed over.
    if (const json* uuid = Json::member(record, "uuid"); uuid && uuid->is_string()) {
        project.uuid = uuidFromBase64(uuid->get_ref<const std::string&>());
    }
    if (!Json::optional(record, "version", project.version)) {
        return false;
    }
    const json* assets = Json::member(record, "assets");
    const json* stages = Json::member(record, "stages");
    const json* meta = Json::member(record, "meta");
    // Checked before any list is read, so that a record lacking one of these leaves the project's
    // lists alone. Later failures return with the project partly read.
    if (!assets || !stages || !meta || !provider) {
        return false;
    }
    if (!readList(*assets, project.assets, provider, context, [](Identifiable* o) { return o->asAsset(); })) {
        return false;
    }
    project.root = nullptr;
    if (const json* root = Json::member(record, "root")) {
        // Gets the root by its reference alone; its fields are filled when its record turns up in
        // "stageGroups".
        Identifiable* found = provider->resolve(typeid(StageGroup), *root);
        project.root = found ? found->asStageGroup() : nullptr;
        if (project.root) {
            project.root->pendingFlags = 0xFFFFFFFFu;
        }
    }
    if (!project.root) {
        makeDefaultRoot(project, *provider);
    }
    if (const json* groups = Json::member(record, "stageGroups")) {
        if (!readList(*groups, project.stageGroups, provider, context,
                      [](Identifiable* o) { return o->asStageGroup(); })) {
            return false;
        }
    }
    // This reads the whole tree below: each stage reads its layers, and each layer its items,
    // through the same provider and context.
    if (!readList(*stages, project.stages, provider, context, [](Identifiable* o) { return o->asStage(); })) {
        return false;
    }
    if (const json* data = Json::member(record, "data")) {
        const json* prototype = Json::member(*data, "prototype");
        // A file without "data" keeps the prototypes there are, but "data" without the annotation
        // list fails the read.
        const json* annotation = prototype ? Json::member(*prototype, "annotation") : nullptr;
        if (!annotation || !readList(*annotation, project.annotationPrototypes, provider, context,
                                     [](Identifiable* o) { return o->asAnnotationItem(); })) {
            return false;
        }
    }
    if (const json* crs = Json::member(record, "crs"); crs && !readCRS(project, *crs)) {
        return false;
    }
    if (const json* sync = Json::member(record, "sync")) {
        // Locals, so that the project takes both texts or neither.
        std::string syncProject;
        std::string syncSnapshot;
        if (!Json::required(*sync, "project", syncProject) || !Json::required(*sync, "snapshot", syncSnapshot)) {
            return false;
        }
        project.syncProject = std::move(syncProject);
        project.syncSnapshot = std::move(syncSnapshot);
    }
    int32_t uid = 0;
    LocaleConfig locale = project.localeConfig;
    // A missing "locale" keeps both the project's configuration and the current one; a given one
    // replaces both, but only after "uid" has been read too.
    const json* localeValue = Json::member(*meta, "locale");
    if (!Json::required(*meta, "uid", uid) ||
        (localeValue && !Record<LocaleConfig, ProjectFileDialect>::read(locale, *localeValue, provider, context))) {
        return false;
    }
    project.setUidCounter(uid);
    if (localeValue) {
        project.localeConfig = locale;
        LocaleConfig::current() = locale;
    }
    attachOrphanGroups(project, *provider);
    provider->resolveDeferred();
    // Raised after the file's own counter is set and before the objects without id are numbered:
    // with "uid" 40 and an id 57 in the file, the counter stands at 57 by then, so new numbers do
    // not repeat the file's.
    raiseIdCounter(project);
    provider->renumberObjectsWithoutId();
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
