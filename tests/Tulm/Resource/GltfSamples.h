#pragma once

// The glTF sample models of Debian's assimp-testmodels, found at test time, and the glTF loader of the shared
// test context.

#include "SharedContext.h"

#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/ResourceManager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

// The shared context's glTF loader, registered with its resource manager, which deletes it with the context (a
// loader must go before its engine).
inline Tulm::LoaderGLTF& sharedGltfLoader() {
    Tulm::ResourceManager* manager = sharedContext()->getResourceManager();
    if (Tulm::ResourceLoader* known = manager->findLoader("glb")) {
        return *static_cast<Tulm::LoaderGLTF*>(known);
    }
    return *static_cast<Tulm::LoaderGLTF*>(
        manager->addLoader(std::make_unique<Tulm::LoaderGLTF>(sharedContext()), {"gltf", "glb"}));
}

inline const char* gltfSampleRoot() {
    return "/usr/share/assimp/models";
}

// The sample's full path, or empty when the package (or the file) is not installed.
inline std::string gltfSample(const std::string& relative) {
    const std::filesystem::path p = std::filesystem::path(gltfSampleRoot()) / relative;
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) ? p.string() : std::string();
}

// Every .gltf and .glb under a folder of the samples, sorted.
inline std::vector<std::string> gltfSamplesUnder(const std::string& relative) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(std::filesystem::path(gltfSampleRoot()) / relative,
                                                                 ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (ext == ".gltf" || ext == ".glb") {
            out.push_back(it->path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
