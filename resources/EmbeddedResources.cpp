#include "EmbeddedResources.h"

#include <sys/mman.h>
#include <unistd.h>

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

void release(std::string_view name) {
    const std::span<const uint8_t> bytes = find(name);
    const long page = sysconf(_SC_PAGESIZE);
    if (bytes.empty() || page <= 0) {
        return;
    }
    // Only the pages wholly inside the file: its neighbours' bytes share the pages at either end. The program's
    // data is mapped read-only from its file, so the pages given back are read again unchanged.
    const uintptr_t mask = uintptr_t(page) - 1;
    const uintptr_t first = (uintptr_t(bytes.data()) + mask) & ~mask;
    const uintptr_t end = (uintptr_t(bytes.data()) + bytes.size()) & ~mask;
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
}

} // namespace Tulm::EmbeddedResources
