#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm::VisualFSM {

// Names compared character by character after lower-casing (ASCII, whatever the locale); a proper prefix comes
// first. Two names that differ only in letter case are equal.
struct CaseInsensitiveLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The named flags of a state-machine project: the "Set Flag" and "Unset Flag" actions and the "Check Flags"
// triggers name them. Each added flag takes the next bit (1, 2, 4, ...). The bits are not stored: the JSON keeps
// the names in this registry's order, so reading them back numbers them in case-insensitive alphabetical order.
// From the 33rd flag on the bits run out; such a flag is kept and named but has bit 0. Main thread only.
class FlagRegistry {
public:
    using Flags = std::map<std::string, int32_t, CaseInsensitiveLess>;

    // False, changing nothing, when the name is present in any letter case (the first spelling stays).
    bool add(std::string_view name);
    bool remove(std::string_view name);
    bool contains(std::string_view name) const;
    // 0 when absent.
    int32_t bit(std::string_view name) const;
    std::vector<std::string> names() const;
    void addAll(const std::vector<std::string>& names);

    const Flags& entries() const { return flags; }
    size_t size() const { return flags.size(); }

private:
    Flags flags;
    uint32_t nextBit = 1;
};

} // namespace Tulm::VisualFSM
