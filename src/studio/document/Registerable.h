#pragma once

#include <tsl/robin_map.h>

#include <typeindex>

namespace Tulm::Studio::IntegrationUI {

// One process-wide registry per `Base` (property panels, data-table contexts) of objects keyed by the document
// class they serve, so that adding a class with a panel changes no window code. Filled during static
// initialization and only read afterwards; the objects live for the whole run. Main thread only.
template <typename Base> class Registerable {
public:
    using Map = tsl::robin_map<std::type_index, Base*>;

    static Map& registry() {
        // Never released, like the objects it points to: code running during exit may still look a panel up.
        static Map* map = [] {
            auto* m = new Map(16);
            m->max_load_factor(0.5f);
            return m;
        }();
        return *map;
    }

    // The object registered for the class, or null.
    static Base* find(std::type_index type) {
        auto& map = registry();
        auto it = map.find(type);
        return it == map.end() ? nullptr : it->second;
    }

    // Makes and enters a `Panel` for the class unless one is registered already; answers the registered one.
    template <typename Panel> static Base* registerType(std::type_index type) {
        auto& map = registry();
        auto it = map.find(type);
        if (it != map.end()) {
            return it->second;
        }
        Base* made = new Panel(); // lives until exit, like every registered panel
        map.emplace(type, made);
        return made;
    }
};

} // namespace Tulm::Studio::IntegrationUI
