#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace Tulm::Studio {

// Whether this build of the program may still be used: the organisation's server tells the latest and the oldest
// version it accepts, and the studio opens its editor only while its own version is not below the oldest. The
// check asks once and keeps its verdict; only `recheck(true)` (the form's "Retry") asks again. Main thread only.
class VersionChecker {
public:
    // A version as {major, minor, patch, fix}, compared in that order and shown as "v1.6.4-4".
    struct Version {
        int32_t major = 1;
        int32_t minor = 0;
        int32_t patch = 0;
        int32_t fix = 0;
        auto operator<=>(const Version&) const = default;
    };

    static VersionChecker& instance();
    // The verdict: the first call asks the server (blocking, within the time limits), later ones answer it.
    static bool IsValid();
    // One request to the version endpoint; true when an answer was read, which sets the latest and the minimum
    // version (never the verdict).
    bool update();
    // The members "major", "minor", "patch" and "fix" of a version object as 32-bit integers (a fraction is cut
    // toward zero, a boolean reads 1 or 0, a number out of range is clamped); false when `value` is not an object
    // of four such members.
    static bool parseVersion(const nlohmann::json& value, Version& out);
    // Runs `update` first when `reload`; the versions as they are then.
    const VersionChecker& refresh(bool reload);
    // Forgets the verdict when `reset`, then answers `IsValid`.
    bool recheck(bool reset);

    Version currentVersion{1, 6, 4, 4};
    Version latestVersion{1, 0, 0, 0};
    Version minimumVersion{1, 0, 0, 0};
    bool decided = false;
    bool valid = false;

    // The server's base URL (`ServerSettings::baseUrl`); empty: no server, every request fails.
    std::string serverBase;
    // The first frame waits for the answer: a silent server must not hold it for long.
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds timeout{5000};

private:
    VersionChecker();
};

} // namespace Tulm::Studio
