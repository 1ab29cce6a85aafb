#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace filament {
class Engine;
} // namespace filament

namespace gltfio {
class MaterialProvider;
} // namespace gltfio

namespace tinygltf {
class Model;
} // namespace tinygltf

namespace Tulm {

class ModelAsset;

// Turns glTF 2.0 (text or binary) into a ModelAsset: node entities under a new root with their transforms and
// names, one vertex and index buffer per glTF primitive (Draco-compressed ones decoded first), material instances
// from gltfio's material provider with the file's factors and textures, renderable records, skins, the glTF
// animator and the model's box. Files named by the glTF (buffers, images) are read only from inside the model's
// own folder: absolute URIs and ".." are refused, and a model given as memory reads no files at all.
//
// Textures are decoded with stb_image either at once or, for an asynchronous import, on a worker thread of the
// importer; `pump` (main thread) hands the decoded images to the engine and reports the share of textures done.
// The asset's entities, buffers and material instances exist as soon as `build` returns.
//
// Main thread only, but for the importer's own worker.
class GltfImporter {
public:
    // Loader option codes read here.
    static constexpr unsigned int OPTION_BINARY = 2;
    static constexpr unsigned int OPTION_UNLIT = 32;
    static constexpr unsigned int OPTION_KEEP_ALPHA = 33;
    static constexpr unsigned int OPTION_LABEL_VERTICES = 34;

    GltfImporter(filament::Engine* engine, gltfio::MaterialProvider* materials);
    // Stops the worker; textures not handed over yet are dropped.
    ~GltfImporter();

    GltfImporter(const GltfImporter&) = delete;
    GltfImporter& operator=(const GltfImporter&) = delete;

    // Parses the bytes (binary glTF when `binary`, else detected from the first bytes). `folder` is the folder
    // external files are read from (absolute, no trailing '/'); empty allows none. Other glTF versions than 2 are
    // refused. False with a log line.
    bool parse(const void* data, size_t size, bool binary, const std::string& folder);
    // Fills the asset from the parsed data. With `async` textures are decoded on the worker, else now. False with
    // a log line when the glTF cannot be built (the asset then holds what was made and owns it).
    bool build(ModelAsset& asset, bool async);
    // Hands decoded textures to the engine; answers the share of textures handed over (1 when there are none).
    float pump();
    // The parsed data (null before a successful parse).
    tinygltf::Model* model() const { return parsed.get(); }

    // Relative URI of a glTF file, checked for staying inside its folder: not empty, not absolute, no "..".
    static bool isConfinedUri(const std::string& relative);

    // Images to decode and the material parameters waiting for them (internal).
    struct Textures;

private:
    filament::Engine* engine;
    gltfio::MaterialProvider* materials;
    std::unique_ptr<tinygltf::Model> parsed;
    std::unique_ptr<Textures> textures;
};

} // namespace Tulm
