#pragma once

#include "studio/document/Identifiable.h"

#include <tsl/ordered_map.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Tulm {
class Resource;
}

namespace Tulm::Studio::IntegrationUI {

// A file that items show (model, texture, point cloud, street-view capture...), with its absolute path, the
// CRC-32 of its bytes (to notice changes on disk and to tell the server which files it has), its type and the
// engine resource loaded from it, which the items share. Main thread only; the checksum reads the whole file.
class Asset : public Identifiable {
public:
    enum Type : int32_t {
        Unknown = 0,
        Texture = 1,
        IBL = 2,
        Model = 3,
        PointCloud = 4,
        StreetView = 5,
        VectorMap = 6,
        Audio = 7,
        Video = 8,
        Atlas = 9,
        HeightField = 10,
    };
    // State bits.
    enum AssetStateBits : uint32_t {
        ReloadRequested = 0x20, // the file changed while a resource was loaded
        FileMissing = 0x10000,
        LoadFailed = 0x20000,
    };
    // Pending-update bits.
    enum AssetPendingBits : uint32_t {
        RecheckFile = 0x10,
        ContentChanged = 0x20,
    };

    Asset();
    ~Asset() override;

    const std::type_info& typeInfo() const override { return typeid(Asset); }
    const char* typeName() const override { return "Asset"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Asset"; }
    const Asset* asAsset() const override { return this; }
    Asset* asAsset() override { return this; }
    bool isAsset() const override { return true; }

    // Not present, or reload requested, file missing, load failed.
    bool isBroken() const override;
    // Unloads the resource once the file changed under it; the items load it again.
    void update() override;
    void notifyLinks() override;

    // A path without a root resolves against the project file's folder. Returns the checksum when asked to
    // recompute it.
    uint32_t setFilePath(const std::string& path, bool recomputeChecksum);
    // The path relative to base; an empty base means the project file's folder (or the current directory).
    std::string relativePath(const std::string& base) const;
    // Reads the file again; a readable file whose checksum differs counts as changed content.
    uint32_t updateChecksum();
    uint32_t recheck();
    void refreshState();
    void unload();
    bool isUsable() const { return (state & 0x80030020u) == 0; }

    const std::string& filePath() const { return path; }
    uint32_t checksum() const { return crc; }
    // For the project reader: the checksum the file recorded.
    void setChecksum(uint32_t value) { crc = value; }
    Tulm::Resource* resource() const { return loaded.get(); }
    // Takes ownership; the items that load the file store the result here.
    void setResource(std::unique_ptr<Tulm::Resource> resource);

    int32_t assetType = Unknown;

    // The type of a path by its extension (normalised and lower-cased, so Model.GLB is a Model); Unknown for any
    // other. A Potree 2.0 set's "metadata.json" (beside its "hierarchy.bin" and "octree.bin") is a Point Cloud: the
    // set's folder is imported through it.
    static int32_t typeForPath(const std::string& path);
    // The name of the file that stands for a Potree set's folder.
    static constexpr const char* PotreeMetadataName = "metadata.json";
    // The type of a lower-case extension without the dot; Unknown for one outside the table.
    static int32_t typeFromExtension(const std::string& extension);
    // Extension to type in a fixed order (models first), which the import dialog's filter follows.
    static const tsl::ordered_map<std::string, int32_t>& extensionTable();
    // The label the asset window shows for a type; "Unknown" for types outside the table.
    static const char* typeLabelOf(int32_t type);

private:
    std::string projectFolder() const;

    std::string path;
    uint32_t crc = 0;
    std::unique_ptr<Tulm::Resource> loaded;
};

} // namespace Tulm::Studio::IntegrationUI
