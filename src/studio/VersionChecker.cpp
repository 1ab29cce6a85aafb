/*
 * Answers whether the program's version is valid from one shared instance, running the check on
 * the first question and keeping the result. The check rests on a comparison of dotted version
 * numbers.
 */
#include "studio/VersionChecker.h"

#include <algorithm>
#include <cstdint>

namespace Tulm::Studio {

VersionChecker& VersionChecker::instance() {
    static VersionChecker checker;
    return checker;
}

bool VersionChecker::IsValid() {
    VersionChecker& checker = instance();
    if (!checker.checked) {
        checker.update();
    }
    return checker.valid;
}

void VersionChecker::update() {
    latest = ProgramVersion;
    minimum = ProgramVersion;
    checked = true;
    valid = compare(ProgramVersion, minimum) >= 0;
}

int VersionChecker::compare(const std::string& a, const std::string& b) {
    // One dotted part at a time; anything that is not a digit or a dot ends the version there.
    size_t i = 0;
    size_t j = 0;
    // Reads one number and steps past its dot. Any other character moves the position to the end,
    // so "1.6b.4" reads as 1, 6 and nothing more.
    auto part = [](const std::string& text, size_t& at) {
        uint64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // The cap keeps long digit runs from overflowing; parts at or above 2^30 compare as
            // equal.
            value = std::min<uint64_t>(value * 10 + uint64_t(text[at] - '0'), 1u << 30);
            ++at;
        }
        if (at < text.size() && text[at] == '.') {
            ++at;
        } else {
            at = text.size();
        }
        return value;
    };
    // Runs until both texts are used up; the shorter one then yields 0, so "1.6" equals "1.6.0"
    // but is older than "1.6.4".
    while (i < a.size() || j < b.size()) {
        const uint64_t x = part(a, i);
        const uint64_t y = part(b, j);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

} // namespace Tulm::Studio
