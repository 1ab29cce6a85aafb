#include "studio/document/AssetDictionary.h"

#include "studio/document/Asset.h"
#include "studio/files/FileSystem.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"

#include <filesystem>

namespace Tulm::Studio::IntegrationUI {

AssetDictionary::AssetDictionary() : byPath(16) {
    byPath.max_load_factor(0.5f);
}

void AssetDictionary::rebuild(const Project& project) {
    const int32_t structure = project.typeIndex().structureHash(typeid(Asset));
    const bool rebased = !built || owner != &project || base != project.filePath;
    if (!rebased && structure == seenStructure) {
        return;
    }
    owner = &project;
    base = project.filePath;
    seenStructure = structure;
    built = true;
    byPath.clear();
    for (Asset* asset : project.assets) {
        if (Statable::checkAlive(asset) && !asset->filePath().empty()) {
            byPath.insert_or_assign(asset->filePath(), asset);
        }
    }
}

Asset* AssetDictionary::find(const std::string& path) const {
    std::filesystem::path key(path);
    if (!key.has_root_directory()) {
        key = FileSystem::resolve(key, std::filesystem::path(base).parent_path());
    }
    auto it = byPath.find(key.string());
    if (it == byPath.end() || !Statable::checkAlive(it->second)) {
        return nullptr;
    }
    return it->second;
}

} // namespace Tulm::Studio::IntegrationUI
