/*
 * Turns a parsed glTF model into Filament objects stored in a ModelAsset. Parsing must succeed
 * before building; the build walks the node tree into entities, then turns each drawn mesh
 * primitive into buffers, a material instance and a record, sharing results through caches.
 * Tangent frames are computed on several threads once the primitives are read, and skins follow.
 * Images take their own path: materials only note which parameters want them, a decoder turns the
 * bytes into pixels, and the pump creates the textures and binds them. Calls on the Filament
 * engine stay out of the worker threads, which touch plain memory only.
 */
#include "Tulm/Resource/GltfImporter.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/AnimatorGltf.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/detail/GltfAccess.h"
#include "Tulm/Resource/detail/GltfParse.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/Texture.h>
#include <filament/TextureSampler.h>
#include <filament/TransformManager.h>
#include <filament/VertexBuffer.h>
#include <geometry/SurfaceOrientation.h>
#include <gltfio/MaterialProvider.h>
#include <math/mat4.h>
#include <math/quat.h>
#include <stb_image.h>
#include <tiny_gltf.h>
#include <utils/EntityManager.h>
#include <utils/NameComponentManager.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <thread>

namespace Tulm {

namespace {

using filament::Engine;
using filament::VertexAttribute;
using filament::math::double3;
using filament::math::float2;
using filament::math::float3;
using filament::math::float4;
using filament::math::mat4;
using filament::math::mat4f;
using Attribute = filament::VertexBuffer::AttributeType;

// Gives the node's transform relative to its parent. A full 16-number matrix wins over separate
// translation, rotation and scale; a part with any other length counts as absent.
mat4 localMatrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        mat4 m;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // glTF stores matrices column by column, and m[c] is a column here too, so element
                // 12 lands in m[3][0], the x of the translation.
                m[c][r] = node.matrix[size_t(c * 4 + r)];
            }
        }
        return m;
    }
    // These start as identity, so a part the node leaves out has no effect on the product.
    mat4 t, r, s;
    if (node.translation.size() == 3) {
        t = mat4::translation(double3(node.translation[0], node.translation[1], node.translation[2]));
    }
    if (node.rotation.size() == 4) {
        // glTF writes a rotation as x, y, z, w while this constructor takes w first: [0, 0, 0, 1]
        // becomes q(1, 0, 0, 0), no rotation.
        filament::math::quat q(node.rotation[3], node.rotation[0], node.rotation[1], node.rotation[2]);
        r = mat4(normalize(q));
    }
    if (node.scale.size() == 3) {
        s = mat4::scaling(double3(node.scale[0], node.scale[1], node.scale[2]));
    }
    // Applied to a point from right to left: scale, then rotation, then translation, the order
    // glTF prescribes.
    return t * r * s;
}

// Triangle strips and fans, line strips and loops become plain lists, the only kinds Filament draws.
std::vector<uint32_t> toList(std::vector<uint32_t>&& in, int mode) {
    std::vector<uint32_t> out;
    switch (mode) {
    case TINYGLTF_MODE_TRIANGLE_STRIP:
        for (size_t i = 2; i < in.size(); ++i) {
            // Every second triangle of a strip winds the other way, so its first two corners are
            // swapped to keep all faces on one side. Strip 0 1 2 3 gives (0, 1, 2) and (2, 1, 3).
            if (i % 2 == 0) {
                out.insert(out.end(), {in[i - 2], in[i - 1], in[i]});
            } else {
                out.insert(out.end(), {in[i - 1], in[i - 2], in[i]});
            }
        }
        break;
    case TINYGLTF_MODE_TRIANGLE_FAN:
        for (size_t i = 2; i < in.size(); ++i) {
            // All fan triangles share the first vertex: 0 1 2 3 gives (0, 1, 2) and (0, 2, 3).
            out.insert(out.end(), {in[0], in[i - 1], in[i]});
        }
        break;
    case TINYGLTF_MODE_LINE_STRIP:
    case TINYGLTF_MODE_LINE_LOOP:
        for (size_t i = 1; i < in.size(); ++i) {
            out.insert(out.end(), {in[i - 1], in[i]});
        }
        // A loop adds the closing segment, so 0 1 2 gives 0-1, 1-2, 2-0. With two vertices that
        // segment would only repeat the first one backwards.
        if (mode == TINYGLTF_MODE_LINE_LOOP && in.size() > 2) {
            out.insert(out.end(), {in.back(), in.front()});
        }
        break;
    default:
        // Points, plain lines and plain triangles are lists already and pass through unchanged.
        out = std::move(in);
        break;
    }
    return out;
}

// Gives the primitive type as it is after toList, so strips, loops and fans share the number of
// their plain list. computeNormals compares against the 4 returned here for triangles.
uint32_t filamentType(int mode) {
    switch (mode) {
    case TINYGLTF_MODE_POINTS:
        return 0;
    case TINYGLTF_MODE_LINE:
    case TINYGLTF_MODE_LINE_LOOP:
    case TINYGLTF_MODE_LINE_STRIP:
        return 1;
    default:
        return 4;
    }
}

// Smooth normals from the triangles, for lit materials on meshes that carry none.
std::vector<float> computeNormals(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                                  uint32_t type) {
    // Expects three floats per vertex and indices already checked against the vertex count,
    // because the lookups below do no range check.
    const size_t n = positions.size() / 3;
    std::vector<float3> sum(n, float3(0.0f));
    if (type == 4) {
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            auto at = [&](uint32_t v) {
                return float3(positions[size_t(v) * 3], positions[size_t(v) * 3 + 1], positions[size_t(v) * 3 + 2]);
            };
            const float3 a = at(indices[i]), b = at(indices[i + 1]), c = at(indices[i + 2]);
            // The cross product is left unnormalised: its length is twice the triangle's area, so
            // large faces weigh more in the shared normal. A right triangle with legs of 2 adds a
            // vector of length 4, one with legs of 1 a vector of length 1.
            const float3 f = cross(b - a, c - a);
            for (size_t k = 0; k < 3; ++k) {
                sum[indices[i + k]] += f;
            }
        }
    }
    std::vector<float> out(n * 3);
    for (size_t v = 0; v < n; ++v) {
        const float len = length(sum[v]);
        // A vertex in no triangle, or only in degenerate ones, has a zero sum. It gets +Z instead
        // of a division by zero, as do all vertices of points and lines.
        const float3 nv = len > 0.0f ? sum[v] / len : float3(0, 0, 1);
        out[v * 3] = nv.x;
        out[v * 3 + 1] = nv.y;
        out[v * 3 + 2] = nv.z;
    }
    return out;
}

void freeBlock(void* buffer, size_t, void*) {
    std::free(buffer);
}

// A block of the C allocator holding `data`, handed to Filament, which frees it once uploaded.
template <typename T> filament::backend::BufferDescriptor upload(const std::vector<T>& data) {
    const size_t size = data.size() * sizeof(T);
    // Asks for at least one byte, since malloc(0) may return null.
    void* block = std::malloc(size ? size : 1);
    if (size) {
        std::memcpy(block, data.data(), size);
    }
    return filament::backend::BufferDescriptor(block, size, freeBlock);
}

// Hands `data` itself to Filament, which deletes it once uploaded.
template <typename T> filament::backend::BufferDescriptor hand(std::vector<T>&& data) {
    // The vector moves to the heap so that its storage outlives this call. The descriptor points
    // into that storage and carries the vector as user pointer, which the callback deletes.
    auto* owned = new std::vector<T>(std::move(data));
    return filament::backend::BufferDescriptor(
        owned->data(), owned->size() * sizeof(T),
        [](void*, size_t, void* user) { delete static_cast<std::vector<T>*>(user); }, owned);
}

filament::TextureSampler::WrapMode wrapMode(int mode) {
    switch (mode) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
        return filament::TextureSampler::WrapMode::CLAMP_TO_EDGE;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
        return filament::TextureSampler::WrapMode::MIRRORED_REPEAT;
    // Repeat is glTF's default, so it also covers a missing or unknown mode.
    default:
        return filament::TextureSampler::WrapMode::REPEAT;
    }
}

// Translates the glTF sampler of a texture. The caller must have checked textureIndex; bindTexture
// does so before calling.
filament::TextureSampler samplerOf(const tinygltf::Model& model, int textureIndex) {
    using S = filament::TextureSampler;
    // Used as it stands when the texture names no valid sampler, and field by field where the
    // sampler leaves a filter unset. Trilinear filtering fits the full mip chain that pump()
    // generates.
    S sampler(S::MinFilter::LINEAR_MIPMAP_LINEAR, S::MagFilter::LINEAR, S::WrapMode::REPEAT, S::WrapMode::REPEAT,
              S::WrapMode::REPEAT);
    const int s = model.textures[size_t(textureIndex)].sampler;
    if (s < 0 || size_t(s) >= model.samplers.size()) {
        return sampler;
    }
    const tinygltf::Sampler& gs = model.samplers[size_t(s)];
    sampler.setWrapModeS(wrapMode(gs.wrapS));
    sampler.setWrapModeT(wrapMode(gs.wrapT));
    switch (gs.magFilter) {
    case TINYGLTF_TEXTURE_FILTER_NEAREST:
        sampler.setMagFilter(S::MagFilter::NEAREST);
        break;
    default:
        break;
    }
    switch (gs.minFilter) {
    case TINYGLTF_TEXTURE_FILTER_NEAREST:
        sampler.setMinFilter(S::MinFilter::NEAREST);
        break;
    case TINYGLTF_TEXTURE_FILTER_LINEAR:
        sampler.setMinFilter(S::MinFilter::LINEAR);
        break;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
        sampler.setMinFilter(S::MinFilter::NEAREST_MIPMAP_NEAREST);
        break;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
        sampler.setMinFilter(S::MinFilter::LINEAR_MIPMAP_NEAREST);
        break;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
        sampler.setMinFilter(S::MinFilter::NEAREST_MIPMAP_LINEAR);
        break;
    // LINEAR_MIPMAP_LINEAR and an unset filter both land here and keep the initial value.
    default:
        break;
    }
    return sampler;
}

bool hasExtension(const tinygltf::ExtensionMap& extensions, const char* name) {
    return extensions.find(name) != extensions.end();
}

} // namespace

// Images to decode, and which material parameters wait for them.
struct GltfImporter::Textures {
    // One image on its way from encoded bytes to RGBA pixels. While a worker runs it owns the
    // other fields until `done` becomes true; after that they belong to pump().
    struct Job {
        std::vector<unsigned char> encoded;
        std::vector<unsigned char> pixels;
        int width = 0;
        int height = 0;
        // Atomic because one thread sets it and another polls it. Seeing true also guarantees that
        // the pixels and size written before it are visible.
        std::atomic<bool> done{false};
        bool handed = false;
    };
    // One material parameter that waits for a texture. The sampler is kept here because materials
    // sharing an image may sample it differently.
    struct Binding {
        filament::MaterialInstance* instance;
        std::string parameter;
        filament::TextureSampler sampler;
    };
    // One future texture: an image in one colour space, with the parameters that will receive it.
    // `job` is an index into `jobs`, and empty bindings mark a slot that pump() has dealt with.
    struct Slot {
        size_t job;
        bool srgb;
        std::vector<Binding> bindings;
    };

    // The worker reads `jobs` and `cancel`, so it must have ended before the members are
    // destroyed; destroying a joinable std::thread would also terminate the program.
    ~Textures() { stop(); }

    void stop() {
        // The worker looks at this flag between images, so the join waits for at most the one
        // being decoded.
        cancel = true;
        if (worker.joinable()) {
            worker.join();
        }
    }

    static void decode(Job& job) {
        int w = 0, h = 0, n = 0;
        // The last argument asks for four channels whatever the file holds, which is why the pixel
        // size below is width * height * 4.
        stbi_uc* data = stbi_load_from_memory(job.encoded.data(), int(job.encoded.size()), &w, &h, &n, 4);
        // On failure the width stays 0 and the pixels stay empty, and pump() recognises a failed
        // image by that.
        if (data && w > 0 && h > 0) {
            job.pixels.assign(data, data + size_t(w) * size_t(h) * 4);
            job.width = w;
            job.height = h;
        }
        stbi_image_free(data);
        job.encoded = {};
        // Must stay the last write to the job, since pump() may read the pixels as soon as it is
        // true. It is set after a failure too, or the slot would wait forever.
        job.done = true;
    }

    // Decodes the jobs in order on one background thread. `jobs` must be complete by now, because
    // the loop walks the vector without a lock.
    void start() {
        worker = std::thread([this] {
            for (auto& job : jobs) {
                if (cancel) {
                    return;
                }
                decode(*job);
            }
        });
    }

    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<Slot> slots;
    // Counts slots dealt with, including those whose image failed, so that the progress can reach
    // 1.
    size_t handedSlots = 0;
    std::atomic<bool> cancel{false};
    std::thread worker;
    // Receives the finished textures. It is a plain pointer set by build(), so the asset must stay
    // alive and in place while pump() still has slots to serve.
    ModelAsset* asset = nullptr;
};

// Null pointers are accepted here and refused later by build().
GltfImporter::GltfImporter(Engine* engine, gltfio::MaterialProvider* materials)
    : engine(engine), materials(materials), textures(std::make_unique<Textures>()) {}

// Defined here, where Textures is a complete type, as its unique_ptr needs for deletion. That
// deletion joins a worker that is still decoding.
GltfImporter::~GltfImporter() = default;

// Keeps the model for build(). A failed parse replaces an earlier model with null, so build() then
// refuses to run.
bool GltfImporter::parse(const void* data, size_t size, bool binary, const std::string& folder) {
    parsed = gltf::parseModel(data, size, binary, folder);
    return parsed != nullptr;
}

namespace {

// Everything one build makes, with the caches that let meshes and materials be shared.
class AssetBuilder {
public:
    AssetBuilder(Engine& engine, gltfio::MaterialProvider* provider, tinygltf::Model& model, ModelAsset& asset,
                 GltfImporter::Textures& textures)
        : engine(engine), provider(provider), model(model), asset(asset), textures(textures) {}

    bool run();
    std::vector<int32_t> nodeEntity; // glTF node -> entity index, -1 when not instantiated

private:
    // The outcome for one mesh primitive, kept for failures as well so that a bad primitive is not
    // tried again for each node using its mesh. The box is in mesh space and has meaning only when
    // `ok` is true.
    struct Built {
        bool ok = false;
        uint32_t primitive = 0;
        size_t joints = 0; // one more than the highest joint a vertex names; 0 without skinning
        double min[3];
        double max[3];
    };

    // The tangent frames of one lit primitive, from its normals (and tangents when the file has them).
    struct TangentJob {
        std::vector<float> normals;
        std::vector<float> tangents;
        size_t count = 0;
        // Index of the vertex buffer's tangent slot, left unfilled until buildTangents() runs.
        uint8_t slot = 0;
        filament::VertexBuffer* buffer = nullptr;
        std::vector<filament::math::short4> quats;
    };

    bool buildNodes();
    bool buildPrimitive(const tinygltf::Primitive& p, Built& out);
    void buildTangents();
    filament::MaterialInstance* material(int index, bool vertexColors, gltfio::UvMap& uvmap, uint32_t& slot);
    void bindTexture(filament::MaterialInstance* mi, const char* parameter, int textureIndex, bool srgb);
    void buildSkins();
    void finishBounds();

    Engine& engine;
    gltfio::MaterialProvider* provider;
    tinygltf::Model& model;
    ModelAsset& asset;
    GltfImporter::Textures& textures;
    std::vector<mat4> world; // per entity index
    // Keyed by mesh index and the primitive's position in that mesh, so nodes that show the same
    // mesh share its buffers.
    std::map<std::pair<int, int>, Built> primitives;
    // Maps material index and use of vertex colours to the slot in asset.materialInstances, along
    // with the UV map that came with it.
    std::map<std::pair<int, bool>, std::pair<uint32_t, gltfio::UvMap>> materialCache;
    // Maps image index and sRGB flag to a position in textures.slots.
    std::map<std::pair<int, bool>, size_t> textureSlots;
    std::vector<std::unique_ptr<TangentJob>> tangentJobs;
    // Tells whether the model's box holds a point yet; the zeros below are not a point of the
    // model.
    bool boxSet = false;
    double boxMin[3] = {0, 0, 0};
    double boxMax[3] = {0, 0, 0};
};

// Creates one entity per node reachable from the scene and fills nodeEntity, `world` and
// asset.entities together, so one entity index works for the last two. An explicit stack replaces
// recursion, so a deep hierarchy cannot exhaust the call stack.
bool AssetBuilder::buildNodes() {
    filament::TransformManager& tm = engine.getTransformManager();
    utils::EntityManager& em = utils::EntityManager::get();
    // The root stands above the scene's own root nodes. It is not added to asset.entities, which
    // is why a parent of -1 stands for it.
    asset.root = em.create();
    tm.create(asset.root);
    nodeEntity.assign(model.nodes.size(), -1);

    std::vector<int> roots;
    if (!model.scenes.empty()) {
        // A missing or invalid default scene falls back to the first one.
        const int s = model.defaultScene >= 0 && size_t(model.defaultScene) < model.scenes.size() ? model.defaultScene
                                                                                                   : 0;
        roots = model.scenes[size_t(s)].nodes;
    } else {
        // No scene: every node that is nobody's child.
        std::vector<bool> child(model.nodes.size(), false);
        for (const tinygltf::Node& n : model.nodes) {
            for (int c : n.children) {
                if (c >= 0 && size_t(c) < child.size()) {
                    child[size_t(c)] = true;
                }
            }
        }
        for (size_t i = 0; i < child.size(); ++i) {
            if (!child[i]) {
                roots.push_back(int(i));
            }
        }
    }
    // (node, parent entity index or -1 for the root), depth first in file order.
    std::vector<std::pair<int, int32_t>> stack;
    // Pushed in reverse because the stack hands out the last entry first: roots 2, 5 go in as 5, 2
    // and come out as 2, 5.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        stack.emplace_back(*it, -1);
    }
    while (!stack.empty()) {
        const auto [n, parent] = stack.back();
        stack.pop_back();
        // Covers roots and children alike, as their indices come straight from the file, and must
        // precede the lookups below.
        if (n < 0 || size_t(n) >= model.nodes.size()) {
            Logger::warn("GltfImporter::build() -> node index out of range : {}", n);
            return false;
        }
        if (nodeEntity[size_t(n)] >= 0) {
            // A node reached twice is shared or its own ancestor: glTF allows neither.
            Logger::warn("GltfImporter::build() -> node hierarchy is not a tree : {}", n);
            return false;
        }
        const tinygltf::Node& node = model.nodes[size_t(n)];
        const utils::Entity e = em.create();
        const int32_t index = int32_t(asset.entities.size());
        asset.entities.push_back(e);
        nodeEntity[size_t(n)] = index;
        const mat4 local = localMatrix(node);
        // The parent was popped before its children were pushed, so its world matrix is already
        // there. Products are kept in double precision; only the local matrix is narrowed for
        // Filament.
        world.push_back(parent < 0 ? local : world[size_t(parent)] * local);
        tm.create(e, tm.getInstance(parent < 0 ? asset.root : asset.entities[size_t(parent)]), mat4f(local));
        if (asset.names && !node.name.empty()) {
            asset.names->addComponent(e);
            asset.names->setName(asset.names->getInstance(e), node.name.c_str());
        }
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) {
            stack.emplace_back(*c, index);
        }
    }
    return true;
}

// Notes that a parameter wants a texture; pump() creates and sets it later. A bad index, an image
// without bytes or a material without that parameter leaves things unchanged.
void AssetBuilder::bindTexture(filament::MaterialInstance* mi, const char* parameter, int textureIndex, bool srgb) {
    if (textureIndex < 0 || size_t(textureIndex) >= model.textures.size() ||
        !mi->getMaterial()->hasParameter(parameter)) {
        return;
    }
    const int source = model.textures[size_t(textureIndex)].source;
    if (source < 0 || size_t(source) >= model.images.size() || model.images[size_t(source)].image.empty()) {
        return;
    }
    // The colour space is part of the key because it decides the texture's format. An image used
    // for base colour and emission needs one slot with two bindings; used for base colour and
    // normals it needs two slots.
    auto key = std::make_pair(source, srgb);
    auto it = textureSlots.find(key);
    if (it == textureSlots.end()) {
        auto job = std::make_unique<GltfImporter::Textures::Job>();
        // The encoded bytes are moved to the job only once; a second colour space decodes its own copy.
        job->encoded = model.images[size_t(source)].image;
        textures.jobs.push_back(std::move(job));
        textures.slots.push_back({textures.jobs.size() - 1, srgb, {}});
        it = textureSlots.emplace(key, textures.slots.size() - 1).first;
    }
    textures.slots[it->second].bindings.push_back({mi, parameter, samplerOf(model, textureIndex)});
}

// Returns the instance for a glTF material and reports its slot and UV map, from the cache when
// possible. Null means the provider gave none; that result is not cached, so the next primitive
// asks again.
filament::MaterialInstance* AssetBuilder::material(int index, bool vertexColors, gltfio::UvMap& uvmap,
                                                   uint32_t& slot) {
    // Vertex colours belong in the key because they change the generated material, so one glTF
    // material can need two instances.
    const auto key = std::make_pair(index, vertexColors);
    if (auto it = materialCache.find(key); it != materialCache.end()) {
        slot = it->second.first;
        uvmap = it->second.second;
        return asset.materialInstances[slot];
    }
    // Stands in for primitives that name no material or an invalid one, with tinygltf's default
    // values.
    static const tinygltf::Material fallback;
    const tinygltf::Material& m =
        index >= 0 && size_t(index) < model.materials.size() ? model.materials[size_t(index)] : fallback;
    const tinygltf::PbrMetallicRoughness& pbr = m.pbrMetallicRoughness;

    gltfio::MaterialKey k;
    // Clears the whole key, so a feature not set below stays off.
    std::memset(&k, 0, sizeof(k));
    k.doubleSided = m.doubleSided;
    k.unlit = hasExtension(m.extensions, "KHR_materials_unlit");
    k.hasVertexColors = vertexColors;
    // Any mode other than BLEND or MASK, an empty one included, counts as opaque.
    k.alphaMode = m.alphaMode == "BLEND"  ? gltfio::AlphaMode::BLEND
                  : m.alphaMode == "MASK" ? gltfio::AlphaMode::MASK
                                          : gltfio::AlphaMode::OPAQUE;
    // Checks only the texture index; whether its image has bytes is checked later in
    // bindTexture().
    auto usable = [&](int t) { return t >= 0 && size_t(t) < model.textures.size(); };
    k.hasBaseColorTexture = usable(pbr.baseColorTexture.index);
    k.baseColorUV = uint8_t(std::max(pbr.baseColorTexture.texCoord, 0));
    k.hasMetallicRoughnessTexture = usable(pbr.metallicRoughnessTexture.index);
    k.metallicRoughnessUV = uint8_t(std::max(pbr.metallicRoughnessTexture.texCoord, 0));
    k.hasNormalTexture = usable(m.normalTexture.index);
    k.normalUV = uint8_t(std::max(m.normalTexture.texCoord, 0));
    k.hasOcclusionTexture = usable(m.occlusionTexture.index);
    k.aoUV = uint8_t(std::max(m.occlusionTexture.texCoord, 0));
    k.hasEmissiveTexture = usable(m.emissiveTexture.index);
    k.emissiveUV = uint8_t(std::max(m.emissiveTexture.texCoord, 0));

    uvmap = {};
    filament::MaterialInstance* mi = nullptr;
    try {
        // The provider may alter the key to fit what it can supply, and it fills uvmap with the
        // target of each glTF UV set. The tests on `k` further down read the key as it is after
        // this call.
        mi = provider->createMaterialInstance(&k, &uvmap, m.name.empty() ? "material" : m.name.c_str());
    } catch (...) {
        // An exception from the provider is treated like a null result, so it costs the affected
        // primitives and not the whole build.
        mi = nullptr;
    }
    if (!mi) {
        Logger::warn("GltfImporter::build() -> material not generated : {}", index);
        return nullptr;
    }
    const filament::Material* fm = mi->getMaterial();
    // Generated materials differ in the parameters they declare, so a factor the material lacks is
    // skipped.
    auto setFloat = [&](const char* name, float v) {
        if (fm->hasParameter(name)) {
            MaterialParams::set(mi, name, v);
        }
    };
    if (fm->hasParameter("baseColorFactor") && pbr.baseColorFactor.size() == 4) {
        MaterialParams::set(mi, "baseColorFactor",
                            float4(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                                   float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3])));
    }
    if (fm->hasParameter("emissiveFactor") && m.emissiveFactor.size() == 3) {
        MaterialParams::set(mi, "emissiveFactor",
                            float3(float(m.emissiveFactor[0]), float(m.emissiveFactor[1]), float(m.emissiveFactor[2])));
    }
    setFloat("metallicFactor", float(pbr.metallicFactor));
    setFloat("roughnessFactor", float(pbr.roughnessFactor));
    setFloat("normalScale", float(m.normalTexture.scale));
    setFloat("aoStrength", float(m.occlusionTexture.strength));
    if (k.alphaMode == gltfio::AlphaMode::MASK) {
        MaterialParams::setMaskThreshold(mi, float(m.alphaCutoff));
    }
    // Base colour and emission hold colours and are read as sRGB. The other three maps hold plain
    // numbers, which an sRGB conversion would distort, so they pass false.
    if (k.hasBaseColorTexture) {
        bindTexture(mi, "baseColorMap", pbr.baseColorTexture.index, true);
    }
    if (k.hasMetallicRoughnessTexture) {
        bindTexture(mi, "metallicRoughnessMap", pbr.metallicRoughnessTexture.index, false);
    }
    if (k.hasNormalTexture) {
        bindTexture(mi, "normalMap", m.normalTexture.index, false);
    }
    if (k.hasOcclusionTexture) {
        bindTexture(mi, "occlusionMap", m.occlusionTexture.index, false);
    }
    if (k.hasEmissiveTexture) {
        bindTexture(mi, "emissiveMap", m.emissiveTexture.index, true);
    }
    slot = uint32_t(asset.materialInstances.size());
    asset.materialInstances.push_back(mi);
    materialCache.emplace(key, std::make_pair(slot, uvmap));
    return mi;
}

// Reads and checks one primitive, then creates its buffers and record. On failure out.ok stays
// false and run() leaves the primitive out; the vertex and index buffers are made only after the
// last check that can fail.
bool AssetBuilder::buildPrimitive(const tinygltf::Primitive& p, Built& out) {
    std::string error;
    auto position = p.attributes.find("POSITION");
    if (position == p.attributes.end()) {
        return false;
    }
    std::vector<float> positions;
    if (!gltf::readFloats(model, position->second, positions, 3, false, error)) {
        Logger::warn("GltfImporter::build() -> positions not read : {}", error);
        return false;
    }
    const size_t n = positions.size() / 3;
    if (n == 0) {
        return false;
    }
    std::vector<uint32_t> indices;
    if (p.indices >= 0) {
        if (!gltf::readUints(model, p.indices, indices, 1, error)) {
            Logger::warn("GltfImporter::build() -> indices not read : {}", error);
            return false;
        }
    } else {
        // Without indices the vertices are taken in order, so the steps below deal with one case
        // only.
        indices.resize(n);
        for (size_t i = 0; i < n; ++i) {
            indices[i] = uint32_t(i);
        }
    }
    // Must come before toList() and computeNormals(), which use the indices without checking them.
    for (uint32_t i : indices) {
        if (i >= n) {
            Logger::warn("GltfImporter::build() -> index beyond the vertices : {} of {}", i, n);
            return false;
        }
    }
    // Runs before the normals are computed, because computeNormals() takes each three indices as a
    // separate triangle.
    indices = toList(std::move(indices), p.mode);
    const uint32_t type = filamentType(p.mode);
    // For example, a strip or fan with fewer than three vertices leaves no triangle.
    if (indices.empty()) {
        return false;
    }

    // Reads an optional attribute and accepts it only with one value for each of the n vertices.
    // Otherwise `data` is emptied and the primitive goes on without it, which keeps all vertex
    // buffers the same length.
    auto read = [&](const char* name, int components, bool normalize, std::vector<float>& data) {
        auto it = p.attributes.find(name);
        if (it == p.attributes.end()) {
            return false;
        }
        std::string e;
        if (!gltf::readFloats(model, it->second, data, components, normalize, e) ||
            data.size() != n * size_t(components)) {
            Logger::warn("GltfImporter::build() -> attribute not read : {} {}", name, e);
            data.clear();
            return false;
        }
        return true;
    };
    std::vector<float> colors;
    const bool hasColors = read("COLOR_0", 4, true, colors);
    if (hasColors) {
        // Three-component colours read with alpha 0: make them opaque.
        const tinygltf::Accessor* a = gltf::accessorAt(model, p.attributes.at("COLOR_0"));
        if (a && a->type == TINYGLTF_TYPE_VEC3) {
            for (size_t v = 0; v < n; ++v) {
                colors[v * 4 + 3] = 1.0f;
            }
        }
    }
    gltfio::UvMap uvmap;
    uint32_t materialSlot = 0;
    // Needs hasColors, so the colours have to be read first. The UV map it returns decides which
    // texture coordinates are loaded below.
    filament::MaterialInstance* mi = material(p.material, hasColors, uvmap, materialSlot);
    if (!mi) {
        return false;
    }
    // Only lit shading needs tangent frames, so unlit primitives skip that work and the extra
    // buffer.
    const bool lit = mi->getMaterial()->getShading() != filament::Shading::UNLIT;

    filament::VertexBuffer::Builder vb;
    struct Slot {
        VertexAttribute attribute;
        Attribute type;
        bool normalized;
        filament::backend::BufferDescriptor data;
    };
    std::vector<Slot> slots;
    // Copied rather than moved, since the normals and the bounds below still read the positions.
    slots.push_back({VertexAttribute::POSITION, Attribute::FLOAT3, false, upload(positions)});
    // The tangent frames are computed after every primitive is read, several at a time (`run`).
    TangentJob* tangentJob = nullptr;
    if (lit) {
        tangentJobs.push_back(std::make_unique<TangentJob>());
        tangentJob = tangentJobs.back().get();
        if (!read("NORMAL", 3, false, tangentJob->normals)) {
            tangentJob->normals = computeNormals(positions, indices, type);
        }
        // The result is ignored on purpose: without tangents the vector stays empty, and
        // buildTangents() then works from the normals alone.
        read("TANGENT", 4, false, tangentJob->tangents);
        tangentJob->count = n;
        // Taken before the push, so it is the index the tangent buffer is about to get. The empty
        // descriptor after it only holds that place.
        tangentJob->slot = uint8_t(slots.size());
        slots.push_back({VertexAttribute::TANGENTS, Attribute::SHORT4, true, {}});
    }
    for (int set = 0; set < gltfio::UvMapSize; ++set) {
        if (uvmap[size_t(set)] == gltfio::UNUSED) {
            continue;
        }
        std::vector<float> uv;
        const std::string name = "TEXCOORD_" + std::to_string(set);
        if (!read(name.c_str(), 2, true, uv)) {
            // The material expects this attribute, so a missing or bad set is replaced by zeros.
            uv.assign(n * 2, 0.0f);
        }
        // The file's set number and Filament's attribute may differ: if uvmap[1] is UV0,
        // TEXCOORD_1 feeds the UV0 attribute.
        slots.push_back({uvmap[size_t(set)] == gltfio::UV0 ? VertexAttribute::UV0 : VertexAttribute::UV1,
                         Attribute::FLOAT2, false, hand(std::move(uv))});
    }
    if (hasColors) {
        slots.push_back({VertexAttribute::COLOR, Attribute::FLOAT4, false, hand(std::move(colors))});
    }
    auto joints = p.attributes.find("JOINTS_0");
    std::vector<float> weights;
    // Skinning needs both attributes. Missing or unreadable weights leave the primitive unskinned,
    // while unreadable joints beside good weights reject it.
    if (joints != p.attributes.end() && read("WEIGHTS_0", 4, true, weights)) {
        std::vector<uint32_t> j;
        std::string e;
        if (!gltf::readUints(model, joints->second, j, 4, e) || j.size() != n * 4) {
            Logger::warn("GltfImporter::build() -> joints not read : {}", e);
            return false;
        }
        const uint32_t highest = j.empty() ? 0 : *std::max_element(j.begin(), j.end());
        // The indices are stored as 16-bit values below; a larger one would wrap round to another
        // joint.
        if (highest > std::numeric_limits<uint16_t>::max()) {
            Logger::warn("GltfImporter::build() -> joint index out of range : {}", highest);
            return false;
        }
        // A count rather than an index: a highest joint of 7 needs a skin of at least 8 joints,
        // which run() compares for each node.
        out.joints = size_t(highest) + 1;
        std::vector<uint16_t> j16(j.begin(), j.end());
        // Weights that do not sum to one would scale the vertex.
        for (size_t v = 0; v < n; ++v) {
            float sum = weights[v * 4] + weights[v * 4 + 1] + weights[v * 4 + 2] + weights[v * 4 + 3];
            // Weights of 0.5, 0.5, 0.5, 0.5 sum to 2 and become 0.25 each. A sum of zero is left
            // alone to avoid dividing by it.
            if (sum > 0.0f) {
                for (int c = 0; c < 4; ++c) {
                    weights[v * 4 + size_t(c)] /= sum;
                }
            }
        }
        slots.push_back({VertexAttribute::BONE_INDICES, Attribute::USHORT4, false, hand(std::move(j16))});
        slots.push_back({VertexAttribute::BONE_WEIGHTS, Attribute::FLOAT4, false, hand(std::move(weights))});
    }
    // Each attribute has a buffer of its own, and its position in `slots` is the buffer index used
    // throughout.
    vb.vertexCount(uint32_t(n)).bufferCount(uint8_t(slots.size()));
    for (size_t s = 0; s < slots.size(); ++s) {
        vb.attribute(slots[s].attribute, uint8_t(s), slots[s].type);
        if (slots[s].normalized) {
            vb.normalized(slots[s].attribute);
        }
    }
    filament::VertexBuffer* vertexBuffer = vb.build(engine);
    for (size_t s = 0; s < slots.size(); ++s) {
        // The tangent buffer has no data yet; buildTangents() fills it through the pointer stored
        // just below.
        if (!tangentJob || s != tangentJob->slot) {
            vertexBuffer->setBufferAt(engine, uint8_t(s), std::move(slots[s].data));
        }
    }
    if (tangentJob) {
        tangentJob->buffer = vertexBuffer;
    }
    filament::IndexBuffer* indexBuffer = filament::IndexBuffer::Builder()
                                             .indexCount(uint32_t(indices.size()))
                                             .bufferType(filament::IndexBuffer::IndexType::UINT)
                                             .build(engine);
    // Moves the indices away, so their count had to be read for the builder first.
    indexBuffer->setBuffer(engine, hand(std::move(indices)));

    ModelAsset::Primitive record;
    // Records hold positions in the asset's vectors, so each is taken just before the matching
    // push.
    record.vertexBuffer = uint32_t(asset.vertexBuffers.size());
    record.indexBuffer = uint32_t(asset.indexBuffers.size());
    record.materialInstance = materialSlot;
    record.type = type;
    asset.vertexBuffers.push_back(vertexBuffer);
    asset.indexBuffers.push_back(indexBuffer);
    out.primitive = uint32_t(asset.primitives.size());
    asset.primitives.push_back(record);

    for (int c = 0; c < 3; ++c) {
        // Starts inside out, so the first finite value sets both ends, and an axis that meets none
        // still has min above max.
        out.min[c] = std::numeric_limits<double>::max();
        out.max[c] = -std::numeric_limits<double>::max();
    }
    for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double v = positions[i * 3 + size_t(c)];
            // Skips NaN and infinities, which would spoil this box and the whole model's.
            if (std::isfinite(v)) {
                out.min[c] = std::min(out.min[c], v);
                out.max[c] = std::max(out.max[c], v);
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        // An axis without a finite value collapses to 0 instead of keeping the huge start values.
        if (out.min[c] > out.max[c]) {
            out.min[c] = out.max[c] = 0.0;
        }
    }
    out.ok = true;
    return true;
}

// Computes the waiting tangent frames on several threads, then uploads them from the calling
// thread, so the workers never touch the engine.
void AssetBuilder::buildTangents() {
    auto compute = [](TangentJob& job) {
        filament::geometry::SurfaceOrientation::Builder ob;
        ob.vertexCount(job.count).normals(reinterpret_cast<const float3*>(job.normals.data()));
        if (job.tangents.size() == job.count * 4) {
            ob.tangents(reinterpret_cast<const float4*>(job.tangents.data()));
        }
        // Preset to the identity rotation, with w at 32767, the 16-bit form of 1. It stays if the
        // builder returns no orientation.
        job.quats.assign(job.count, filament::math::short4(0, 0, 0, 32767));
        if (filament::geometry::SurfaceOrientation* orientation = ob.build()) {
            orientation->getQuats(job.quats.data(), job.count);
            delete orientation;
        }
        job.normals = {};
        job.tangents = {};
    };
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment gives each index to one thread only, so the jobs need no lock, and
        // a slow one does not hold up the rest.
        for (size_t i = next++; i < tangentJobs.size(); i = next++) {
            compute(*tangentJobs[i]);
        }
    };
    // At most eight threads and no more than there are jobs: 16 cores with 3 jobs give 3, 32 cores
    // with 100 jobs give 8. hardware_concurrency() may return 0, hence the lower limit of 1.
    const size_t threads = std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), 8,
                                             tangentJobs.size()});
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread takes a share of the work itself.
    for (size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
    // The results may be read only once all workers have finished; `next` and `work` also live on
    // this stack frame.
    for (std::thread& t : pool) {
        t.join();
    }
    for (const auto& job : tangentJobs) {
        // A primitive rejected after its job was queued, for instance over its joints, never got a
        // vertex buffer.
        if (job->buffer) {
            job->buffer->setBufferAt(engine, job->slot, hand(std::move(job->quats)));
        }
    }
    tangentJobs.clear();
}

// Adds one asset skin per glTF skin in file order, so a node's skin number indexes both lists.
// Relies on nodeEntity from buildNodes().
void AssetBuilder::buildSkins() {
    std::string error;
    for (const tinygltf::Skin& skin : model.skins) {
        ModelAsset::Skin s;
        s.name = skin.name;
        std::vector<float> matrices;
        // Missing matrices are allowed and mean identity. A list that cannot be read or has the
        // wrong length is dropped as a whole and treated the same way.
        if (skin.inverseBindMatrices >= 0 &&
            (!gltf::readFloats(model, skin.inverseBindMatrices, matrices, 16, false, error) ||
             matrices.size() != skin.joints.size() * 16)) {
            Logger::warn("GltfImporter::build() -> inverse bind matrices not read : {}", skin.name);
            matrices.clear();
        }
        for (size_t j = 0; j < skin.joints.size(); ++j) {
            const int node = skin.joints[j];
            const int32_t index = node >= 0 && size_t(node) < nodeEntity.size() ? nodeEntity[size_t(node)] : -1;
            // A joint that is not in the scene keeps the root's place, so the joint order stays.
            s.joints.push_back(index >= 0 ? uint32_t(index) : 0);
            // Starts as identity, which is what remains when there are no matrices.
            mat4f m;
            if (!matrices.empty()) {
                for (int col = 0; col < 4; ++col) {
                    for (int row = 0; row < 4; ++row) {
                        m[col][row] = matrices[j * 16 + size_t(col * 4 + row)];
                    }
                }
            }
            s.inverseBindMatrices.push_back(m);
        }
        asset.skins.push_back(std::move(s));
    }
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const int skin = model.nodes[n].skin;
        // Only nodes that were instantiated and have a mesh are listed as users of the skin.
        if (skin >= 0 && size_t(skin) < asset.skins.size() && nodeEntity[n] >= 0 && model.nodes[n].mesh >= 0) {
            asset.skins[size_t(skin)].targets.push_back(uint32_t(nodeEntity[n]));
        }
    }
}

// Runs the steps in the order they depend on: entities and world matrices first, then primitives
// and renderables, then the queued tangents and the skins. A broken hierarchy or mesh index fails
// the build, while a bad primitive is only left out.
bool AssetBuilder::run() {
    if (!buildNodes()) {
        return false;
    }
    asset.renderableRecords.reserve(model.nodes.size());
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const tinygltf::Node& node = model.nodes[n];
        if (nodeEntity[n] < 0 || node.mesh < 0) {
            continue;
        }
        if (size_t(node.mesh) >= model.meshes.size()) {
            Logger::warn("GltfImporter::build() -> mesh index out of range : {}", node.mesh);
            return false;
        }
        const tinygltf::Mesh& mesh = model.meshes[size_t(node.mesh)];
        ModelAsset::Renderable record;
        record.entity = uint32_t(nodeEntity[n]);
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        bool any = false;
        for (size_t k = 0; k < mesh.primitives.size(); ++k) {
            auto key = std::make_pair(node.mesh, int(k));
            auto it = primitives.find(key);
            if (it == primitives.end()) {
                Built built;
                // The return value is not needed, as built.ok carries the same answer into the
                // cache.
                buildPrimitive(mesh.primitives[k], built);
                it = primitives.emplace(key, built).first;
            }
            if (!it->second.ok) {
                continue;
            }
            // A joint beyond the node's skin would read a bone matrix that is not there.
            if (it->second.joints > 0 && node.skin >= 0 && size_t(node.skin) < model.skins.size() &&
                it->second.joints > model.skins[size_t(node.skin)].joints.size()) {
                Logger::warn("GltfImporter::build() -> joint beyond the skin : {} of {}", it->second.joints - 1,
                             model.skins[size_t(node.skin)].joints.size());
                continue;
            }
            record.primitives.push_back(it->second.primitive);
            for (int c = 0; c < 3; ++c) {
                // The first accepted primitive sets the box, because the zeros in `lo` and `hi`
                // would otherwise pull it towards the origin.
                lo[c] = any ? std::min(lo[c], it->second.min[c]) : it->second.min[c];
                hi[c] = any ? std::max(hi[c], it->second.max[c]) : it->second.max[c];
            }
            any = true;
        }
        // The node keeps its entity and transform but gets no renderable.
        if (record.primitives.empty()) {
            continue;
        }
        if (node.skin >= 0 && size_t(node.skin) < model.skins.size()) {
            record.skin = node.skin;
        }
        // The weights are kept, but morphing stays off: the materials of gltfio's generator do not take
        // Filament's morph attributes, and a morphing renderable without them moves its vertices' w by the
        // weights, which shifts the whole model.
        const std::vector<double>& w = !node.weights.empty() ? node.weights : mesh.weights;
        // The node's weights replace the mesh's when present, and only the first four are kept.
        for (size_t i = 0; i < std::min<size_t>(w.size(), 4); ++i) {
            record.morphWeights[i] = float(w[i]);
        }
        for (int c = 0; c < 3; ++c) {
            // Bounds are stored as centre and half extent: 1 to 5 on an axis gives 3 and 2.
            record.bounds[c] = (lo[c] + hi[c]) / 2;
            record.bounds[3 + c] = (hi[c] - lo[c]) / 2;
        }
        // The model's box takes the eight corners of this one, placed in the model.
        const mat4& m = world[record.entity];
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of `corner` choose the high or low end per axis: corner 5, binary
            // 101, is high x, low y, high z.
            const double3 p((corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1], (corner & 4) ? hi[2] : lo[2]);
            const double3 q = (m * filament::math::double4(p, 1.0)).xyz;
            for (int c = 0; c < 3; ++c) {
                boxMin[c] = boxSet ? std::min(boxMin[c], q[c]) : q[c];
                boxMax[c] = boxSet ? std::max(boxMax[c], q[c]) : q[c];
            }
            boxSet = true;
        }
        // The two lists grow together, so entry i of renderables is the entity of record i.
        asset.renderableRecords.push_back(std::move(record));
        asset.renderables.push_back(asset.entities[size_t(nodeEntity[n])]);
    }
    buildTangents();
    buildSkins();
    // If nothing is drawn the box is still all zeros, and so are the bounds.
    for (int c = 0; c < 3; ++c) {
        asset.bounds[c] = (boxMin[c] + boxMax[c]) / 2;
        asset.bounds[3 + c] = (boxMax[c] - boxMin[c]) / 2;
    }
    return true;
}

} // namespace

// Fills the asset from the parsed model. With `async` the images decode in the background and the
// caller keeps calling pump(); without it they are decoded and bound before this returns.
bool GltfImporter::build(ModelAsset& asset, bool async) {
    // Without a successful parse() there is no model to build from.
    if (!parsed || !engine || !materials) {
        return false;
    }
    asset.engine = engine;
    AssetBuilder builder(*engine, materials, *parsed, asset, *textures);
    const bool ok = builder.run();
    // The generated materials belong to the provider, which outlives the assets it served.
    asset.mask = ModelAsset::OWNS_ALL & ~ModelAsset::MATERIALS;
    if (!ok) {
        // Drops the texture requests gathered so far, whose bindings point to the abandoned
        // build's materials. pump() then has no slots and reports 1. No worker is running yet.
        textures->slots.clear();
        textures->jobs.clear();
        return false;
    }
    // Comes after run(), which gathers the renderable records, buffers and skins.
    asset.buildRenderables();
    if (!parsed->animations.empty()) {
        asset.animator = new AnimatorGltf(&asset, builder.nodeEntity, *parsed);
    }
    // Set before the pump() below, which adds the textures to this asset.
    textures->asset = &asset;
    if (async) {
        // A model without textures has nothing to wait for.
        asset.loading = !textures->slots.empty();
        textures->start();
    } else {
        for (auto& job : textures->jobs) {
            Textures::decode(*job);
        }
        // All jobs are done by now, so a single call serves all slots.
        pump();
    }
    return true;
}

// Creates textures for the images decoded since the last call, binds them, and returns the share
// of slots dealt with, from 0 to 1. It never waits for the decoder, but it calls the engine, so it
// belongs on the engine's thread.
float GltfImporter::pump() {
    Textures& t = *textures;
    // Also keeps the division at the end from dividing by zero.
    if (t.slots.empty()) {
        return 1.0f;
    }
    for (Textures::Slot& slot : t.slots) {
        Textures::Job& job = *t.jobs[slot.job];
        // Skips slots served earlier and leaves undecoded ones for a later call.
        if (slot.bindings.empty() || !job.done) {
            continue;
        }
        std::vector<Textures::Binding> bindings = std::move(slot.bindings);
        // A moved-from vector need not be empty, and an empty one is what marks the slot as
        // served.
        slot.bindings.clear();
        // Counted before the decode check, so a failed image counts too; its parameters are simply
        // never set.
        ++t.handedSlots;
        if (job.width <= 0 || job.pixels.empty()) {
            Logger::warn("GltfImporter::pump() -> image not decoded : {}", slot.job);
            continue;
        }
        const uint32_t w = uint32_t(job.width), h = uint32_t(job.height);
        // Enough levels to halve the longer side down to 1: 1024 x 512 gives 10 + 1 = 11, and 300
        // x 200 gives 8 + 1 = 9.
        const uint8_t levels = uint8_t(std::floor(std::log2(double(std::max(w, h))))) + 1;
        filament::Texture* texture =
            filament::Texture::Builder()
                .width(w)
                .height(h)
                .levels(levels)
                .sampler(filament::Texture::Sampler::SAMPLER_2D)
                .format(slot.srgb ? filament::Texture::InternalFormat::SRGB8_A8
                                  : filament::Texture::InternalFormat::RGBA8)
                .build(*engine);
        void* block = std::malloc(job.pixels.size());
        // Filament may read the pixels after this call returns, so it gets a block of its own,
        // freed by freeBlock, and the job can drop its copy.
        std::memcpy(block, job.pixels.data(), job.pixels.size());
        texture->setImage(*engine, 0,
                          filament::Texture::PixelBufferDescriptor(block, job.pixels.size(),
                                                                   filament::Texture::Format::RGBA,
                                                                   filament::Texture::Type::UBYTE, freeBlock));
        // Only level 0 was uploaded; this fills the smaller levels from it, so it must follow
        // setImage().
        texture->generateMipmaps(*engine);
        t.asset->textures.push_back(texture);
        for (const Textures::Binding& b : bindings) {
            MaterialParams::set(b.instance, b.parameter.c_str(), texture, b.sampler);
        }
        // The same pixels may serve the other colour space too; otherwise they are no longer needed.
        bool needed = false;
        for (const Textures::Slot& other : t.slots) {
            needed = needed || (other.job == slot.job && !other.bindings.empty());
        }
        if (!needed) {
            job.pixels = {};
        }
    }
    // With 1 of 4 slots served this gives 0.25.
    return float(t.handedSlots) / float(t.slots.size());
}

} // namespace Tulm
