#include "studio/document/TypeFactoryRegistry.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/TypeFactoryBase.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// What comes before the document classes' factories: the expansions' (TypeFactoryRegistry::buildWithFirst).
void (*&firstRegistrations())(TypeFactoryRegistry&) {
    static void (*first)(TypeFactoryRegistry&) = nullptr;
    return first;
}

bool& registryBuilt() {
    static bool built = false;
    return built;
}

// Every factory of the program, in the order that fixes the type bits. It works on the registry being built and
// must not call TypeFactoryRegistry::instance.
void registerTypeFactories(TypeFactoryRegistry& registry) {
    if (auto* first = firstRegistrations()) {
        first(registry);
    }
    registerDocumentTypeFactories(registry);
    registryBuilt() = true;
}

// Builds (and so fills) the registry before main. A static library keeps this file whenever anything looks a
// factory up, and with it this initializer, so no registration can be dropped at link time.
[[maybe_unused]] const TypeFactoryRegistry& typeFactoriesRegisteredAtStart = TypeFactoryRegistry::instance();

} // namespace

TypeFactoryRegistry::TypeFactoryRegistry() : factories(16), typesByName(16), namesByType(16) {
    factories.max_load_factor(0.5f);
    typesByName.max_load_factor(0.5f);
    namesByType.max_load_factor(0.5f);
}

TypeFactoryRegistry& TypeFactoryRegistry::instance() {
    static TypeFactoryRegistry registry;
    [[maybe_unused]] static const bool filled = (registerTypeFactories(registry), true);
    return registry;
}

bool TypeFactoryRegistry::buildWithFirst(void (*first)(TypeFactoryRegistry& registry)) {
    if (registryBuilt()) {
        first(instance());
        return false;
    }
    firstRegistrations() = first;
    instance();
    return true;
}

void TypeFactoryRegistry::add(const std::type_info& type, TypeFactoryBase* factory, const std::string& name) {
    const std::type_index key(type);
    if (factory) {
        factory->typeBit();
        factories.emplace(key, factory);
    }
    if (!name.empty()) {
        namesByType.emplace(key, name);
        typesByName.emplace(name, &type);
    }
}

TypeFactoryBase* TypeFactoryRegistry::find(const std::type_info& type) const {
    auto it = factories.find(std::type_index(type));
    return it == factories.end() ? nullptr : it->second;
}

const std::type_info& TypeFactoryRegistry::typeByName(const std::string& name) const {
    auto it = typesByName.find(name);
    return it == typesByName.end() ? typeid(void) : *it->second;
}

uint32_t TypeFactoryRegistry::typeBitByName(const std::string& name) const {
    const TypeFactoryBase* factory = find(typeByName(name));
    return factory ? factory->typeBit() : 0;
}

const std::string& TypeFactoryRegistry::typeNameOf(const std::type_info& type) const {
    static const std::string empty;
    auto it = namesByType.find(std::type_index(type));
    return it == namesByType.end() ? empty : it->second;
}

} // namespace Tulm::Studio::IntegrationUI
