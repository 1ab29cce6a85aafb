#pragma once

#include <string>

namespace Tulm::Studio {

// Whether this build of the program may still be used. This check runs without a network: the latest and the
// minimum version it finds are the program's own, so it passes. Main thread only.
class VersionChecker {
public:
    static constexpr const char* ProgramVersion = "1.6.4";

    static VersionChecker& instance();
    // The first call runs the check; later calls answer its cached result.
    static bool IsValid();
    // Fills the latest and the minimum version, and the result of comparing the program's version with them.
    void update();
    // Dotted versions compared number by number ("1.10" is newer than "1.9"); a missing part counts as 0.
    static int compare(const std::string& a, const std::string& b);

    std::string latest;
    std::string minimum;
    bool checked = false;
    bool valid = false;

private:
    VersionChecker() = default;
};

} // namespace Tulm::Studio
