/*
 * Maps each document class to one template holder that is never deleted. `get` adds an empty
 * holder for a new class, while `find` adds nothing and returns null.
 */
#include "studio/schema/DocumentTemplateRegistry.h"

#include "studio/schema/DocumentHolder.h"

namespace Tulm::Studio::IntegrationUI {

DocumentTemplateRegistry::DocumentTemplateRegistry() : templates(16) {
    templates.max_load_factor(0.5f);
}

DocumentTemplateRegistry& DocumentTemplateRegistry::instance() {
    static auto* registry = new DocumentTemplateRegistry();
    return *registry;
}

DocumentHolder* DocumentTemplateRegistry::get(std::type_index type) {
    auto& templates = instance().templates;
    auto it = templates.find(type);
    if (it != templates.end()) {
        return it->second;
    }
    auto* holder = new DocumentHolder();
    // The map stores pointers, so growing it moves no holder and pointers handed out earlier stay
    // good.
    templates.emplace(type, holder);
    return holder;
}

DocumentHolder* DocumentTemplateRegistry::find(std::type_index type) {
    auto& templates = instance().templates;
    auto it = templates.find(type);
    return it == templates.end() ? nullptr : it->second;
}

} // namespace Tulm::Studio::IntegrationUI
