#pragma once

#include <filament/Color.h>
#include <math/mat3.h>
#include <math/mat4.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>

namespace filament {
class Engine;
class Material;
class MaterialInstance;
class Texture;
class TextureSampler;
namespace backend {
enum class CullingMode : uint8_t;
} // namespace backend
} // namespace filament

namespace Tulm {

// Material-instance duplication for a Filament that cannot duplicate instances nor read their parameters back:
// parameter and render-state writes that go through here are applied to the instance and recorded beside it, and
// `duplicate` makes a new instance of the same material and replays the record onto it. Engine code that wants
// its instances duplicable (model assets, draw lists, fonts) writes their parameters through here and destroys
// them through `destroy`, which drops the record.
//
// A write naming a parameter the material does not have is refused (false, with a log line): Filament would
// otherwise end the program. Any thread may call; the records are guarded by a mutex.
class MaterialParams {
public:
    // Supported value types: float, int32_t, uint32_t, bool and their 2-, 3- and 4-vectors, mat3f and mat4f.
    template <typename T> static bool set(filament::MaterialInstance* instance, const char* name, const T& value);
    static bool set(filament::MaterialInstance* instance, const char* name, const filament::Texture* texture,
                    const filament::TextureSampler& sampler);
    static bool set(filament::MaterialInstance* instance, const char* name, filament::RgbType type,
                    filament::math::float3 color);
    static bool set(filament::MaterialInstance* instance, const char* name, filament::RgbaType type,
                    filament::math::float4 color);

    static void setDoubleSided(filament::MaterialInstance* instance, bool doubleSided);
    static void setCullingMode(filament::MaterialInstance* instance, filament::backend::CullingMode mode);
    static void setColorWrite(filament::MaterialInstance* instance, bool enable);
    static void setDepthWrite(filament::MaterialInstance* instance, bool enable);
    static void setDepthCulling(filament::MaterialInstance* instance, bool enable);
    static void setPolygonOffset(filament::MaterialInstance* instance, float scale, float constant);
    static void setMaskThreshold(filament::MaterialInstance* instance, float threshold);
    static void setScissor(filament::MaterialInstance* instance, uint32_t left, uint32_t bottom, uint32_t width,
                           uint32_t height);
    static void unsetScissor(filament::MaterialInstance* instance);

    // A new instance of `material` named `name` (may be null), with nothing recorded.
    static filament::MaterialInstance* create(const filament::Material* material, const char* name);
    // A new instance of the source's material, under the source's name, with the source's recorded writes
    // replayed; null for a null source.
    static filament::MaterialInstance* duplicate(const filament::MaterialInstance* source);
    // Forgets the record and destroys the instance; null is ignored.
    static void destroy(filament::Engine& engine, filament::MaterialInstance* instance);
    // Forgets the record of an instance destroyed elsewhere.
    static void forget(const filament::MaterialInstance* instance);

    // How many distinct parameters and render states are recorded for `instance` (0 once it is destroyed through
    // here); the pointer is only looked up.
    static size_t recordedCount(const filament::MaterialInstance* instance);
};

} // namespace Tulm
