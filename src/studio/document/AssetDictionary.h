#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Project;

// Paths hash with the file-system library's hash and compare element by element, byte-wise: doubled separators
// make no difference, letter case and Unicode normalisation do.
struct PathHash {
    size_t operator()(const std::filesystem::path& path) const { return std::filesystem::hash_value(path); }
};
struct PathEqual {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const { return a.compare(b) == 0; }
};

// True when the two paths do not compare equal element by element.
bool pathDiffers(const std::filesystem::path& a, const std::filesystem::path& b);
// The folder followed by the path: a path with a root directory replaces the folder.
std::filesystem::path joinPath(const std::string& folder, const std::filesystem::path& path);

// A project's assets by file location, and what a folder holds from the project's point of view: the asset
// window's sub-folders, registered assets and files that could still be imported. It mirrors the project's asset
// list and the disk and never changes the document; the project re-synchronises it at the end of every update and
// right after a load. Files are registered under their folder's weakly canonical form, and looked up in that form,
// so a path through ".." or a link finds the same asset. A folder the file system refuses lists nothing from disk.
// Main thread only.
class AssetDictionary {
public:
    using Path = std::filesystem::path;

    struct Entry {
        Path name;              // one element: the file or sub-folder inside the listed folder
        Asset* asset = nullptr; // the registered asset; null for a sub-folder or a file not registered
        bool isFolder = false;
    };

    AssetDictionary();

    // A full rebuild when the project, its file path or its assets changed since the last call; else nothing.
    void rebuild(const Project& project);
    // Registers the asset under the file's path (the first registration of a path wins); with `refresh` the
    // file's folder is listed again.
    void append(const Path& file, Asset* asset, bool refresh);
    void remove(const Path& file, bool refresh);
    // The asset registered for the file, or null. A relative path is taken from the project folder.
    Asset* find(const Path& file) const;
    // The folder's lines: sub-folders by name, registered assets by asset type and name, importable files not
    // registered by name. Cached until `refresh`, the next full rebuild or `clear`; the reference stays valid until
    // a listing of a folder not cached yet.
    std::vector<Entry>& listing(const Path& folder, bool refresh);
    void refresh(const Path& folder) { listing(folder, true); }
    void setRoot(const Path& folder);
    void setCurrent(const Path& folder);
    void enter(const Path& name);
    const std::string& current() const { return currentFolder; }
    const std::string& root() const { return rootFolder; }
    void clear();

private:
    template <typename V> using PathMap = tsl::robin_map<Path, V, PathHash, PathEqual>;
    struct Key {
        Path folder;
        Path name;
        Path full;
    };
    // False for a path without a file name.
    bool formKey(const Path& file, Key& key) const;
    void resetRoot(const Project& project);

    std::string rootFolder;
    std::string currentFolder;
    const Project* project = nullptr;
    int64_t assetChangeHash = 0;
    std::string projectPath;
    bool dirty = true;
    PathMap<PathMap<Asset*>> folders;
    PathMap<Asset*> files;
    PathMap<std::vector<Entry>> listings;
};

} // namespace Tulm::Studio::IntegrationUI
