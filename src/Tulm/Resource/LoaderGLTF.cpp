/*
 * Carries glTF bytes from a file or memory through parsing, an option pass over the parsed data,
 * and the build of a model asset. The three loads end in loadBytes, whose order matters: the
 * option pass edits the tinygltf model before the importer builds from it. The returned resource
 * owns both asset and importer and finishes later, when progress or update pumps the importer. The
 * loader's materials are shared by its models and destroyed with it, so the resources should go
 * first.
 */
#include "Tulm/Resource/LoaderGLTF.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/GltfImporter.h"
#include "Tulm/Resource/HalfEdgeMesh.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelResource.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Resource/detail/GltfAccess.h"

#include <filament/Engine.h>
#include <gltfio/MaterialProvider.h>
#include <tiny_gltf.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace Tulm {

struct LoaderGLTF::State {
    LoaderGLTF* owner = nullptr;
    filament::Engine* engine = nullptr;
    utils::NameComponentManager* names = nullptr;
    gltfio::MaterialProvider* materials = nullptr;
};

namespace {

// A glTF model resource: the importer stays until loading completes (it holds the worker decoding textures).
class ResourceGLTF : public ModelResource {
public:
    static constexpr uint32_t ASYNC = 0x1;
    static constexpr uint32_t BUILT = 0x2;
    static constexpr uint32_t RELEASED = 0x4;

    ResourceGLTF(LoaderGLTF* owner, std::unique_ptr<ModelAsset> asset, std::unique_ptr<GltfImporter> importer)
        : ModelResource(std::move(asset)), importer(std::move(importer)) {
        loader = owner;
    }

    ~ResourceGLTF() override {
        // The worker stops before the asset its textures were meant for goes.
        importer.reset();
    }

    bool build(bool async) {
        flags |= BUILT | (async ? ASYNC : 0);
        return importer->build(*model, async);
    }

    float progress() override { return step(false); }
    float update() override { return step(true); }

private:
    float step(bool advance) {
        if (flags & COMPLETE) {
            return 1.0f;
        }
        if (!importer) {
            return 0.0f;
        }
        // Decoded textures reach the engine on the main thread, here.
        const float p = importer->pump();
        // Only an asynchronous load waits for the pump to report exactly 1: at 0.5 it returns 0.5
        // and stays open for the next call. A synchronous one finishes after this single pump,
        // whatever p is.
        if ((flags & ASYNC) && p != 1.0f) {
            return p;
        }
        finish();
        return 1.0f;
    }

    void finish() {
        flags |= RELEASED;
        importer.reset();
        complete();
    }

    std::unique_ptr<GltfImporter> importer;
};

// The whole file; a file of 4 GiB or more is refused with its own line.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::error_code ec;
    // On failure file_size returns the largest uintmax_t, which passes the size test, so ec has to
    // be checked too, and after the call that sets it. A missing file therefore gets past this
    // block and is left to gltf::readFile.
    if (std::filesystem::file_size(path, ec) >= (uintmax_t(1) << 32) && !ec) {
        Logger::warn("LoaderGLTF::readFile() -> file of 4 GiB or more : {}", path);
        return false;
    }
    return gltf::readFile(path, bytes);
}

// The absolute folder of a model file, from which its external files are read.
std::string folderOf(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath follows symbolic links and needs an existing file; when it fails, the folder is
    // empty.
    if (!::realpath(path.c_str(), resolved)) {
        return {};
    }
    std::string full(resolved);
    const size_t slash = full.find_last_of('/');
    // The slash is kept only for the root: "/a/b.gltf" gives "/a", while "/b.gltf" gives "/" and
    // not an empty string.
    return slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash);
}

tinygltf::Material labelMaterial() {
    tinygltf::Material m;
    m.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
    m.pbrMetallicRoughness.metallicFactor = 1.0;
    m.pbrMetallicRoughness.roughnessFactor = 1.0;
    m.alphaMode = "BLEND";
    m.alphaCutoff = 1.0;
    m.doubleSided = false;
    // The extension object has no fields; its presence alone makes the material unlit.
    m.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
    return m;
}

} // namespace

LoaderGLTF::LoaderGLTF(Context* context) : state(std::make_unique<State>()) {
    state->owner = this;
    // A null context is accepted: the loader then has no engine and no materials, and loadBytes
    // refuses each load.
    state->engine = context ? context->getEngine() : nullptr;
    state->names = context ? context->getNameManager() : nullptr;
    if (state->engine) {
        state->materials = gltfio::createMaterialGenerator(state->engine, false);
    }
}

LoaderGLTF::~LoaderGLTF() {
    // Deleting the provider does not destroy the materials it made, so they are destroyed first.
    // An exception leaving a destructor would end the program, so it is caught here, and the
    // provider is deleted either way.
    if (state->materials) {
        try {
            state->materials->destroyMaterials();
        } catch (...) {
            // Filament refuses a material whose instances are still alive; those resources outlived the loader.
            Logger::warn("LoaderGLTF::~LoaderGLTF() -> materials still in use : {}", "");
        }
        delete state->materials;
    }
}

void LoaderGLTF::prepare(tinygltf::Model& model, const Options* options) {
    if (optionsHold(options, GltfImporter::OPTION_LABEL_VERTICES)) {
        labelVertices(model);
        return;
    }
    const bool keepAlpha = optionsHold(options, GltfImporter::OPTION_KEEP_ALPHA);
    const bool unlit = optionsHold(options, GltfImporter::OPTION_UNLIT);
    for (tinygltf::Material& m : model.materials) {
        if (!keepAlpha) {
            m.alphaMode = "BLEND";
        }
        if (unlit) {
            m.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        }
    }
}

void LoaderGLTF::labelVertices(tinygltf::Model& model) {
    // Index of the shared label material, which is added when the first primitive is labelled, so
    // a model where none qualifies gains no material.
    int material = -1;
    for (tinygltf::Mesh& mesh : model.meshes) {
        for (tinygltf::Primitive& p : mesh.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES || p.indices < 0) {
                // Without indices or with 8-bit ones there is nothing to label; the primitive stays as it is.
                continue;
            }
            const tinygltf::Accessor* index = gltf::accessorAt(model, p.indices);
            auto position = p.attributes.find("POSITION");
            const tinygltf::Accessor* vertices =
                position == p.attributes.end() ? nullptr : gltf::accessorAt(model, position->second);
            if (!index || !vertices || vertices->count == 0 ||
                (index->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                 index->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
                continue;
            }
            std::vector<uint32_t> indices;
            std::string error;
            if (!gltf::readUints(model, p.indices, indices, 1, error)) {
                continue;
            }
            // The count is copied before model.accessors grows below: push_back can move the array
            // and leave pointers into it dangling.
            const size_t n = vertices->count;
            std::vector<uint32_t> labels;
            if (index->componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                // The index width is kept because it decides the all-ones id: 65535 is skipped in
                // a 16-bit buffer but is an ordinary vertex id in a 32-bit one.
                std::vector<uint16_t> shorts(indices.begin(), indices.end());
                labels = Tulm::labelVertices(shorts.data(), shorts.size(), n);
            } else {
                labels = Tulm::labelVertices(indices.data(), indices.size(), n);
            }
            // No labels come back when an index is out of range, for example index 10 with 10
            // vertices; the primitive then keeps its colours and material.
            if (labels.empty()) {
                continue;
            }
            // Four bytes a vertex: the label, then zeros.
            tinygltf::Buffer buffer;
            buffer.data.assign(n * 4, 0);
            for (size_t v = 0; v < n; ++v) {
                // Labels stay below 16, so a byte holds them. As the accessor is normalised, label
                // 3 reads as 3/255 in the red channel, with green, blue and alpha at 0.
                buffer.data[v * 4] = uint8_t(labels[v]);
            }
            model.buffers.push_back(std::move(buffer));
            tinygltf::BufferView view;
            // Each new object is appended before the next one refers to it, so size() - 1 is its
            // index: with 2 buffers beforehand, the new one is number 2.
            view.buffer = int(model.buffers.size() - 1);
            view.byteLength = n * 4;
            view.byteStride = 4;
            view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
            model.bufferViews.push_back(view);
            tinygltf::Accessor accessor;
            accessor.bufferView = int(model.bufferViews.size() - 1);
            accessor.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
            accessor.normalized = true;
            accessor.type = TINYGLTF_TYPE_VEC4;
            accessor.count = n;
            model.accessors.push_back(accessor);
            // The first colour is the one drawn.
            p.attributes["COLOR_0"] = int(model.accessors.size() - 1);
            if (material < 0) {
                model.materials.push_back(labelMaterial());
                material = int(model.materials.size() - 1);
            }
            p.material = material;
        }
    }
}

Resource* LoaderGLTF::loadBytes(const void* data, size_t size, bool binary, const std::string& folder,
                                const Options* options, bool async, const char* origin) {
    if (!state->engine || !state->materials) {
        Logger::warn("LoaderGLTF::load() -> no engine : {}", origin);
        return nullptr;
    }
    auto importer = std::make_unique<GltfImporter>(state->engine, state->materials);
    if (!importer->parse(data, size, binary, folder)) {
        Logger::warn("LoaderGLTF::load() -> glTF not parsed : {}", origin);
        return nullptr;
    }
    prepare(*importer->model(), options);
    auto asset = std::make_unique<ModelAsset>(state->engine, state->names);
    // From here the resource owns asset and importer, so the failure path has only the resource to
    // delete, and its destructor frees the rest.
    auto* resource = new ResourceGLTF(this, std::move(asset), std::move(importer));
    if (!resource->build(async)) {
        Logger::warn("LoaderGLTF::load() -> glTF not built : {}", origin);
        delete resource;
        return nullptr;
    }
    // Only an asynchronous resource is queued for updates; a synchronous one completes when its
    // caller first asks.
    if (async) {
        addPending(resource);
    }
    return resource;
}

Resource* LoaderGLTF::load(const std::string& path, const Options* options) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) {
        Logger::warn("LoaderGLTF::load() -> file not read : {}", path);
        return nullptr;
    }
    return loadBytes(bytes.data(), bytes.size(), ResourceManager::lowerExtensionOf(path) == "glb", folderOf(path),
                     options, false, path.c_str());
}

Resource* LoaderGLTF::load(const void* data, size_t size, const Options* options) {
    if (!data) {
        return nullptr;
    }
    // Memory has no folder: a model given this way reads no external files.
    return loadBytes(data, size, optionsHold(options, GltfImporter::OPTION_BINARY), std::string(), options, false,
                     "memory");
}

// Reading, parsing and starting the build still happen inside this call, so a bad file gives null
// at once. Option 2 counts here as well as the extension, so "m.bin" can be taken as binary,
// whereas the path load goes by the extension alone.
Resource* LoaderGLTF::loadAsync(const std::string& path, const Options* options) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) {
        Logger::warn("LoaderGLTF::loadAsync() -> file not read : {}", path);
        return nullptr;
    }
    const bool binary =
        ResourceManager::lowerExtensionOf(path) == "glb" || optionsHold(options, GltfImporter::OPTION_BINARY);
    return loadBytes(bytes.data(), bytes.size(), binary, folderOf(path), options, true, path.c_str());
}

} // namespace Tulm
