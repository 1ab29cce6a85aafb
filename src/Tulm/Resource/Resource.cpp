/*
 * Ties a resource to its loader's pending set by a back pointer, so a loader must outlive the
 * resources it put there.
 */
#include "Tulm/Resource/Resource.h"

namespace Tulm {

Resource::~Resource() {
    if (loader) {
        loader->pending.erase(this);
    }
}

void ResourceLoader::addPending(Resource* resource) {
    if (resource) {
        resource->loader = this;
        pending.insert(resource);
    }
}

bool optionsHold(const ResourceLoader::Options* options, unsigned int code) {
    return options && options->count(code) != 0;
}

} // namespace Tulm
