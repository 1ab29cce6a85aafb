#pragma once

#include <chrono>
#include <cstdint>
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

    // A version as {major, minor, patch, fix}, compared in that order.
    struct Version {
        int32_t major = 1;
        int32_t minor = 0;
        int32_t patch = 0;
        int32_t fix = 0;
        auto operator<=>(const Version&) const = default;
        // "1.6.4-5"; false for any other form.
        static bool parse(const std::string& text, Version& out);
    };

    // Asks the update server (`serverBase`) for the latest and the minimum version, on the calling thread within
    // the time limits. On success stores them; otherwise leaves them as they were and says why in a log line.
    bool fetchLatest();

    Version currentVersion{1, 6, 4, 4};
    Version latestVersion{1, 0, 0, 0};
    Version minimumVersion{1, 0, 0, 0};
    // The AR server's base address (a setting); empty: no server, nothing is asked.
    std::string serverBase;
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds timeout{3000};

    std::string latest;
    std::string minimum;
    bool checked = false;
    bool valid = false;

private:
    VersionChecker() = default;
};

} // namespace Tulm::Studio
