#pragma once

#include "Tulm/Scene/Node.h"

#include <tsl/robin_set.h>
#include <utils/Entity.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace filament {
class MaterialInstance;
class Texture;
} // namespace filament

namespace Tulm {

class AnimatorImpl;
class ModelAsset;
class ModelAssetInstance;
class ResourceLoader;

// One loaded asset: a model (type 1: glTF or GLB, or a format read through Assimp) or a texture (type 2: KTX,
// JPEG or PNG). The base answers "nothing" to every question, so it is complete; each loader's resource classes
// override what they know. A model resource can make instance resources, each placing the model once more and
// forwarding the model-wide questions to the resource that made it.
//
// Named options and data are case-sensitive names. Resources report failure by null or false results.
// Main thread only.
class Resource {
public:
    enum Type : int { NONE = 0, MODEL = 1, TEXTURE = 2 };

    Resource() = default;
    // Leaves its loader's pending set, so a resource destroyed while loading is never asked again.
    virtual ~Resource();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual int type() const { return NONE; }
    virtual ModelAsset* asset() const { return nullptr; }
    virtual ModelAssetInstance* instance() const { return nullptr; }
    virtual utils::Entity rootEntity() const { return {}; }
    virtual const utils::Entity* entities() const { return nullptr; }
    virtual size_t entityCount() const { return 0; }
    virtual const utils::Entity* renderables() const { return nullptr; }
    virtual size_t renderableCount() const { return 0; }
    // Writes the model's box (centre, half extents) and answers true; false and nothing written without one.
    virtual bool boundingBox(Node::Bounds* bounds) const { return false; }
    virtual filament::MaterialInstance* const* materialInstances() const { return nullptr; }
    virtual size_t materialInstanceCount() const { return 0; }
    virtual filament::Texture* texture() const { return nullptr; }
    virtual AnimatorImpl* animator() const { return nullptr; }
    // Forgets the texture, so that destroying the resource no longer destroys it.
    virtual void releaseTexture() {}
    // Load progress from 0 to 1.
    virtual float progress() { return 1.0f; }
    // Advances loading one step; answers the progress.
    virtual float update() { return progress(); }
    // Writes n new instance resources (owned by the caller) and answers how many.
    virtual size_t createInstances(Resource** out, size_t n) { return 0; }
    // The total of every n ever passed to `createInstances`; never decreases.
    virtual uint32_t instanceCount() const { return 0; }
    virtual bool isInstance() const { return false; }
    virtual bool hasInstances() const { return false; }
    // Whether `resource` made this instance.
    virtual bool isInstanceOf(const Resource* resource) const { return false; }
    // Model resources know "animator.share" and "material.share"; other names are ignored.
    virtual void setOption(const char* name) {}
    virtual void clearOption(const char* name) {}
    virtual bool hasOption(const char* name) const { return false; }
    // Named data ("sh" of an environment texture): its size in bytes, and a copy into `out`.
    virtual size_t dataSize(const char* name) const { return 0; }
    virtual const void* getData(const char* name, void* out) { return nullptr; }

    // The loader whose pending set may hold this resource; not cleared when the resource leaves the set.
    ResourceLoader* loader = nullptr;
};

// Makes resources from files or memory. A loader keeps the resources it started asynchronously in its pending
// set until they report completion; the set does not own them. Every loader accepts null options.
class ResourceLoader {
public:
    // Loader option codes (their meaning belongs to each loader).
    using Options = tsl::robin_set<unsigned int>;

    // The resources still pending are left alone.
    virtual ~ResourceLoader() = default;

    virtual Resource* load(const std::string& path, const Options* options) = 0;
    virtual Resource* load(const void* data, size_t size, const Options* options) = 0;
    virtual Resource* loadAsync(const std::string& path, const Options* options) = 0;

    // Names this loader as the resource's and puts it among the pending ones, which the resource manager's update
    // asks every frame until it reports completion.
    void addPending(Resource* resource);

    tsl::robin_set<Resource*> pending{16};
};

// Whether the options hold `code`; null options hold nothing.
bool optionsHold(const ResourceLoader::Options* options, unsigned int code);

} // namespace Tulm
