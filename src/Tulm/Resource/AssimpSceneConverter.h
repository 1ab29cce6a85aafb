#pragma once

#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

struct aiMaterial;
struct aiScene;

namespace filament {
class Engine;
class MaterialInstance;
} // namespace filament

namespace Tulm {

class Context;
class ModelAsset;

// Turns a Wavefront OBJ or DXF file into a ModelAsset through Assimp: the geometry of every mesh the node tree
// references goes into one vertex and one index buffer, each Assimp node becomes an entity with its transform,
// each node with meshes a renderable whose primitives are ranges of the shared index buffer, and every Assimp
// material one material instance (generated physically based materials for OBJ, "::ai_default" otherwise).
// Optionally a scale (millimetres to metres for DXF), a re-centring and a Z-up to Y-up turn are baked in.
//
// Only OBJ and DXF reach Assimp: the importer is stripped of every other format, so neither a misnamed file nor
// memory recognised by content is parsed as anything else. Assimp reads in single precision: coordinates far
// from the origin are rounded at import, before the re-centring.
//
// One converter serves one load. Main thread only (it makes Filament objects).
class AssimpSceneConverter {
public:
    struct Request {
        std::string path; // empty for an import from memory
        const void* data = nullptr;
        uint64_t size = 0;
        std::string formatHint; // lower-case extension without its dot, or empty
        uint8_t pivotAtCentre = 0;
        uint8_t moveToOrigin = 0;
        uint8_t forceUnlit = 0;
        uint8_t keepAlpha = 0;
    };

    // What a generated material depends on; equal configurations share one compiled material.
    struct MaterialConfig {
        uint8_t doubleSided = 0;
        uint8_t unlit = 0;
        uint8_t reserved = 0;
        uint8_t alphaMode = 2; // 0 opaque, 1 masked, 2 blended
        float maskThreshold = 0.5f;
        uint8_t baseColorUV = 0;
        uint8_t metallicRoughnessUV = 0;
        uint8_t emissiveUV = 0;
        uint8_t aoUV = 0;
        uint8_t normalUV = 0;
    };

    // What an "::ai_default" instance gets from the classic material keys (null: none of them).
    struct DefaultMaterialValues {
        filament::math::float3 baseColor{1.0f};
        float opacity = 1.0f;
        float metallic = 0.0f;
        float roughness = 1.0f;
    };

    // Registers "::ai_default" in the context when it is not there yet and makes an empty asset.
    explicit AssimpSceneConverter(Context* context);
    // Destroys an asset it still holds.
    ~AssimpSceneConverter();

    AssimpSceneConverter(const AssimpSceneConverter&) = delete;
    AssimpSceneConverter& operator=(const AssimpSceneConverter&) = delete;

    // True when Assimp produced a scene and the asset was built; false leaves the asset empty.
    bool convert(const Request& request);
    bool convertFile(const std::string& path);
    bool convertMemory(const void* data, uint64_t size, const std::string& hint);

    ModelAsset* getAsset() const { return asset.get(); }
    // Hands the asset over; the converter holds none afterwards.
    std::unique_ptr<ModelAsset> takeAsset();

    // The configuration of a generated material for an Assimp material (null: the defaults). UV sets other than 0
    // and 1 read as 0.
    static MaterialConfig readMaterialConfig(const aiMaterial* material, bool forceUnlit);
    static DefaultMaterialValues defaultMaterialValues(const aiMaterial* material);
    // "::ai_gltf_" and the configuration's key in decimal.
    static std::string generatedMaterialName(const MaterialConfig& config);
    // The fragment code of a generated material.
    static std::string generatedShaderText(const MaterialConfig& config);
    // The header's $EXTMIN and $EXTMAX from the first 64 lines; false when both are not found there.
    static bool readDxfExtents(std::istream& in, double min[3], double max[3]);
    // The packed tangent frame of a vertex (normalised shorts x, y, z, w). Null normal: no normals.
    static filament::math::short4 tangentFrame(const filament::math::float3* normal,
                                               const filament::math::float3* tangent,
                                               const filament::math::float3* bitangent);

    // Per-call state of `convert` (internal).
    struct State;

private:
    bool buildAsset(aiScene* scene, const Request& request, State& state);
    filament::MaterialInstance* materialFor(const aiMaterial* material, State& state);
    filament::MaterialInstance* defaultMaterialInstance(const aiMaterial* material);
    filament::MaterialInstance* generatedMaterialInstance(const aiMaterial* material, State& state);
    bool buildGeneratedMaterial(const MaterialConfig& config, const std::string& name);
    void loadTexture(const char* parameter, const std::string& path, const int mapping[3],
                     filament::MaterialInstance* instance, State& state);
    void registerDefaultMaterial();

    Context* context;
    std::unique_ptr<ModelAsset> asset;
    filament::Engine* engine;
};

} // namespace Tulm
