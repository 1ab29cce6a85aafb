/*
 * Turns a texture resource into a renderer indirect light and keeps both for the life of the
 * object. Both `create` functions end in `setResource`, which can also be called again to swap the
 * environment. A failed build still leaves a valid object holding its resource, so test
 * `getIndirectLight` for null before using the light.
 */
#include "Tulm/Draw/IBL.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/TextureFunctions.h"

#include <filament/Engine.h>
#include <filament/IndirectLight.h>
#include <filament/Texture.h>
#include <math/vec3.h>

namespace Tulm {

IBL::IBL(Context* context) : SceneElement(context, IBL_TYPE) {}

IBL::~IBL() {
    // The light goes before the texture it reflects.
    if (indirectLight) {
        context->getEngine()->destroy(indirectLight);
    }
    if (!(flags & SHARED_RESOURCE)) {
        delete resource;
    }
}

IBL* IBL::create(Context* context, const std::string& path) {
    Resource* texture = loadTexture(context, path);
    if (!texture) {
        return nullptr;
    }
    IBL* ibl = new IBL(context);
    ibl->setResource(texture);
    return ibl;
}

// On success the new object deletes the resource in the end, unless SHARED_RESOURCE is set on it.
IBL* IBL::create(Context* context, Resource* resource) {
    if (!context || !resource || resource->type() != Resource::TEXTURE) {
        return nullptr;
    }
    IBL* ibl = new IBL(context);
    ibl->setResource(resource);
    return ibl;
}

void IBL::setResource(Resource* r) {
    filament::Engine& engine = *context->getEngine();
    if (indirectLight) {
        engine.destroy(indirectLight);
        indirectLight = nullptr;
        flags &= ~BUILT;
    }
    // Setting the same resource again rebuilds the light, so it must not be deleted here.
    if (resource && resource != r && !(flags & SHARED_RESOURCE)) {
        delete resource;
    }
    resource = r;
    if (!resource) {
        return;
    }
    filament::IndirectLight::Builder builder;
    // Three bands are 9 coefficients of three floats, 108 bytes; with less data the light is built
    // from reflections alone.
    filament::math::float3 sh[9];
    if (resource->dataSize("sh") >= sizeof(sh) && resource->getData("sh", sh)) {
        builder.irradiance(3, sh);
    }
    filament::Texture* texture = resource->texture();
    if (texture && texture->getTarget() != filament::Texture::Sampler::SAMPLER_CUBEMAP) {
        Logger::warn("IBL::setResource() -> the texture is not a cube map : {} levels", texture->getLevels());
        return;
    }
    builder.reflections(texture);
    builder.intensity(INTENSITY);
    try {
        indirectLight = builder.build(engine);
    } catch (...) {
        Logger::warn("IBL::setResource() -> no indirect light : {}", "the renderer refused it");
        return;
    }
    flags |= BUILT;
}

} // namespace Tulm
