/*
 * Provides the lookups shared by the concrete factories: each passes the virtual typeInfo() to a
 * registry, so one implementation serves every class that does not override it. The item creator
 * is a single process-wide pointer, null until set.
 */
#include "studio/document/TypeFactoryBase.h"

#include "studio/document/Registerable.h"
#include "studio/document/SerializerRegistry.h"

#include <atomic>

namespace Tulm::Studio::IntegrationUI {

namespace {
TypeFactoryBase::ItemCreator creator = nullptr;
} // namespace

void TypeFactoryBase::setItemCreator(ItemCreator value) {
    creator = value;
}

TypeFactoryBase::ItemCreator TypeFactoryBase::itemCreator() {
    return creator;
}

uint32_t TypeFactoryBase::drawTypeBit() {
    static std::atomic<uint32_t> counter{0};
    // fetch_add returns the value before the increment, so the first draw gives bit 0; the
    // unsigned 1 keeps a shift by 31 well defined.
    return 1u << (counter.fetch_add(1) % 32);
}

EditableBase* TypeFactoryBase::editable() const {
    return Registerable<EditableBase>::find(typeInfo());
}

EditableMultipleBase* TypeFactoryBase::editableMultiple() const {
    return Registerable<EditableMultipleBase>::find(typeInfo());
}

DataTableContextBase* TypeFactoryBase::dataTableContext() const {
    return Registerable<DataTableContextBase>::find(typeInfo());
}

SerializerBase* TypeFactoryBase::serializer(int version, int dialect) const {
    return findWriter(typeInfo(), version, dialect);
}

DeserializerBase* TypeFactoryBase::deserializer(int version, int dialect) const {
    return findReader(typeInfo(), version, dialect);
}

} // namespace Tulm::Studio::IntegrationUI
