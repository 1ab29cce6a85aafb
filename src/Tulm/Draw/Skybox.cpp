/*
 * Shows a filament sky box as a scene element, made from a plain colour or from a cube map
 * texture. Each factory makes an empty element and passes it to setColor or setResource, which
 * builds the renderer object through the context's engine. The destructor hands that object back
 * to the same engine.
 */
#include "Tulm/Draw/Skybox.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/Light.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/TextureFunctions.h"

#include <filament/Engine.h>
#include <filament/Skybox.h>
#include <filament/Texture.h>

namespace Tulm {

Skybox::Skybox(Context* context) : SceneElement(context, SKYBOX) {}

Skybox::~Skybox() {
    // The sky box refers to the resource's texture, so it has to go before the resource does.
    if (skybox) {
        context->getEngine()->destroy(skybox);
    }
    if (!(flags & SHARED_RESOURCE)) {
        delete resource;
    }
}

Skybox* Skybox::create(Context* context, float r, float g, float b, float a) {
    Skybox* sky = new Skybox(context);
    sky->setColor(r, g, b, a);
    return sky;
}

Skybox* Skybox::create(Context* context, const std::string& path) {
    Resource* texture = loadTexture(context, path);
    if (!texture) {
        return nullptr;
    }
    Skybox* sky = new Skybox(context);
    sky->setResource(texture);
    return sky;
}

void Skybox::setColor(float r, float g, float b, float a) {
    const filament::math::float4 c{r, g, b, a};
    // The first call always builds the renderer's sky box, even for the initial all-zero colour.
    if (skybox && c == srgb) {
        return;
    }
    srgb = c;
    const filament::math::float4 linear{srgbToLinear(r), srgbToLinear(g), srgbToLinear(b), a};
    if (!skybox) {
        skybox = filament::Skybox::Builder().color(linear).build(*context->getEngine());
    } else {
        skybox->setColor(linear);
    }
}

void Skybox::setResource(Resource* r) {
    // A sky already built by setColor also counts as built, and the resource passed in is then not
    // kept.
    if (skybox || !r) {
        Logger::warn("Skybox::setResource() -> {}", skybox ? "the sky is built already" : "no resource");
        return;
    }
    // Stored ahead of the checks below, so a resource they reject is still deleted with this
    // element unless it is shared.
    resource = r;
    filament::Texture* texture = resource->texture();
    if (!texture || texture->getTarget() != filament::Texture::Sampler::SAMPLER_CUBEMAP) {
        Logger::warn("Skybox::setResource() -> the texture is not a cube map : {}", texture ? "2D" : "none");
        return;
    }
    try {
        skybox = filament::Skybox::Builder().environment(texture).build(*context->getEngine());
    } catch (...) {
        Logger::warn("Skybox::setResource() -> no sky box : {}", "the renderer refused it");
        return;
    }
    flags |= FROM_RESOURCE;
}

} // namespace Tulm
