#pragma once

#include "Tulm/Resource/Resource.h"

#include <memory>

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

class Context;

// The loader of glTF 2.0 files (".gltf" with its external files, ".glb"): parses, runs the option pass
// (material rewrite or vertex labelling) and imports the model into a model resource. A synchronous load is
// complete at its resource's first progress, update or instance request; an asynchronous one decodes its textures
// on a worker and completes over later frames, through the resource manager's update. External files are read
// only from inside the model file's own folder.
//
// Options: 2 binary (memory loads and `loadAsync`), 32 unlit, 33 keep the alpha modes, 34 label vertices.
// Materials come from gltfio's run-time material generator and belong to the loader, which destroys them with
// itself. Main thread only.
class LoaderGLTF : public ResourceLoader {
public:
    explicit LoaderGLTF(Context* context);
    ~LoaderGLTF() override;

    Resource* load(const std::string& path, const Options* options) override;
    Resource* load(const void* data, size_t size, const Options* options) override;
    Resource* loadAsync(const std::string& path, const Options* options) override;

    // The option pass over parsed data: with 34 the vertex labelling alone; otherwise every material becomes
    // blended unless 33 is given, and unlit with 32.
    static void prepare(tinygltf::Model& model, const Options* options);
    // Gives every indexed triangle primitive vertex labels as its first colour and the shared label material
    // (unlit, blended, white).
    static void labelVertices(tinygltf::Model& model);

    struct State;

private:
    Resource* loadBytes(const void* data, size_t size, bool binary, const std::string& folder, const Options* options,
                        bool async, const char* origin);

    std::unique_ptr<State> state;
};

} // namespace Tulm
