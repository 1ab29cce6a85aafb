#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

class Appendix;
class DataTableContextBase;
class DeserializerBase;
class EditableBase;
class EditableMultipleBase;
class Item;
class Layer;
class SerializerBase;
class Statable;

// The one factory of a concrete document class: makes new objects, copies items and appendices, finds the class's
// property panels, data-table context, writer and reader, and hands out the class's type bit, a one-bit mask for
// testing and combining classes cheaply. Factories are stateless singletons registered once in the
// TypeFactoryRegistry and never deleted. Any thread may ask for a type bit; the rest is main thread only.
class TypeFactoryBase {
public:
    virtual const std::type_info& typeInfo() const = 0;
    // The class name, under which the factory is registered and which files write as "type".
    virtual const char* typeName() const = 0;
    // Drawn from the process-wide counter at the first call (see drawTypeBit) and fixed from then on.
    virtual uint32_t typeBit() const = 0;
    // A new, default object owned by the caller and not yet in a project.
    virtual Statable* create() const = 0;
    // A free copy of an appendix of this class, or null.
    virtual Appendix* cloneAppendix(const Appendix* source) const { return nullptr; }
    // A copy of an item of this class in the target layer (null: the source's layer), or null.
    virtual Item* cloneItem(const Item* source, Layer* target, const std::string& name) const { return nullptr; }

    // Makes a named item of a class in a layer as an undoable add; the editor's structure actions install it,
    // since the document records no commands of its own. Until then no item is cloned.
    using ItemCreator = Item* (*)(Layer* layer, const std::type_info& type, int32_t itemType, const std::string& name,
                                  bool applyNow);
    static void setItemCreator(ItemCreator creator);
    static ItemCreator itemCreator();
    // The panels registered for typeInfo(), or null.
    virtual EditableBase* editable() const;
    virtual EditableMultipleBase* editableMultiple() const;
    virtual DataTableContextBase* dataTableContext() const;
    // The writer and reader registered for the class under the version and dialect, or null.
    virtual SerializerBase* serializer(int version, int dialect) const;
    virtual DeserializerBase* deserializer(int version, int dialect) const;

protected:
    ~TypeFactoryBase() = default; // factories are never deleted

    // 1 << (counter mod 32), the counter taken and incremented in one atomic step: the first 32 factories get
    // distinct bits, a 33rd shares bit 0. A factory calls it once and keeps the answer in a function-local static.
    static uint32_t drawTypeBit();
};

} // namespace Tulm::Studio::IntegrationUI
