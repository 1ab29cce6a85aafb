/*
 * Writes and reads what project records have in common: references, transforms and the objects
 * that records stand for. References go out as uuid text and come back through the provider, which
 * finds or makes the target. The functions that take a record prepare the object before its own
 * fields are read.
 */
#include "studio/document/RecordSupport.h"

#include "studio/document/Identifiable.h"
#include "studio/document/Item.h"
#include "studio/document/JsonRead.h"
#include "studio/document/Provider.h"
#include "studio/document/Reference.h"
#include "studio/document/ReferenceInfo.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/SerializerRegistry.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI::Records {

namespace {

void writeUuidOf(const Statable* target, nlohmann::ordered_json& out) {
    const Identifiable* identifiable = target ? target->asIdentifiable() : nullptr;
    out = identifiable ? uuidToBase64(identifiable->uuid) : std::string();
}

} // namespace

void writeReference(const Statable* target, nlohmann::ordered_json& out) {
    writeUuidOf(Statable::checkAlive(target) ? target : nullptr, out);
}

void writeReference(const Reference& reference, nlohmann::ordered_json& out) {
    const ReferenceInfo* info = reference.info();
    const Statable* target = reference.target();
    // The info is asked first, so isAlive is not called on the target once the info is disposed.
    const bool live = info && !info->isDisposed() && target && target->isAlive();
    writeUuidOf(live ? target : nullptr, out);
}

void readReference(Reference& reference, const nlohmann::json& value, Provider* provider, const std::type_info& type) {
    if (provider) {
        Identifiable* found = provider->resolve(type, value);
        // Setting happens only on a real change; a value that names nothing clears the reference.
        if (found != reference.target()) {
            reference.set(found);
        }
    } else if (reference.target()) {
        reference.set(nullptr);
    }
}

bool readTransform(Item& item, const nlohmann::json& record) {
    const nlohmann::json* value = Json::member(record, "transform");
    if (!value) {
        return true;
    }
    mat4 transform;
    // Reads into a local first, so a bad value leaves the item's transform as it was.
    if (!Record<mat4, ProjectFileDialect>::read(transform, *value, nullptr, nullptr)) {
        return false;
    }
    item.setTransform(transform);
    return true;
}

Identifiable* resolve(Provider* provider, const std::type_info& type, const nlohmann::json& value) {
    return provider ? provider->resolve(type, value) : nullptr;
}

Identifiable* resolveRecord(Provider* provider, const std::type_info& type, const nlohmann::json& record) {
    Identifiable* object = resolve(provider, type, record);
    if (object) {
        object->pendingFlags = 0xFFFFFFFFu;
        // The provider cannot be null here, since without one there is no object.
        provider->takeRecordId(*object, record);
    }
    return object;
}

bool writeDynamic(const Identifiable& object, nlohmann::ordered_json& out, const void* options) {
    SerializerBase* writer = findProjectWriter(object.typeInfo());
    // The writer takes an untyped pointer, so it must get the address of the whole object, which
    // can differ from that of its Identifiable base.
    return writer && writer->serialize(mostDerived(&object), &out, options);
}

} // namespace Tulm::Studio::IntegrationUI::Records
