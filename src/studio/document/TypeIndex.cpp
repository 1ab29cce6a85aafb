/*
 * Trusts the place an object stores about itself only after checking it against the index.
 * Registering appends the object to its type's entry and writes the index's serial, the entry
 * number and the slot into the object, from which entryHolding finds the entry again. Changes then
 * fold the object's address into that entry's hashes without a map lookup, while queries by type
 * go through the map. Entries and slots are only ever appended, so stored numbers stay valid.
 */
#include "studio/document/TypeIndex.h"

#include "studio/document/ReferenceInfo.h"
#include "studio/document/Statable.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr uint32_t GoldenRatio = 0x9E3779B9u;

// h ^ (v + k + (h << 6) + (h >> 2)) in 32-bit wrap-around arithmetic, >> shifting the signed value.
uint32_t mix(uint32_t h, uint32_t v) {
    // The signed shift copies the top bit down: 0x80000000 gives 0xE0000000, where an unsigned
    // shift would give 0x20000000.
    const uint32_t shifted = static_cast<uint32_t>(static_cast<int32_t>(h) >> 2);
    return h ^ (v + GoldenRatio + (h << 6) + shifted);
}

} // namespace

TypeIndex::TypeIndex() : entryNumbers(16) {
    // Main thread only, as every index.
    static uint32_t made = 0;
    serial = ++made;
    entryNumbers.max_load_factor(0.5f);
}

bool TypeIndex::holds(const Registration& registration, const ReferenceInfo* info) {
    return registration.info == info && (!info || info->generation == registration.generation);
}

const TypeIndex::Entry* TypeIndex::entryHolding(const Statable* object) const {
    // The serial is compared first because the entry and slot numbers mean something only in the
    // index that wrote them; the bounds checks then have to pass before either number is used to
    // read.
    if (object->typeIndexSerial != serial || object->typeEntry >= entries.size()) {
        return nullptr;
    }
    const Entry& entry = entries[object->typeEntry];
    const uint32_t slot = object->typeSlot;
    if (slot >= entry.objects.size() || entry.objects[slot] != object ||
        !holds(entry.registrations[slot], object->referenceInfo())) {
        return nullptr;
    }
    return &entry;
}

void TypeIndex::combine(Hash& hash, const std::type_index& type, const Statable* object, int32_t counter) {
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
    const uint32_t c = static_cast<uint32_t>(counter);
    const uint32_t v = c == 0 ? a : mix(c, a);
    // A flag marks the first use because 0 is also a possible running value. Seeding waits until
    // here, so a hash nothing has moved stays 0.
    if (!hash.seeded) {
        hash.value = static_cast<uint32_t>(type.hash_code());
        hash.seeded = true;
    }
    hash.value = mix(hash.value, v);
}

TypeIndex::Entry& TypeIndex::entryOf(const std::type_info& type) {
    if (&type != lastType) {
        // The size before the append is the position the new entry gets: with three entries
        // present, the fourth type becomes number 3.
        const auto [it, made] = entryNumbers.try_emplace(std::type_index(type), uint32_t(entries.size()));
        if (made) {
            entries.emplace_back(type);
        }
        // The entry's number is kept, not a pointer, since appending an entry may move the
        // vector's storage.
        lastType = &type;
        lastEntry = it->second;
    }
    return entries[lastEntry];
}

const TypeIndex::Entry* TypeIndex::findEntry(const std::type_info& type) const {
    auto it = entryNumbers.find(std::type_index(type));
    return it == entryNumbers.end() ? nullptr : &entries[it->second];
}

void TypeIndex::registerObject(Statable* object) {
    Entry* entry = const_cast<Entry*>(entryHolding(object));
    if (!entry) {
        entry = &entryOf(object->typeInfo());
        const ReferenceInfo* info = object->referenceInfo();
        object->typeIndexSerial = serial;
        object->typeEntry = uint32_t(entry - entries.data());
        object->typeSlot = uint32_t(entry->objects.size());
        entry->objects.push_back(object);
        entry->registrations.push_back({info, info ? info->generation : 0});
    }
    combine(entry->structure, entry->type, object, 0);
}

bool TypeIndex::isRegistered(const Statable* object) const {
    return entryHolding(object) != nullptr;
}

void TypeIndex::noteChange(const Statable* object, int32_t counter) {
    if (const Entry* entry = entryHolding(object)) {
        Entry& e = entries[size_t(entry - entries.data())];
        combine(e.change, e.type, object, counter);
    }
}

void TypeIndex::noteStructureChange(const Statable* object) {
    if (const Entry* entry = entryHolding(object)) {
        Entry& e = entries[size_t(entry - entries.data())];
        combine(e.structure, e.type, object, 0);
    }
}

const std::vector<Statable*>& TypeIndex::objectsOf(const std::type_info& type) const {
    static const std::vector<Statable*> none;
    const Entry* entry = findEntry(type);
    return entry ? entry->objects : none;
}

// Also 0 while objects are registered but none was touched, as registering moves only the
// structure hash.
int32_t TypeIndex::changeHash(const std::type_info& type) const {
    const Entry* entry = findEntry(type);
    return entry ? static_cast<int32_t>(entry->change.value) : 0;
}

int32_t TypeIndex::structureHash(const std::type_info& type) const {
    const Entry* entry = findEntry(type);
    return entry ? static_cast<int32_t>(entry->structure.value) : 0;
}

std::vector<Statable*> TypeIndex::liveObjects() const {
    std::vector<Statable*> live;
    for (const Entry& entry : entries) {
        for (size_t k = 0; k < entry.objects.size(); ++k) {
            // Only the record tells: the object itself may be gone.
            const Statable* object = entry.objects[k];
            const Registration& registration = entry.registrations[k];
            // The lookup must return the very record noted at registration, with its generation
            // unchanged. An object registered without a record is left out here, though objectsOf
            // still lists it.
            if (registration.info && ReferenceInfo::find(object) == registration.info &&
                holds(registration, registration.info) && !registration.info->isDisposed()) {
                live.push_back(const_cast<Statable*>(object));
            }
        }
    }
    return live;
}

} // namespace Tulm::Studio::IntegrationUI
