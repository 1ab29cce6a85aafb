#include "EmbeddedResources.h"

namespace Tulm::EmbeddedResources {

std::span<const uint8_t> find(std::string_view name) {
    for (const detail::Entry* e = detail::kEntries; e->name; ++e) {
        if (name == e->name) {
            return {reinterpret_cast<const uint8_t*>(e->begin), static_cast<size_t>(e->end - e->begin)};
        }
    }
    return {};
}

std::vector<std::string_view> names() {
    std::vector<std::string_view> out;
    for (const detail::Entry* e = detail::kEntries; e->name; ++e) {
        out.emplace_back(e->name);
    }
    return out;
}

} // namespace Tulm::EmbeddedResources
