#pragma once

#include <tsl/robin_set.h>

#include <cstddef>
#include <string>

namespace Tulm {

class ResourceLoader;

// One loaded asset: a model (type 1) or a texture (type 2). The base answers "nothing" to every question; the
// loaders' resource classes override what they know.
class Resource {
public:
    enum Type : int { NONE = 0, MODEL = 1, TEXTURE = 2 };

    Resource() = default;
    // Leaves its loader's pending set, so a resource destroyed while loading is never asked again.
    virtual ~Resource();

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    virtual int type() const { return NONE; }
    // Load progress from 0 to 1.
    virtual float progress() { return 1.0f; }
    // Advances loading one step; answers the progress.
    virtual float update() { return progress(); }

    ResourceLoader* loader = nullptr;
};

// Makes resources from files or memory. A loader keeps the resources it started asynchronously in its pending
// set until they report completion; the set does not own them.
class ResourceLoader {
public:
    // Loader option codes (their meaning belongs to each loader).
    using Options = tsl::robin_set<unsigned int>;

    virtual ~ResourceLoader() = default;

    virtual Resource* load(const std::string& path, const Options* options) = 0;
    virtual Resource* load(const void* data, size_t size, const Options* options) = 0;
    virtual Resource* loadAsync(const std::string& path, const Options* options) = 0;

    tsl::robin_set<Resource*> pending{16};
};

} // namespace Tulm
