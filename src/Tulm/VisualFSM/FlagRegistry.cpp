/*
 * Maps flag names to bits, ignoring ASCII letter case. The map's comparator decides which names
 * are equal, so each lookup and insertion treats "Seen" and "seen" as one flag. Bits are dealt out
 * by a counter that only moves forward.
 */
#include "Tulm/VisualFSM/FlagRegistry.h"

namespace Tulm::VisualFSM {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII whether or not char is signed.
        const unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool FlagRegistry::add(std::string_view name) {
    if (flags.find(name) != flags.end()) {
        return false;
    }
    flags.emplace(std::string(name), int32_t(nextBit));
    // After the 32nd flag the shift leaves 0, and the counter stays there.
    nextBit <<= 1;
    return true;
}

bool FlagRegistry::remove(std::string_view name) {
    const auto found = flags.find(name);
    if (found == flags.end()) {
        return false;
    }
    // The bit is not given out again: add A (1) and B (2), remove B, and the next flag gets 4.
    flags.erase(found);
    return true;
}

bool FlagRegistry::contains(std::string_view name) const {
    return flags.find(name) != flags.end();
}

int32_t FlagRegistry::bit(std::string_view name) const {
    const auto found = flags.find(name);
    return found == flags.end() ? 0 : found->second;
}

std::vector<std::string> FlagRegistry::names() const {
    std::vector<std::string> result;
    result.reserve(flags.size());
    for (const auto& [name, bit] : flags) {
        result.push_back(name);
    }
    return result;
}

void FlagRegistry::addAll(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        add(name);
    }
}

} // namespace Tulm::VisualFSM
