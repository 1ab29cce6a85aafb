#pragma once

#include <math/vec3.h>
#include <utils/Entity.h>

#include <cstdint>

namespace filament {
class LightManager;
}

namespace Tulm {

class Context;

// The sRGB transfer function for one component: x / 12.92 up to 0.04045, ((x + 0.055) / 1.055)^2.4 above.
float srgbToLinear(float x);

// Shadow-map sizes by quality code: 0 → 512, 1 → 1024, 2 → 2048, 3 → 4096, any other code 1024.
uint32_t shadowMapSize(int32_t code);

// Makes an entity with a renderer light on it: a sun when `sun`, else a directional light, casting shadows as
// asked; `castLight` false makes a light that lights nothing (its shadows still fall). The entity is the caller's
// (a scene takes it with `Scene::setDirectionalLight`).
void createLight(utils::Entity& out, Context* context, bool sun, bool castShadows, bool castLight = true);

// The settings of one light entity, each one light-manager call. Colours are sRGB.
class LightInstance {
public:
    LightInstance(Context* context, utils::Entity entity);

    bool isValid() const;
    void setPosition(const filament::math::float3& position);
    void setDirection(const filament::math::float3& direction);
    void setColor(const filament::math::float3& srgb);
    void setIntensity(float intensity);
    void setShadowCaster(bool caster);
    // The renderer's default shadow options, with the map size of `code` (see `shadowMapSize`).
    void setShadowMapSize(int32_t code);
    void setSunAngularRadius(float degrees);
    void setSunHaloSize(float size);
    void setSunHaloFalloff(float falloff);
    bool isShadowCaster() const;

private:
    uint32_t instance;
    filament::LightManager* manager;
};

} // namespace Tulm
