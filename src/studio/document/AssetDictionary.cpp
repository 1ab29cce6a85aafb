/*
 * Indexes a project's assets by canonical location and merges that index with the disk into folder
 * listings. rebuild compares the project, its path and the asset hashes with the last ones seen,
 * and on a change clears everything and appends each asset that has a path. append, remove and
 * find share formKey, so they agree on what one file is. Listings are built on demand from the
 * folder index and a directory scan, then cached until refreshed or cleared.
 */
#include "studio/document/AssetDictionary.h"

#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"
#include "studio/files/PlatformServices.h"

#include "Tulm/Core/Logger.h"

#include <tsl/robin_set.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

namespace Tulm::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

// Starts with at least 16 buckets and grows at half load, which trades memory for shorter probe
// runs.
template <typename Map> void prepare(Map& map) {
    map.rehash(16);
    map.max_load_factor(0.5f);
}

// The extensions asset import takes, lower case without the dot.
bool isImportable(const std::string& extension) {
    // The array size must equal the number of entries: spare slots would be empty views and match
    // an empty extension.
    static constexpr std::array<std::string_view, 20> kExtensions = {
        "glb", "gltf", "obj", "dxf",   "jpg",    "jpeg", "png", "ktx",   "h5", "pcd",
        "ply", "sv",   "shp", "h5shp", "sqlite", "mp3",  "mp4", "atlas", "hf", "hfb"};
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// Links to folders count as folders; an entry whose status cannot be read does not.
bool isDirectory(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_directory(error);
}

// The weakly canonical form, or the path itself (made absolute when it can be) when the file system refuses it.
fs::path canonicalOrSelf(const fs::path& path) {
    std::error_code error;
    // The weak form accepts trailing parts that do not exist, so an asset whose file is missing
    // still gets a key.
    fs::path canonical = fs::weakly_canonical(path, error);
    if (!error) {
        return canonical;
    }
    fs::path absolute = fs::absolute(path, error);
    return error ? path : absolute.lexically_normal();
}

std::string rootOf(const Project& project) {
    if (!project.filePath.empty()) {
        return fs::path(project.filePath).parent_path().string();
    }
    // Never the process's working directory, which has nothing to do with a new project.
    return TulmStudio_GetDocumentDirectory();
}

bool byName(const AssetDictionary::Entry& a, const AssetDictionary::Entry& b) {
    return a.name.compare(b.name) < 0;
}

} // namespace

bool pathDiffers(const fs::path& a, const fs::path& b) {
    return a.compare(b) != 0;
}

fs::path joinPath(const std::string& folder, const fs::path& path) {
    return fs::path(folder) / path;
}

AssetDictionary::AssetDictionary() {
    prepare(folders);
    prepare(files);
    prepare(listings);
}

bool AssetDictionary::formKey(const Path& file, Key& key) const {
    if (!file.has_filename()) {
        return false;
    }
    Path absolute = file;
    // Relative paths hang on projectPath, so rebuild must set that before it appends.
    if (!file.has_root_directory() && !projectPath.empty()) {
        absolute = fs::path(projectPath).parent_path() / file;
    }
    key.name = file.filename();
    // The folder comes from the canonical file path, the name from the path as given. For a
    // project in /p without links, "tex/../img/x.png" gives the folder /p/img, the name x.png and
    // the full path /p/img/x.png.
    key.folder = canonicalOrSelf(absolute).parent_path();
    key.full = joinPath(key.folder.string(), key.name);
    return true;
}

void AssetDictionary::append(const Path& file, Asset* asset, bool refresh) {
    Key key;
    if (!formKey(file, key)) {
        Tulm::Logger::warn("AssetDictionary::append() -> should path.has_filename() == true");
        return;
    }
    auto folder = folders.find(key.folder);
    if (folder == folders.end()) {
        PathMap<Asset*> names;
        prepare(names);
        names.emplace(key.name, asset);
        folders.emplace(key.folder, std::move(names));
    } else {
        // emplace keeps an existing entry, here as in the files map below, so both maps agree on
        // the first asset. The map's iterators give const values; value() is the way to change
        // one.
        folder.value().emplace(key.name, asset);
    }
    files.emplace(key.full, asset);
    if (refresh) {
        listing(key.folder, true);
    }
}

void AssetDictionary::remove(const Path& file, bool refresh) {
    Key key;
    if (!formKey(file, key)) {
        Tulm::Logger::warn("AssetDictionary::remove() -> should path.has_filename() == true");
        return;
    }
    auto folder = folders.find(key.folder);
    // Drops a folder along with its last asset, so the index keeps no empty folders. Removal goes
    // by path alone: a second asset with the same path was never stored and appears only after a
    // rebuild.
    if (folder != folders.end() && folder.value().erase(key.name) > 0 && folder->second.empty()) {
        folders.erase(folder);
    }
    files.erase(key.full);
    if (refresh) {
        listing(key.folder, true);
    }
}

Asset* AssetDictionary::find(const Path& file) const {
    Key key;
    // Forming the key queries the file system, so a lookup costs more than a hash probe.
    if (!formKey(file, key)) {
        return nullptr;
    }
    auto it = files.find(key.full);
    return it == files.end() ? nullptr : it->second;
}

std::vector<AssetDictionary::Entry>& AssetDictionary::listing(const Path& folder, bool refresh) {
    // The folder is looked up as given, without canonicalising. Registered assets are found only
    // if it equals the canonical folder that append stored.
    auto it = listings.find(folder);
    if (it != listings.end() && !refresh) {
        return it.value();
    }
    if (it == listings.end()) {
        it = listings.emplace(folder, std::vector<Entry>{}).first;
    }
    std::vector<Entry>& lines = it.value();
    lines.clear();

    // Collects the names of everything on disk that is not a folder. Registered names are struck
    // out below, and what remains is offered for import. With a sub-folder "sub", a registered
    // a.png, and unregistered b.obj and notes.txt, the lines are sub, a.png, b.obj; the extension
    // filter drops notes.txt.
    tsl::robin_set<Path, PathHash, PathEqual> onDisk;
    prepare(onDisk);
    std::error_code error;
    // An error ends the scan without throwing, and entries read before it stay listed.
    for (fs::directory_iterator entries(folder, error), end; !error && entries != end; entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        if (isDirectory(entry)) {
            lines.push_back({entry.path().filename(), nullptr, true});
        } else {
            onDisk.insert(entry.path().filename());
        }
    }
    std::sort(lines.begin(), lines.end(), byName);

    // An index rather than an iterator, because the push_backs that follow may reallocate the
    // vector. Each of the three groups is sorted on its own from such a start.
    const size_t registeredBegin = lines.size();
    if (auto registered = folders.find(folder); registered != folders.end()) {
        // These come from the index, not the disk, so an asset whose file is gone still has its
        // line.
        for (const auto& [name, asset] : registered->second) {
            lines.push_back({name, asset, false});
            onDisk.erase(name);
        }
    }
    std::sort(lines.begin() + static_cast<std::ptrdiff_t>(registeredBegin), lines.end(),
              [](const Entry& a, const Entry& b) {
                  // A null asset sorts as type 0, the value of Asset::Unknown.
                  const int32_t typeA = a.asset ? a.asset->assetType : 0;
                  const int32_t typeB = b.asset ? b.asset->assetType : 0;
                  return typeA != typeB ? typeA < typeB : byName(a, b);
              });

    const size_t importableBegin = lines.size();
    for (const Path& name : onDisk) {
        if (isImportable(FileSystem::lowerExtension(name))) {
            lines.push_back({name, nullptr, false});
        }
    }
    // The set yields names in hash order, so this sort is what makes the order stable between
    // refreshes.
    std::sort(lines.begin() + static_cast<std::ptrdiff_t>(importableBegin), lines.end(), byName);
    return lines;
}

void AssetDictionary::setRoot(const Path& folder) {
    const Path canonical = canonicalOrSelf(folder);
    // Setting the same root again keeps the folder being browsed; a new root resets it.
    if (pathDiffers(canonical, rootFolder)) {
        rootFolder = canonical.string();
        currentFolder = rootFolder;
    }
}

void AssetDictionary::setCurrent(const Path& folder) {
    const Path canonical = canonicalOrSelf(folder);
    if (pathDiffers(canonical, currentFolder)) {
        currentFolder = canonical.string();
    }
}

void AssetDictionary::enter(const Path& name) {
    // The join is canonicalised, so ".." moves to the parent, and nothing here stops at the root.
    // A name with a root directory replaces the current folder.
    setCurrent(joinPath(currentFolder, name));
}

void AssetDictionary::clear() {
    // The hash and the dirty flag stay as they are, so a later rebuild refills the maps only when
    // it sees a change.
    folders.clear();
    files.clear();
    listings.clear();
}

void AssetDictionary::resetRoot(const Project& owner) {
    rootFolder = rootOf(owner);
    currentFolder = rootFolder;
    // Forces the rebuild even if the asset hash happens to equal the stored one.
    dirty = true;
}

void AssetDictionary::rebuild(const Project& owner) {
    if (&owner != project) {
        project = &owner;
        resetRoot(owner);
    }
    if (pathDiffers(projectPath, owner.filePath)) {
        projectPath = owner.filePath;
        resetRoot(owner);
    }
    // A registration moves the structure hash, a touch of an asset the change hash: either calls for a rebuild.
    const int64_t hash =
        (static_cast<int64_t>(static_cast<uint32_t>(owner.typeIndex().changeHash(typeid(Asset)))) << 32) |
        static_cast<uint32_t>(owner.typeIndex().structureHash(typeid(Asset)));
    // The change hash fills the upper 32 bits and the structure hash the lower: 2 and 7 give
    // 0x0000000200000007. The unsigned casts keep a negative lower half from spilling into the
    // upper one.
    if (hash != assetChangeHash) {
        assetChangeHash = hash;
    } else if (!dirty) {
        return;
    }
    dirty = false;
    // Drops the cached listings too, so the next listing of each folder reads the disk again.
    clear();
    // Goes in the project's order, so of two assets with the same path the earlier one is
    // registered. Passing false avoids a directory scan per asset.
    for (Asset* asset : owner.assets) {
        if (asset && !asset->filePath().empty()) {
            append(asset->filePath(), asset, false);
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
