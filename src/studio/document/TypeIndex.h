#pragma once

#include "studio/document/PointerHash.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <typeindex>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Statable;
struct ReferenceInfo;

// A project's objects by dynamic type, with two running hashes per type: the structure hash moves when an object
// of the type is registered or its removed mark changes, the change hash on every touch. Caches compare them to
// see in O(1) whether anything of a type changed within the run; their values mean nothing across runs.
// Main thread only.
class TypeIndex {
public:
    TypeIndex();

    // Appends a new object to its type's list (a second call for one object adds nothing) and moves the
    // structure hash in either case.
    void registerObject(Statable* object);
    bool isRegistered(const Statable* object) const;

    // Both do nothing for an object that is not registered.
    void noteChange(const Statable* object, int32_t counter);
    void noteStructureChange(const Statable* object);

    // Every object registered under the type, in registration order (removed ones stay); empty when none.
    const std::vector<Statable*>& objectsOf(const std::type_info& type) const;
    // 0 for a type without entry.
    int32_t changeHash(const std::type_info& type) const;
    int32_t structureHash(const std::type_info& type) const;
    // Every registered object that still exists (its registration record is its own and not disposed), in no
    // particular order. The objects are not called.
    std::vector<Statable*> liveObjects() const;

private:
    struct Hash {
        uint32_t value = 0;
        bool seeded = false;
    };
    struct Entry {
        std::vector<Statable*> objects;
        Hash change;
        Hash structure;
    };
    struct Registration {
        std::type_index type;
        // The record the object had when registered and its generation then: an object made later at the same
        // address has another record, or the same one handed out again, so it does not pass for the registered one.
        const ReferenceInfo* info;
        uint32_t generation;
    };

    const Registration* registrationOf(const Statable* object) const;
    static bool holds(const Registration& registration, const ReferenceInfo* info);
    static void combine(Hash& hash, const std::type_index& type, const Statable* object, int32_t counter);

    tsl::robin_map<std::type_index, Entry> types;
    tsl::robin_map<const Statable*, Registration, PointerHash> registrations;
};

} // namespace Tulm::Studio::IntegrationUI
