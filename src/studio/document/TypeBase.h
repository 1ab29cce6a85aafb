#pragma once

#include <typeinfo>

namespace Tulm::Studio::IntegrationUI {

class TypeFactoryBase;

// The root of the document class tree: every document object can tell its class, its class name (what the project
// file writes as "type") and the factory that makes objects of its class, without a run-time cast.
class TypeBase {
public:
    virtual ~TypeBase() = default;

    virtual const std::type_info& typeInfo() const { return typeid(TypeBase); }
    virtual const char* typeName() const { return "TypeBase"; }
    // Null for the abstract classes; a concrete class answers its registered factory.
    virtual TypeFactoryBase* typeFactory() const { return nullptr; }
};

} // namespace Tulm::Studio::IntegrationUI
