#include "studio/document/TypeIndex.h"

#include "studio/document/ReferenceInfo.h"
#include "studio/document/Statable.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr uint32_t GoldenRatio = 0x9E3779B9u;

// h ^ (v + k + (h << 6) + (h >> 2)) in 32-bit wrap-around arithmetic, >> shifting the signed value.
uint32_t mix(uint32_t h, uint32_t v) {
    const uint32_t shifted = static_cast<uint32_t>(static_cast<int32_t>(h) >> 2);
    return h ^ (v + GoldenRatio + (h << 6) + shifted);
}

} // namespace

TypeIndex::TypeIndex() : types(16), registrations(16) {
    types.max_load_factor(0.5f);
    registrations.max_load_factor(0.5f);
}

bool TypeIndex::holds(const Registration& registration, const ReferenceInfo* info) {
    return registration.info == info && (!info || info->generation == registration.generation);
}

const TypeIndex::Registration* TypeIndex::registrationOf(const Statable* object) const {
    auto it = registrations.find(object);
    if (it == registrations.end() || !holds(it->second, object->referenceInfo())) {
        return nullptr;
    }
    return &it->second;
}

void TypeIndex::combine(Hash& hash, const std::type_index& type, const Statable* object, int32_t counter) {
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
    const uint32_t c = static_cast<uint32_t>(counter);
    const uint32_t v = c == 0 ? a : mix(c, a);
    if (!hash.seeded) {
        hash.value = static_cast<uint32_t>(type.hash_code());
        hash.seeded = true;
    }
    hash.value = mix(hash.value, v);
}

void TypeIndex::registerObject(Statable* object) {
    const std::type_index type(object->typeInfo());
    Entry& entry = types[type];
    const ReferenceInfo* info = object->referenceInfo();
    const Registration registration{type, info, info ? info->generation : 0};
    // One look-up: a registration left by an object that was at this address before is taken over.
    if (auto [it, made] = registrations.try_emplace(object, registration); made || !holds(it->second, info)) {
        it.value() = registration;
        entry.objects.push_back(object);
    }
    combine(entry.structure, type, object, 0);
}

bool TypeIndex::isRegistered(const Statable* object) const {
    return registrationOf(object) != nullptr;
}

void TypeIndex::noteChange(const Statable* object, int32_t counter) {
    if (const Registration* registration = registrationOf(object)) {
        combine(types[registration->type].change, registration->type, object, counter);
    }
}

void TypeIndex::noteStructureChange(const Statable* object) {
    if (const Registration* registration = registrationOf(object)) {
        combine(types[registration->type].structure, registration->type, object, 0);
    }
}

const std::vector<Statable*>& TypeIndex::objectsOf(const std::type_info& type) const {
    static const std::vector<Statable*> none;
    auto it = types.find(std::type_index(type));
    return it == types.end() ? none : it->second.objects;
}

int32_t TypeIndex::changeHash(const std::type_info& type) const {
    auto it = types.find(std::type_index(type));
    return it == types.end() ? 0 : static_cast<int32_t>(it->second.change.value);
}

int32_t TypeIndex::structureHash(const std::type_info& type) const {
    auto it = types.find(std::type_index(type));
    return it == types.end() ? 0 : static_cast<int32_t>(it->second.structure.value);
}

std::vector<Statable*> TypeIndex::liveObjects() const {
    std::vector<Statable*> live;
    live.reserve(registrations.size());
    for (const auto& [object, registration] : registrations) {
        // Only the record tells: the object itself may be gone.
        if (registration.info && ReferenceInfo::find(object) == registration.info && holds(registration, registration.info) &&
            !registration.info->isDisposed()) {
            live.push_back(const_cast<Statable*>(object));
        }
    }
    return live;
}

} // namespace Tulm::Studio::IntegrationUI
