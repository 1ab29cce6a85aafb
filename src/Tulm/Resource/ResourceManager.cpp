#include "Tulm/Resource/ResourceManager.h"

#include "Tulm/Core/Context.h"
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Tulm {

ResourceManager* ResourceManager::install(Context& context) {
    if (ResourceManager* present = context.getResourceManager()) {
        return present;
    }
    return context.install(std::make_unique<ResourceManager>());
}

namespace {

bool statPath(const std::string& path, bool* isDirectory) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

// Drops empty and "." segments after the first, lets ".." take away the segment before it (a ".." after a leading
// "." replaces it, so "./../x" stays in the parent; a ".." right after the root is dropped), and keeps a leading
// '/' and a trailing '/' that the text had.
std::string canonical(const std::string& joined) {
    if (joined.empty()) {
        return joined;
    }
    std::vector<std::string> segments;
    size_t i = 0;
    for (;;) {
        const size_t j = joined.find_first_of("/\\", i);
        std::string segment = joined.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (segments.empty() && i == 0) {
            segments.push_back(std::move(segment));
        } else if (segment.empty() || segment == ".") {
            // dropped
        } else if (segment != ".." || (!segments.empty() && segments.back() == "..")) {
            segments.push_back(std::move(segment));
        } else if (segments.empty()) {
            segments.push_back(std::move(segment));
        } else if (segments.back() == ".") {
            segments.back() = "..";
        } else if (!(segments.size() == 1 && segments[0].empty())) {
            segments.pop_back();
        }
        if (j == std::string::npos) {
            break;
        }
        i = j + 1;
    }
    std::string out;
    for (size_t k = 0; k < segments.size(); ++k) {
        if (k) {
            out += '/';
        }
        out += segments[k];
    }
    if (segments.size() == 1 && segments[0].empty()) {
        out = "/";
    }
    if (out.empty()) {
        out = "."; // "a/.." is where it started
    }
    const char last = joined.empty() ? 0 : joined.back();
    if ((last == '/' || last == '\\') && out.back() != '/') {
        out += '/';
    }
    return out;
}

// Extensions match regardless of case: "BOX.OBJ" is an OBJ file, as asset import takes it to be.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

ResourceManager::ResourceManager() {
    searchPaths.push_back("./");
}

ResourceManager::~ResourceManager() = default;

ResourceLoader* ResourceManager::findLoader(const std::type_index& loaderClass) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = loaders.find(loaderClass);
    return it == loaders.end() ? nullptr : it->second.get();
}

ResourceLoader* ResourceManager::addLoader(std::unique_ptr<ResourceLoader> loader,
                                           const std::vector<std::string>& exts) {
    if (!loader) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex);
    const std::type_index key(typeid(*loader));
    // Resources keep a pointer to the loader that made them: a registered loader is never replaced.
    if (loaders.find(key) != loaders.end()) {
        return nullptr;
    }
    ResourceLoader* raw = loader.get();
    loaders.emplace(key, std::move(loader));
    for (const std::string& e : exts) {
        extensions[lowerCase(e)] = raw;
    }
    return raw;
}

ResourceLoader* ResourceManager::findLoader(const std::string& extension) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = extensions.find(lowerCase(extension));
    return it == extensions.end() ? nullptr : it->second;
}

uint32_t ResourceManager::update() {
    uint32_t done = 0;
    std::vector<Resource*> finished;
    for (auto& entry : loaders) {
        ResourceLoader* loader = entry.second.get();
        if (loader->pending.empty()) {
            continue;
        }
        finished.clear();
        for (Resource* r : loader->pending) {
            if (r->update() == 1.0f) {
                finished.push_back(r);
            }
        }
        // Collected first, erased after: erasing during the walk would disturb it.
        for (Resource* r : finished) {
            loader->pending.erase(r);
        }
        done += static_cast<uint32_t>(finished.size());
    }
    return done;
}

namespace {

// The extension by the name alone, before asking the disk whether the path is a directory.
std::string nameExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= start) {
        return {};
    }
    return path.substr(dot + 1);
}

bool isDirectory(const std::string& path) {
    bool directory = false;
    return statPath(path, &directory) && directory;
}

} // namespace

std::string ResourceManager::extensionOf(const std::string& path) {
    std::string extension = nameExtension(path);
    if (!extension.empty() && isDirectory(path)) {
        extension.clear();
    }
    return extension;
}

std::string ResourceManager::lowerExtensionOf(const std::string& path) {
    return lowerCase(extensionOf(path));
}

ResourceLoader* ResourceManager::loaderFor(const std::string& path) const {
    // An extension no loader takes is refused before the disk is asked anything.
    ResourceLoader* loader = findLoader(nameExtension(path));
    return loader && !isDirectory(path) ? loader : nullptr;
}

bool ResourceManager::resolvePath(const std::string& path, std::string& resolved) const {
    bool isDirectory = false;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute && statPath(path, &isDirectory)) {
        resolved = path;
        return true;
    }
    for (const std::string& base : searchPaths) {
        std::string candidate;
        if (absolute) {
            candidate = path;
        } else if (path.empty()) {
            candidate = base;
        } else if (base.empty() || base.back() == '/') {
            candidate = base + path;
        } else {
            candidate = base + "/" + path;
        }
        candidate = canonical(candidate);
        if (statPath(candidate, &isDirectory) && !isDirectory) {
            resolved = candidate;
            return true;
        }
    }
    return false;
}

Resource* ResourceManager::load(const std::string& path, const Options* options) {
    ResourceLoader* loader = loaderFor(path);
    std::string resolved;
    if (!loader || !resolvePath(path, resolved)) {
        return nullptr;
    }
    return loader->load(resolved, options);
}

Resource* ResourceManager::loadAsync(const std::string& path, const Options* options) {
    ResourceLoader* loader = loaderFor(path);
    std::string resolved;
    if (!loader || !resolvePath(path, resolved)) {
        return nullptr;
    }
    return loader->loadAsync(resolved, options);
}

namespace {

// Each piece of `text` up to a ':'; a separator at the very end gives no further piece.
template <typename F> void forEachPiece(const std::string& text, F&& take) {
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(':', i);
        if (j == std::string::npos) {
            j = text.size();
        }
        take(text.substr(i, j - i));
        i = j + 1;
    }
}

} // namespace

void ResourceManager::setSearchPaths(const std::string& text) {
    searchPaths.clear();
    forEachPiece(text, [this](std::string piece) {
        // An empty piece (an unset variable) would search the working directory unasked.
        if (!piece.empty() && std::find(searchPaths.begin(), searchPaths.end(), piece) == searchPaths.end()) {
            searchPaths.push_back(std::move(piece));
        }
    });
}

std::string ResourceManager::programSearchPaths(const char* assetPath, const std::string& programFolder) {
    // The folders of the variable first, then the built-in ones: the program's own folder and its asset folder.
    const std::string text = std::string(assetPath ? assetPath : "") + ":./:../../../assets:";
    const std::string folder =
        programFolder.empty() || programFolder.back() == '/' ? programFolder : programFolder + "/";
    std::string out;
    forEachPiece(text, [&](std::string piece) {
        // Files planted where the program is started from must not shadow its own assets: a relative folder is
        // taken from the program's folder, and left out when that is unknown.
        if (piece.empty() || piece[0] != '/') {
            if (folder.empty()) {
                return;
            }
            piece = canonical(folder + piece);
        }
        out += out.empty() ? piece : ":" + piece;
    });
    return out;
}

std::string ResourceManager::programSearchPaths() {
    std::string folder;
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (n > 0 && size_t(n) < sizeof(buffer)) {
        folder.assign(buffer, size_t(n));
        folder.erase(folder.find_last_of('/') + 1);
    }
    return programSearchPaths(std::getenv("TULM_ASSET_PATH"), folder);
}

} // namespace Tulm
