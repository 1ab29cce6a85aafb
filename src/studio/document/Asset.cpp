/*
 * Tracks one file on disk: its resolved path, its checksum and the resource loaded from it. Path
 * and checksum changes first set pending bits, which refreshState turns into state bits, a touch
 * and a new link revision. A changed checksum under a loaded resource only requests a reload; the
 * next update then drops the resource. The static functions at the end map extensions and paths to
 * asset types and types to labels.
 */
#include "studio/document/Asset.h"

#include "studio/files/FileSystem.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/Project.h"
#include "studio/document/ReferenceInfo.h"

#include "Tulm/Resource/Resource.h"

#include <limits>

namespace Tulm::Studio::IntegrationUI {

namespace fs = std::filesystem;

Asset::Asset() = default;

Asset::~Asset() = default;

TypeFactoryBase* Asset::typeFactory() const {
    return &AssetTypeFactory::instance();
}

bool Asset::isBroken() const {
    // The mask joins ReloadRequested, FileMissing and LoadFailed with the top state bit. isUsable
    // in the header tests the same mask, so change both together.
    return !isPresent() || (state & 0x80030020u) != 0;
}

void Asset::update() {
    if (state & ReloadRequested) {
        unload();
        state &= ~ReloadRequested;
    }
}

void Asset::notifyLinks() {
    if (info) {
        ++info->revision;
    }
}

std::string Asset::projectFolder() const {
    const Project* owner = project();
    if (!owner || owner->filePath.empty()) {
        return {};
    }
    return fs::path(owner->filePath).parent_path().string();
}

uint32_t Asset::setFilePath(const std::string& newPath, bool recomputeChecksum) {
    fs::path resolved(newPath);
    if (!resolved.has_root_directory()) {
        resolved = FileSystem::resolve(resolved, projectFolder());
    }
    // Only a path that really changed asks for a new existence check. Setting the same path again
    // with nothing pending leaves refreshState without work, so the asset is not touched.
    if (resolved.string() != path) {
        path = resolved.string();
        pendingFlags |= RecheckFile;
    }
    if (recomputeChecksum) {
        return updateChecksum();
    }
    refreshState();
    return crc;
}

std::string Asset::relativePath(const std::string& base) const {
    std::string from = base;
    if (from.empty()) {
        from = projectFolder();
        if (from.empty()) {
            // The error_code overload does not throw; on failure the base simply stays empty.
            std::error_code error;
            from = fs::current_path(error).string();
        }
    }
    return FileSystem::relative(path, from).string();
}

uint32_t Asset::updateChecksum() {
    bool failed = true;
    const uint32_t c = uint32_t(FileSystem::checksum(path, std::numeric_limits<uint64_t>::max(), &failed));
    // An unreadable file keeps the checksum it had; a readable one counts, even when empty (CRC 0).
    if (!failed && c != crc) {
        crc = c;
        // Without a loaded resource there is nothing stale to drop, so no reload is requested.
        if (loaded) {
            state |= ReloadRequested;
        }
        pendingFlags |= ContentChanged;
    }
    refreshState();
    return crc;
}

uint32_t Asset::recheck() {
    // Forces the existence check. updateChecksum alone would leave FileMissing as it was for a
    // file deleted under an unchanged path, since refreshState tests the disk only when this bit
    // is set.
    pendingFlags |= RecheckFile;
    return updateChecksum();
}

void Asset::refreshState() {
    // With both bits pending the asset is touched twice, but the revision below rises once. With
    // neither, the function returns before changing anything.
    if (pendingFlags & RecheckFile) {
        pendingFlags &= ~RecheckFile;
        touch();
        if (FileSystem::isRegularFile(path)) {
            state &= ~FileMissing;
        } else {
            state |= FileMissing;
        }
        if (pendingFlags & ContentChanged) {
            pendingFlags &= ~ContentChanged;
            touch();
        }
    } else if (pendingFlags & ContentChanged) {
        pendingFlags &= ~ContentChanged;
        touch();
    } else {
        return;
    }
    if (info) {
        ++info->revision;
    }
}

void Asset::unload() {
    if (!loaded) {
        return;
    }
    loaded.reset();
    if (info) {
        ++info->revision;
    }
}

void Asset::setResource(std::unique_ptr<Tulm::Resource> resource) {
    // Destroys the resource held before, so pointers obtained from resource() end here. Unlike
    // unload, this does not raise the link revision.
    loaded = std::move(resource);
}

const tsl::ordered_map<std::string, int32_t>& Asset::extensionTable() {
    // The same extensions are listed in isImportable of AssetDictionary.cpp; a new one has to go
    // into both.
    static const tsl::ordered_map<std::string, int32_t> table = {
        {"glb", Model},      {"gltf", Model},       {"obj", Model},       {"dxf", Model},        {"jpg", Texture},
        {"jpeg", Texture},   {"png", Texture},      {"ktx", IBL},         {"h5", PointCloud},    {"pcd", PointCloud},
        {"ply", PointCloud}, {"sv", StreetView},    {"shp", VectorMap},   {"h5shp", VectorMap},  {"sqlite", VectorMap},
        {"mp3", Audio},      {"mp4", Video},        {"atlas", Atlas},     {"hf", HeightField},   {"hfb", HeightField},
    };
    return table;
}

int32_t Asset::typeFromExtension(const std::string& extension) {
    const auto& table = extensionTable();
    auto it = table.find(extension);
    return it == table.end() ? Unknown : it->second;
}

int32_t Asset::typeForPath(const std::string& filePath) {
    const fs::path path(filePath);
    // The extension json is not in the table, so a metadata.json without both sibling files ends
    // up Unknown.
    if (path.filename() == PotreeMetadataName) {
        std::error_code error;
        const fs::path folder = path.parent_path();
        if (fs::is_regular_file(folder / "hierarchy.bin", error) && fs::is_regular_file(folder / "octree.bin", error)) {
            return PointCloud;
        }
    }
    return typeFromExtension(FileSystem::lowerExtension(filePath));
}

const char* Asset::typeLabelOf(int32_t type) {
    // Indexed by the Type value, so the order must follow the enum: 3 gives "Model", while 11 or
    // -1 gives "Unknown". HeightField marks the upper end of the range.
    static constexpr const char* labels[] = {"Unknown",    "Texture", "IBL",   "Model", "Point Cloud", "Street View",
                                             "Vector Map", "Audio",   "Video", "Atlas", "Height Field"};
    return type >= 0 && type <= HeightField ? labels[type] : labels[0];
}

} // namespace Tulm::Studio::IntegrationUI
