/*
 * Creates sun and directional lights on entities of their own and adjusts them through a thin
 * handle. `createLight` comes first; a `LightInstance` made from its entity then forwards each
 * setting to the light manager, converting sRGB colours and shadow quality codes on the way.
 */
#include "Tulm/Draw/Light.h"

#include "Tulm/Core/Context.h"

#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <utils/EntityManager.h>

#include <cmath>

namespace Tulm {

using filament::LightManager;

// The constants are 1/12.92, 1/1.055 and 0.055/1.055. For example 0.5 becomes about 0.526 and,
// raised to 2.4, about 0.214. Negative input takes the linear branch and so never reaches the
// power.
float srgbToLinear(float x) {
    return x <= 0.04045f ? x * 0.07739938f : std::pow(x * 0.94786733f + 0.052132703f, 2.4f);
}

uint32_t shadowMapSize(int32_t code) {
    switch (code) {
    case 0: return 512;
    case 2: return 2048;
    case 3: return 4096;
    default: return 1024;
    }
}

void createLight(utils::Entity& out, Context* context, bool sun, bool castShadows, bool castLight) {
    out = context->getEntityManager()->create();
    LightManager::Builder(sun ? LightManager::Type::SUN : LightManager::Type::DIRECTIONAL)
        .castShadows(castShadows)
        .castLight(castLight)
        .build(*context->getEngine(), out);
}

// The instance is an index that the manager may reassign when lights are destroyed, so make the
// handle when needed and do not store it. An entity without a light gives 0, which the setters do
// not check.
LightInstance::LightInstance(Context* context, utils::Entity entity)
    : instance(context->getLightManager()->getInstance(entity).asValue()), manager(context->getLightManager()) {}

bool LightInstance::isValid() const {
    return instance != 0;
}

namespace {

LightManager::Instance of(uint32_t value) {
    return LightManager::Instance(value);
}

} // namespace

void LightInstance::setPosition(const filament::math::float3& position) {
    manager->setPosition(of(instance), position);
}

void LightInstance::setDirection(const filament::math::float3& direction) {
    manager->setDirection(of(instance), direction);
}

void LightInstance::setColor(const filament::math::float3& c) {
    manager->setColor(of(instance), {srgbToLinear(c.r), srgbToLinear(c.g), srgbToLinear(c.b)});
}

void LightInstance::setIntensity(float intensity) {
    manager->setIntensity(of(instance), intensity);
}

void LightInstance::setShadowCaster(bool caster) {
    manager->setShadowCaster(of(instance), caster);
}

void LightInstance::setShadowMapSize(int32_t code) {
    // The options start from defaults and replace the whole set, so shadow options set earlier are
    // lost.
    LightManager::ShadowOptions options;
    options.mapSize = shadowMapSize(code);
    manager->setShadowOptions(of(instance), options);
}

void LightInstance::setSunAngularRadius(float degrees) {
    manager->setSunAngularRadius(of(instance), degrees);
}

void LightInstance::setSunHaloSize(float size) {
    manager->setSunHaloSize(of(instance), size);
}

void LightInstance::setSunHaloFalloff(float falloff) {
    manager->setSunHaloFalloff(of(instance), falloff);
}

bool LightInstance::isShadowCaster() const {
    return manager->isShadowCaster(of(instance));
}

} // namespace Tulm
