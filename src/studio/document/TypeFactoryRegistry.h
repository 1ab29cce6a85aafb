#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>
#include <typeindex>

namespace Tulm::Studio::IntegrationUI {

class TypeFactoryBase;

// The process-wide map from a document class to its factory and between the class and its name, so that the
// "type" text of a file record becomes a class and a class its factory. The factories are entered once, in a
// fixed order (which fixes their type bits), when the registry is built; that happens during static
// initialization, because this file's own initializer builds it. The first registration of a class or a name
// wins and nothing is ever removed. Built and filled on the main thread; afterwards only read, without a lock.
class TypeFactoryRegistry {
public:
    static TypeFactoryRegistry& instance();
    // Builds the registry with `first`'s registrations entered before the document classes' own, so that the
    // expansions' factories draw the first type bits. On a registry built already `first` runs at once, after
    // them, and the answer is false.
    static bool buildWithFirst(void (*first)(TypeFactoryRegistry& registry));

    // With a factory: draws its type bit and enters class -> factory. With a name: class -> name, name -> class.
    // An entry already present stays.
    void add(const std::type_info& type, TypeFactoryBase* factory, const std::string& name);

    // Null when no factory is registered for the class.
    TypeFactoryBase* find(const std::type_info& type) const;
    // The class registered under the name, or typeid(void), which has no factory.
    const std::type_info& typeByName(const std::string& name) const;
    // 0 when the name has no factory.
    uint32_t typeBitByName(const std::string& name) const;
    // Empty when the class has no name.
    const std::string& typeNameOf(const std::type_info& type) const;
    // Every registered factory, in no particular order.
    const tsl::robin_map<std::type_index, TypeFactoryBase*>& all() const { return factories; }

private:
    TypeFactoryRegistry();

    tsl::robin_map<std::type_index, TypeFactoryBase*> factories;
    tsl::robin_map<std::string, const std::type_info*> typesByName;
    tsl::robin_map<std::type_index, std::string> namesByType;
};

} // namespace Tulm::Studio::IntegrationUI
