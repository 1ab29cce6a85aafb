#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// Takes the first occurrence of `object` out of `source` and inserts it into `target` at `position`, clamped to
// the length `target` has once the object is out of `source` (the two may be the same list). An object missing
// from `source` changes nothing.
template <typename T> bool moveBetween(std::vector<T*>& source, std::vector<T*>& target, T* object, uint64_t position) {
    auto it = std::find(source.begin(), source.end(), object);
    if (it == source.end()) {
        return false;
    }
    source.erase(it);
    const uint64_t at = std::min<uint64_t>(position, target.size());
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), object);
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
