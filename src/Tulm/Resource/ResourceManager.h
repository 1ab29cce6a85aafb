#pragma once

#include "Tulm/Core/ContextService.h"
#include "Tulm/Resource/Resource.h"

#include <tsl/robin_map.h>

#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

namespace Tulm {

class Context;
// Finds and loads asset files: picks the loader by the file's extension and finds relative paths through its
// search paths ("./" at first), tried in the order they were given, so that the asset folders named first shadow
// later ones. It owns its loaders, one per loader class, and once a frame takes the resources that finished
// loading out of their loaders' pending sets.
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

    // Registers `loader` for each extension (without its dot; a later registration of an extension replaces the
    // earlier one). Extensions match regardless of case, here and in `findLoader`, `load` and `loadAsync`. One
    // loader per class: a second of a registered class is refused (null).
    ResourceLoader* addLoader(std::unique_ptr<ResourceLoader> loader, const std::vector<std::string>& extensions);
    ResourceLoader* findLoader(const std::string& extension) const;
    // The registered loader of exactly this class, or null.
    ResourceLoader* findLoader(const std::type_index& loaderClass) const;

    // Once a frame: the number of pending resources that reached full progress and left their sets.
    uint32_t update();

    // An absolute path that exists (a directory too) as it is; otherwise the first search-path candidate
    // (joined, canonicalised) that exists and is not a directory. `resolved` is written only on success.
    bool resolvePath(const std::string& path, std::string& resolved) const;
    // The caller owns the result; null when no loader takes the extension, the file is not found or the loader
    // fails.
    Resource* load(const std::string& path, const Options* options);
    Resource* loadAsync(const std::string& path, const Options* options);

    const std::vector<std::string>& getSearchPaths() const { return searchPaths; }
    // Replaces the search paths with the ':'-separated pieces of `text`, in order, repeats merged. Empty pieces
    // are skipped and nothing is added: the working directory is searched only when "./" is among them.
    void setSearchPaths(const std::string& text);
    // The program's search-path text: the folders of `assetPath` (the value of TULM_ASSET_PATH; null when unset)
    // first, then the built-in ones, "./" and "../../../assets". Relative folders are taken from the program's
    // folder, never from the working directory; an empty `programFolder` leaves them out.
    static std::string programSearchPaths(const char* assetPath, const std::string& programFolder);
    // The same for this process: TULM_ASSET_PATH and the folder of the running executable.
    static std::string programSearchPaths();

    // The extension: after the last '.' of the last component, case kept.
    static std::string extensionOf(const std::string& path);
    // The same in lower case, for comparing with an extension.
    static std::string lowerExtensionOf(const std::string& path);

private:
    // The loader of the path's extension; null for none or a directory.
    ResourceLoader* loaderFor(const std::string& path) const;

    mutable std::mutex mutex;
    tsl::robin_map<std::type_index, std::unique_ptr<ResourceLoader>> loaders;
    tsl::robin_map<std::string, ResourceLoader*> extensions;
    std::vector<std::string> searchPaths;
};

} // namespace Tulm
