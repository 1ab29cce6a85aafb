#pragma once

#include "Tulm/Scene/SceneElement.h"

#include <math/vec4.h>

#include <cstdint>
#include <string>

namespace filament {
class Skybox;
}

namespace Tulm {

class Resource;

// The background a scene shows where nothing is drawn: a plain colour, or an environment texture (a KTX cube
// map). A scene shows it through `Scene::setSkybox`.
class Skybox : public SceneElement {
public:
    // Flag bits: built from a resource; the resource belongs to someone else (the document).
    static constexpr uint64_t FROM_RESOURCE = 0x1;
    static constexpr uint64_t SHARED_RESOURCE = uint64_t(1) << 48;

    explicit Skybox(Context* context);
    // Destroys the renderer's sky box, then the resource unless it is shared.
    ~Skybox() override;

    // A colour sky (sRGB components).
    static Skybox* create(Context* context, float r, float g, float b, float a);
    // Loads `path` through the context's resource manager; null (the resource released) unless it is a texture.
    static Skybox* create(Context* context, const std::string& path);

    // sRGB components, stored as given; the renderer gets them linear (alpha unchanged). The renderer's sky box
    // is made on the first call and recoloured on later ones; the colour last set again changes nothing.
    void setColor(float r, float g, float b, float a);
    // Keeps the resource and shows its texture (a cube map); called once, on a sky that has no renderer sky box.
    void setResource(Resource* resource);

    filament::Skybox* getSkybox() const override { return skybox; }
    // The sRGB colour last set.
    const filament::math::float4& color() const { return srgb; }
    Resource* getResource() const { return resource; }

private:
    filament::math::float4 srgb{0.0f};
    filament::Skybox* skybox = nullptr;
    Resource* resource = nullptr;
};

} // namespace Tulm
