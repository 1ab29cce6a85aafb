#pragma once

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
//
// An object keeps its own place in the index (which index, which class, which position), so that registering,
// touching and the registered test look nothing up; the index keeps beside each listed object the liveness record
// it had when registered, so that a later object at a deleted one's address is never taken for it. An object is
// kept by one index: registered in a second one, it leaves the first one's lookups (not its lists).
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
    // Every registered object that still exists (its registration record is its own and not disposed), by class
    // and in registration order within one. The objects are not called.
    std::vector<Statable*> liveObjects() const;

private:
    struct Hash {
        uint32_t value = 0;
        bool seeded = false;
    };
    // The record an object had when registered and its generation then: an object made later at the same address
    // has another record, or the same one handed out again.
    struct Registration {
        const ReferenceInfo* info;
        uint32_t generation;
    };
    struct Entry {
        explicit Entry(const std::type_info& type) : type(type) {}
        std::type_index type;
        std::vector<Statable*> objects;
        std::vector<Registration> registrations; // beside `objects`
        Hash change;
        Hash structure;
    };

    // The entry holding the registered object, or null.
    const Entry* entryHolding(const Statable* object) const;
    Entry& entryOf(const std::type_info& type);
    const Entry* findEntry(const std::type_info& type) const;
    static bool holds(const Registration& registration, const ReferenceInfo* info);
    static void combine(Hash& hash, const std::type_index& type, const Statable* object, int32_t counter);

    // This index's number among all made in the run, which objects keep.
    uint32_t serial;
    std::vector<Entry> entries;
    tsl::robin_map<std::type_index, uint32_t> entryNumbers;
    // The class registered last: objects come in runs of one class, and a class's hash is its name's.
    const std::type_info* lastType = nullptr;
    uint32_t lastEntry = 0;
};

} // namespace Tulm::Studio::IntegrationUI
