#pragma once

#include "Tulm/Scene/SceneElement.h"

#include <cstdint>

namespace filament {
class IndirectLight;
}

namespace Tulm {

class Resource;

// The image-based light of a scene: a renderer indirect light built from a texture resource (a KTX environment
// with its spherical harmonics, as cmgen writes them). The application setup makes one per configured screen;
// the editor makes one from a stage's environment file. A scene shows it through `Scene::setIBL`.
class IBL : public SceneElement {
public:
    // Flag bits: the indirect light is built; the resource belongs to someone else (the document).
    static constexpr uint64_t BUILT = 0x1;
    static constexpr uint64_t SHARED_RESOURCE = uint64_t(1) << 48;
    static constexpr float INTENSITY = 30000.0f;

    explicit IBL(Context* context);
    // Destroys the indirect light, then the resource unless it is shared.
    ~IBL() override;

    // Loads `path` through the context's resource manager; null (the resource released) unless it is a texture.
    static IBL* create(Context* context, const std::string& path);
    // From a resource the caller holds; null for a null or non-texture resource (the caller keeps it).
    static IBL* create(Context* context, Resource* resource);

    // Builds the indirect light: irradiance from the resource's "sh" data (3 bands) when it has any, reflections
    // from its texture. A texture the renderer cannot reflect (not a cube map) leaves the light unbuilt.
    void setResource(Resource* resource);

    filament::IndirectLight* getIndirectLight() const override { return indirectLight; }
    Resource* getResource() const { return resource; }

private:
    Resource* resource = nullptr;
    filament::IndirectLight* indirectLight = nullptr;
};

} // namespace Tulm
