#pragma once

#include "Tulm/Core/ContextService.h"
#include "Tulm/Resource/Resource.h"

#include <tsl/robin_map.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace Tulm {

class Context;
// Finds and loads asset files: picks the loader by the file's extension and finds relative paths through its
// search paths ("./" at first). It owns its loaders, one per loader class, and once a frame takes the resources
// that finished loading out of their loaders' pending sets.
//
// Main thread only; the mutex guards loader registration.
class ResourceManager : public ContextService {
public:
    static constexpr Slot contextSlot = RESOURCE_MANAGER_SLOT;
    // The resource manager of `context`, made and installed when it has none.
    static ResourceManager* install(Context& context);

    using Options = ResourceLoader::Options;

    ResourceManager();
    ~ResourceManager() override;

    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Registers `loader` (one per class: a second of the same class replaces the first) for each extension
    // (without its dot, case kept); a later registration of an extension replaces the earlier one.
    ResourceLoader* addLoader(std::unique_ptr<ResourceLoader> loader, const std::vector<std::string>& extensions);
    ResourceLoader* findLoader(const std::string& extension) const;
    // The registered loader of exactly this class, or null.
    ResourceLoader* findLoader(const std::type_index& loaderClass) const;

    // Once a frame: the number of pending resources that reached full progress and left their sets.
    uint32_t update();

    bool resolvePath(const std::string& path, std::string& resolved) const;
    // The caller owns the result; null when no loader takes the extension, the file is not found or the loader
    // fails.
    Resource* load(const std::string& path, const Options* options);
    Resource* loadAsync(const std::string& path, const Options* options);

    const std::set<std::string>& getSearchPaths() const { return searchPaths; }
    // An empty list keeps "./".
    void setSearchPaths(const std::vector<std::string>& paths);

    // The extension as the loaders are registered under: after the last '.' of the last component, case kept.
    static std::string extensionOf(const std::string& path);

private:
    mutable std::mutex mutex;
    tsl::robin_map<std::type_index, std::unique_ptr<ResourceLoader>> loaders;
    tsl::robin_map<std::string, ResourceLoader*> extensions;
    std::set<std::string> searchPaths;
};

} // namespace Tulm
