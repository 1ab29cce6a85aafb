/*
 * Turns the references held in project records into objects during one reading pass, finding an
 * object or making it at its first mention. setProject opens the pass; resolve tries find, then
 * creates an object whose id and uuid depend on the mode, and attach links it to its group, stage
 * or layer after its record is read. Links that must wait go through defer, and a Load remembers
 * the objects it made without an id. resolveDeferred and renumberObjectsWithoutId settle both once
 * the document is read. The namespace behind uuidFromId is shared by the whole process, so passes
 * must not overlap.
 */
#include "studio/document/Provider.h"

#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"
#include "studio/document/Reference.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/VectorMapItem.h"
#include "studio/document/JsonRead.h"

#include <nettle/sha1.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <typeindex>

namespace Tulm::Studio::IntegrationUI {

namespace {

// One namespace for the whole process, drawn again by every pass (Provider::setProject), so that within a pass
// an id always names the same uuid and across passes it does not.
Uuid& idNamespace() {
    // Set up on the first call only; setProject later assigns through the returned reference, so a
    // new namespace reaches uuidFromId without being passed along.
    static Uuid space = UuidGenerator::instance().nameNamespace();
    return space;
}

using ClassQuery = bool (*)(const Identifiable&);

// The classes a reference may ask for, answered by the object's own type queries so that a derived object
// counts as its bases; any other class must match exactly.
const tsl::robin_map<std::type_index, ClassQuery>& classQueries() {
    static const tsl::robin_map<std::type_index, ClassQuery> queries = [] {
        tsl::robin_map<std::type_index, ClassQuery> q;
        // Asking for the base class accepts whatever the uuid names, so only a missing object
        // makes such a lookup fail.
        q.emplace(typeid(Identifiable), [](const Identifiable&) { return true; });
        q.emplace(typeid(Project), [](const Identifiable& o) { return o.isProject(); });
        q.emplace(typeid(Asset), [](const Identifiable& o) { return o.isAsset(); });
        q.emplace(typeid(Locatable), [](const Identifiable& o) { return o.isLocatable(); });
        q.emplace(typeid(Item), [](const Identifiable& o) { return o.isItem(); });
        q.emplace(typeid(ItemNodable), [](const Identifiable& o) { return o.isItemNodable(); });
        q.emplace(typeid(ItemAssetable), [](const Identifiable& o) { return o.isItemAssetable(); });
        q.emplace(typeid(ItemPlannable), [](const Identifiable& o) { return o.isItemPlannable(); });
        q.emplace(typeid(StageGroupable), [](const Identifiable& o) { return o.isStageGroupable(); });
        q.emplace(typeid(Stage), [](const Identifiable& o) { return o.isStage(); });
        q.emplace(typeid(StageGroup), [](const Identifiable& o) { return o.isStageGroup(); });
        q.emplace(typeid(Layer), [](const Identifiable& o) { return o.isLayer(); });
        q.emplace(typeid(ModelItem), [](const Identifiable& o) { return o.isModelItem(); });
        q.emplace(typeid(PointCloudItem), [](const Identifiable& o) { return o.isPointCloudItem(); });
        q.emplace(typeid(ImageItem), [](const Identifiable& o) { return o.isImageItem(); });
        q.emplace(typeid(GeometryItem), [](const Identifiable& o) { return o.isGeometryItem(); });
        q.emplace(typeid(StreetViewItem), [](const Identifiable& o) { return o.isStreetViewItem(); });
        q.emplace(typeid(VectorMapItem), [](const Identifiable& o) { return o.isVectorMapItem(); });
        q.emplace(typeid(POIItem), [](const Identifiable& o) { return o.isPOIItem(); });
        q.emplace(typeid(GraphNodeItem), [](const Identifiable& o) { return o.isGraphNodeItem(); });
        q.emplace(typeid(GraphEdgeItem), [](const Identifiable& o) { return o.isGraphEdgeItem(); });
        q.emplace(typeid(AnnotationItem), [](const Identifiable& o) { return o.isAnnotationItem(); });
        return q;
    }();
    return queries;
}

// Takes the member out of its old group's list (when it is in one) and appends it to the new group's once.
void moveMember(StageGroupable* member, StageGroup* oldGroup, StageGroup* newGroup) {
    // When both groups are the same the erase is skipped, so the member keeps its place in the
    // list instead of going to the end. This happens for a member that has no group but is already
    // in the root's list.
    if (oldGroup && oldGroup != newGroup) {
        auto& list = oldGroup->members;
        list.erase(std::remove(list.begin(), list.end(), member), list.end());
        oldGroup->pendingFlags |= StageGroup::MembersChanged;
    }
    auto& list = newGroup->members;
    // Linking the same member again neither duplicates it nor marks the group as changed.
    if (std::find(list.begin(), list.end(), member) == list.end()) {
        list.push_back(member);
        newGroup->pendingFlags |= StageGroup::MembersChanged;
    }
}

} // namespace

bool isOfClass(const Identifiable& object, const std::type_info& type) {
    const auto& queries = classQueries();
    auto it = queries.find(std::type_index(type));
    // A class without an entry in the table is compared by run-time type, so objects derived from
    // it do not match.
    return it != queries.end() ? it->second(object) : object.typeInfo() == type;
}

Uuid nameBasedUuid(const Uuid& nameSpace, std::string_view name) {
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, nameSpace.bytes.size(), nameSpace.bytes.data());
    sha1_update(&context, name.size(), reinterpret_cast<const uint8_t*>(name.data()));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_digest(&context, SHA1_DIGEST_SIZE, digest);
    Uuid uuid;
    // SHA-1 gives 20 bytes and a uuid holds 16, so the tail of the digest is dropped.
    std::copy(digest, digest + uuid.bytes.size(), uuid.bytes.begin());
    // Only the high bits are replaced and the rest of the hash stays: a byte 6 of 0xAB becomes
    // 0x5B, and a byte 8 of 0xC3 becomes 0x83.
    uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0F) | 0x50);
    uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

Uuid uuidFromId(int32_t id) {
    // Hashing the decimal text means that 7 as a bare number and 7 as an object's "id" lead to the
    // same uuid within a pass.
    return nameBasedUuid(idNamespace(), std::to_string(id));
}

Provider::Provider() : uuidMap(16) {
    uuidMap.max_load_factor(0.5f);
}

void Provider::setProject(Project* target, int32_t passMode) {
    // The map survives a further pass over the same project in the same mode, so an Append can
    // still reach objects of earlier passes by the uuids their file gave. Bare ids do not carry
    // over, because the namespace changes below.
    if (target != project || passMode != mode) {
        project = target;
        mode = passMode;
        uuidMap.clear();
    }
    deferred.clear();
    withoutId.clear();
    recordIds.clear();
    idNamespace() = generateUuid();
}

// Accepts the three forms a reference can take. Any other JSON type, null included, comes back as
// a nil uuid and id -1, which callers treat as naming nothing.
Provider::Reference Provider::parseReference(const nlohmann::json& value) {
    Reference reference;
    if (value.is_string()) {
        reference.uuid = uuidFromBase64(value.get_ref<const std::string&>());
    } else if (value.is_object()) {
        if (const nlohmann::json* uuid = Json::member(value, "uuid"); uuid && uuid->is_string()) {
            reference.uuid = uuidFromBase64(uuid->get_ref<const std::string&>());
        }
        if (const nlohmann::json* id = Json::member(value, "id"); id && id->is_number()) {
            if (!Json::readInt(*id, reference.id)) {
                // A number that does not read as an int counts as no id, so no uuid is derived
                // from it.
                reference.id = -1;
            }
        }
        // A uuid given by the record wins over its id. The uuid is derived only when there is
        // none, while the id is still returned for a Load to use.
        if (reference.uuid.isNil() && reference.id != -1) {
            reference.uuid = uuidFromId(reference.id);
        }
    } else if (value.is_number()) {
        if (Json::readInt(value, reference.id) && reference.id != -1) {
            reference.uuid = uuidFromId(reference.id);
        } else {
            reference.id = -1;
        }
    }
    return reference;
}

Identifiable* Provider::findByUuid(const std::type_info& type, const Uuid& uuid) const {
    if (!project || uuid.isNil()) {
        return nullptr;
    }
    Identifiable* found = project->findByUuid(uuid);
    return found && isOfClass(*found, type) ? found : nullptr;
}

Identifiable* Provider::find(const std::type_info& type, const nlohmann::json& value) const {
    Uuid uuid = parseReference(value).uuid;
    // An Append looks only through the map. Trying the file's uuid on the project directly could
    // pick up an object that was there before the import instead of the new copy.
    if (mode == Append) {
        auto it = uuidMap.find(uuid);
        if (it == uuidMap.end()) {
            return nullptr;
        }
        uuid = it->second;
    }
    return findByUuid(type, uuid);
}

Identifiable* Provider::resolve(const std::type_info& type, const nlohmann::json& value) {
    if (!project) {
        return nullptr;
    }
    if (Identifiable* found = find(type, value)) {
        return found;
    }
    const Reference reference = parseReference(value);
    // The uuid already names an object of another class: the reference names nothing, and no second object
    // takes the uuid over.
    auto taken = [this](const Uuid& uuid) { return !uuid.isNil() && project->findByUuid(uuid) != nullptr; };
    Statable* made = nullptr;
    // A record that names nothing cannot be matched later, so Load and Upsert give up. An Append
    // still makes an object for it, a separate one on each call.
    if (reference.uuid.isNil()) {
        if (mode != Append) {
            return nullptr;
        }
        made = project->create(type, "", -1, Uuid{});
        if (Identifiable* object = made ? made->asIdentifiable() : nullptr) {
            // The new object is entered under its own uuid, so find can reach it in this mode too,
            // where unmapped uuids give null.
            uuidMap.insert_or_assign(object->uuid, object->uuid);
        }
    } else if (mode == Load) {
        if (taken(reference.uuid)) {
            return nullptr;
        }
        // The id may be -1 here when the record or reference held only a uuid. Such an object is
        // remembered, since its provisional id may clash with one that appears later in the file.
        made = project->create(type, "", reference.id, reference.uuid);
        Identifiable* object = made ? made->asIdentifiable() : nullptr;
        if (object && reference.id == -1) {
            withoutId.push_back(object);
        }
    } else if (mode == Append) {
        if (uuidMap.find(reference.uuid) != uuidMap.end()) {
            return nullptr; // mapped to an object of another class
        }
        made = project->create(type, "", -1, Uuid{});
        if (Identifiable* object = made ? made->asIdentifiable() : nullptr) {
            // Links the file's uuid to the new one. If the file says A and the object got B, the
            // next mention of A finds the entry A to B and returns the same object instead of
            // making a second.
            uuidMap.insert_or_assign(reference.uuid, object->uuid);
        }
    } else {
        if (taken(reference.uuid)) {
            return nullptr;
        }
        // An Upsert keeps the file's uuid, so later mentions find the object in the project
        // itself, but passes -1 in place of the file's id.
        made = project->create(type, "", -1, reference.uuid);
    }
    return made ? made->asIdentifiable() : nullptr;
}

void Provider::attach(Identifiable* object) {
    if (!object || !project) {
        return;
    }
    if (Layer* layer = object->asLayer()) {
        for (Item* item : layer->items) {
            // Layers and stages in the item list are passed over here and do not get this layer as
            // theirs.
            if (item && !item->isLayer() && !item->isStage()) {
                item->setLayer(layer);
            }
        }
        return;
    }
    StageGroupable* member = object->asStageGroupable();
    if (!member) {
        return;
    }
    if (Stage* stage = member->asStage()) {
        for (Layer* layer : stage->layers) {
            if (!layer) {
                continue;
            }
            // The layer's back pointer and its scene node are set together, so that the document
            // tree and the scene agree on the parent.
            layer->stage = stage;
            if (layer->getNode()) {
                layer->getNode()->setParent(stage->getNode());
            }
        }
    }
    StageGroup* root = project->root;
    if (member == root) {
        // The root group hangs under nothing, whatever its record said.
        if (member->group()) {
            member->setGroup(nullptr);
        }
        return;
    }
    // Looks for a group whose list still holds the member although the member's group() no longer
    // names it. The member's present group is skipped, and the search ends at the first match. It
    // scans the member lists on each call, so its cost grows with the size of the project.
    StageGroup* oldGroup = nullptr;
    for (StageGroup* group : project->stageGroups) {
        if (group && group != member->group() &&
            std::find(group->members.begin(), group->members.end(), member) != group->members.end()) {
            oldGroup = group;
            break;
        }
    }
    StageGroup* parent = member->group() ? member->group() : root;
    if (!parent || parent == member) {
        return;
    }
    member->setGroup(parent);
    // The group is read back because setGroup can decline. The lists are changed only after this
    // check; otherwise the new group would list a member that does not point to it.
    if (member->group() != parent) {
        return; // refused: the parent lies below the member
    }
    moveMember(member, oldGroup, parent);
}

void Provider::takeRecordId(Identifiable& object, const nlohmann::json& record) {
    // The other modes give new ids, so the id in the record must not overwrite the one the object
    // has.
    if (mode != Load) {
        return;
    }
    const Reference reference = parseReference(record);
    if (reference.id != -1) {
        object.id = reference.id;
        // Marks the id as final, which keeps renumberObjectsWithoutId from replacing it. A record
        // without an id leaves the object as it was, still due for a new one.
        recordIds.insert(&object);
    }
}

void Provider::renumberObjectsWithoutId() {
    if (!project) {
        return;
    }
    // Goes through the objects in the order they were made, so the same document gets the same
    // numbering.
    for (Identifiable* object : withoutId) {
        if (!recordIds.contains(object)) {
            // With the counter at 40, two such objects get 41 and 42. The result is unique only if
            // the counter has already reached the highest id in the file, so this must run after
            // the records are read. The stored pointers must also still be valid by then.
            object->id = project->uidCounter() + 1;
            project->setUidCounter(object->id);
        }
    }
    withoutId.clear();
    recordIds.clear();
}

void Provider::defer(IntegrationUI::Reference* slot, const Uuid& uuid, const std::type_info& type) {
    if (slot && !uuid.isNil()) {
        // The slot is kept as a bare pointer, so the reference it points to must neither move nor
        // be destroyed before resolveDeferred. The type's address can be kept because type_info
        // objects last for the whole program.
        deferred.push_back({slot, uuid, &type});
    }
}

void Provider::resolveDeferred() {
    for (const Deferred& d : deferred) {
        Uuid uuid = d.uuid;
        // The stored uuid is the file's, so an Append translates it now, when the map is filled. A
        // uuid that was never mapped leaves its slot untouched.
        if (mode == Append) {
            auto it = uuidMap.find(uuid);
            if (it == uuidMap.end()) {
                continue;
            }
            uuid = it->second;
        }
        if (Identifiable* found = findByUuid(*d.type, uuid)) {
            d.slot->set(found);
        }
    }
    deferred.clear();
}

} // namespace Tulm::Studio::IntegrationUI
