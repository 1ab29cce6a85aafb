#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Project;

// A project's assets by file path, so that importing a file the project already has reuses its asset. Rebuilt
// from the project's asset list when the project, its file path or the set of assets changed. Main thread only.
class AssetDictionary {
public:
    AssetDictionary();

    void rebuild(const Project& project);
    // The live asset registered for the path (a relative path is taken from the project folder), or null.
    Asset* find(const std::string& path) const;

private:
    const Project* owner = nullptr;
    std::string base;
    int32_t seenStructure = 0;
    bool built = false;
    tsl::robin_map<std::string, Asset*> byPath;
};

} // namespace Tulm::Studio::IntegrationUI
