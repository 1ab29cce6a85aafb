#pragma once

#include "studio/document/Uuid.h"

#include <nlohmann/json_fwd.hpp>
#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstdint>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class ItemRecordFeed;
class Project;
class Reference;

// The context of one reading pass: the project being filled, the pass's mode and the map from the uuids of the
// file to those of the objects made for them. Readers ask it to resolve the references records hold: it finds
// the object or makes it at its first mention, and after a record is read it links the object into the tree.
// A found object of another class than the one asked for counts as no object, never as the class asked for.
// One pass at a time, on the main thread.
class Provider {
public:
    enum Mode : int32_t {
        Load = 0,   // opening a project: objects keep the file's id and uuid
        Append = 1, // importing as new objects: new ids and uuids, references only through the uuid map
        Upsert = 2, // importing over objects of the same uuid: new ids
    };

    // What a reference names: a uuid (nil for none) and an id (-1 for none).
    struct Reference {
        Uuid uuid;
        int32_t id = -1;
    };

    Provider();

    // Prepares a pass. A new project or mode empties the uuid map; every call draws a new namespace for the
    // uuids of bare ids.
    void setProject(Project* project, int32_t mode);

    // A string is a uuid text; an object has "uuid" and/or "id"; a number is an id. An id without a uuid gives
    // the name-based uuid of the id in the current namespace.
    static Reference parseReference(const nlohmann::json& value);
    // The object the reference names, of the class asked for (or derived from it), or null; never makes one.
    Identifiable* find(const std::type_info& type, const nlohmann::json& value) const;
    // As find, else a new object of the class as the mode says; null when nothing results.
    Identifiable* resolve(const std::type_info& type, const nlohmann::json& value);
    // Links an object just read into the tree: a group or stage into its parent group (the root group when it has
    // none), a stage's layers to the stage, a layer's items to the layer.
    void attach(Identifiable* object);

    // An item-typed link (an annotation's object) that named an object not read yet: resolved by
    // resolveDeferred once the whole document is read, since such a class cannot be made on first mention.
    void defer(IntegrationUI::Reference* slot, const Uuid& uuid, const std::type_info& type);
    void resolveDeferred();

    // In mode Load an object keeps its record's id, also when an earlier reference made it without one.
    void takeRecordId(Identifiable& object, const nlohmann::json& record);
    // Objects a Load made without an id drew one from the counter as it was then, which the file's own ids may
    // repeat: once the document is read they get new ids above every id there is.
    void renumberObjectsWithoutId();

    Project* project = nullptr;
    int32_t mode = Load;
    // Where a skeleton document's item records come from (ItemRecordFeed.h); null for a whole document.
    ItemRecordFeed* itemFeed = nullptr;
    tsl::robin_map<Uuid, Uuid, UuidHash> uuidMap;

private:
    struct Deferred {
        IntegrationUI::Reference* slot;
        Uuid uuid;
        const std::type_info* type;
    };
    Identifiable* findByUuid(const std::type_info& type, const Uuid& uuid) const;

    std::vector<Deferred> deferred;
    std::vector<Identifiable*> withoutId;          // in the order made
    tsl::robin_set<const Identifiable*> recordIds; // took the id of their record since
};

// The name-based (version 5) uuid of the id's decimal text in the namespace of the current pass.
Uuid uuidFromId(int32_t id);
// RFC 4122 version 5: SHA-1 over the namespace's bytes and the name, version nibble 5, variant bits 10.
Uuid nameBasedUuid(const Uuid& nameSpace, std::string_view name);
// Whether the object is of the class or derived from it, asked through the object's own type queries.
bool isOfClass(const Identifiable& object, const std::type_info& type);

} // namespace Tulm::Studio::IntegrationUI
