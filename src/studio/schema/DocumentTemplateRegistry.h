#pragma once

#include <tsl/robin_map.h>

#include <typeindex>

namespace Tulm::Studio::IntegrationUI {

class DocumentHolder;

// The template holder of each document class, filled once while the program starts and read afterwards. Holders
// live until the process ends.
class DocumentTemplateRegistry {
public:
    static DocumentTemplateRegistry& instance();

    // The class's template holder, made empty on first use.
    static DocumentHolder* get(std::type_index type);
    static DocumentHolder* find(std::type_index type);

private:
    DocumentTemplateRegistry();

    tsl::robin_map<std::type_index, DocumentHolder*> templates;
};

} // namespace Tulm::Studio::IntegrationUI
