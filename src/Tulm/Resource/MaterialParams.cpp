/*
 * Applies parameter and render-state writes to Filament material instances and keeps a replayable
 * copy of each, so that an instance can be duplicated later. A parameter write is first checked
 * against the material's own parameter list, while render states need only a non-null instance;
 * both then go through `write`, which applies and records. Records live in one process-wide map
 * keyed by instance address and guarded by a mutex. Because addresses get reused, a record also
 * remembers its material, and creating or destroying an instance here drops whatever was stored at
 * its address.
 */
#include "Tulm/Resource/MaterialParams.h"

#include "Tulm/Core/Logger.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <filament/TextureSampler.h>
#include <tsl/robin_map.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Tulm {

namespace {

using filament::Material;
using filament::MaterialInstance;
using filament::backend::UniformType;
namespace math = filament::math;

// One replayable write. The key names what is written, with "p:" before parameter names and "s:"
// before render states so that the two can't collide. `apply` receives the instance as an argument
// instead of capturing it, which lets the same write run on a copy.
struct Entry {
    std::string key;
    std::function<void(MaterialInstance*)> apply;
};

// The writes recorded for one instance, and the material they were checked against: an instance destroyed behind
// our back may leave a record whose address a new instance of another material takes, and such a record is stale.
struct Record {
    // Null in a new record, so the first write finds a mismatch and fills it in.
    const Material* material = nullptr;
    // In order of first write, which is also the order of replay.
    std::vector<Entry> entries;
};

// The mutex covers the map and the records inside it. The keys serve as addresses only, so looking
// one up doesn't touch the instance.
struct Records {
    std::mutex mutex;
    tsl::robin_map<const MaterialInstance*, Record> byInstance;
};

Records& records() {
    static Records* r = new Records(); // outlives every static destructor that may still destroy instances
    return *r;
}

// Takes the lock itself, so it must not be called by code that already holds it: the mutex isn't
// recursive.
void record(MaterialInstance* instance, std::string key, std::function<void(MaterialInstance*)> apply) {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    Record& rec = r.byInstance[instance];
    // True for a new record and for a stale one; either way it starts again empty under the
    // current material.
    if (rec.material != instance->getMaterial()) {
        rec.material = instance->getMaterial();
        rec.entries.clear();
    }
    // A repeated key replaces the old write in its place, so a record grows with the number of
    // distinct keys and not with the number of writes. Writing A, B and A again leaves two
    // entries, A with its new value and then B.
    for (Entry& e : rec.entries) {
        if (e.key == key) {
            e.apply = std::move(apply);
            return;
        }
    }
    rec.entries.push_back({std::move(key), std::move(apply)});
}

// Applies and records one write.
void write(MaterialInstance* instance, std::string key, std::function<void(MaterialInstance*)> apply) {
    // Must come before the move below, which leaves `apply` unusable. It also runs outside the
    // lock, which covers only the recording.
    apply(instance);
    record(instance, std::move(key), std::move(apply));
}

// Left without a general definition, so that only the types specialised below can be used. Each
// maps a C++ type to the uniform type that `accepts` compares with the material's declaration.
template <typename T> constexpr UniformType uniformTypeOf();
template <> constexpr UniformType uniformTypeOf<bool>() {
    return UniformType::BOOL;
}
template <> constexpr UniformType uniformTypeOf<math::bool2>() {
    return UniformType::BOOL2;
}
template <> constexpr UniformType uniformTypeOf<math::bool3>() {
    return UniformType::BOOL3;
}
template <> constexpr UniformType uniformTypeOf<math::bool4>() {
    return UniformType::BOOL4;
}
template <> constexpr UniformType uniformTypeOf<float>() {
    return UniformType::FLOAT;
}
template <> constexpr UniformType uniformTypeOf<math::float2>() {
    return UniformType::FLOAT2;
}
template <> constexpr UniformType uniformTypeOf<math::float3>() {
    return UniformType::FLOAT3;
}
template <> constexpr UniformType uniformTypeOf<math::float4>() {
    return UniformType::FLOAT4;
}
template <> constexpr UniformType uniformTypeOf<int32_t>() {
    return UniformType::INT;
}
template <> constexpr UniformType uniformTypeOf<math::int2>() {
    return UniformType::INT2;
}
template <> constexpr UniformType uniformTypeOf<math::int3>() {
    return UniformType::INT3;
}
template <> constexpr UniformType uniformTypeOf<math::int4>() {
    return UniformType::INT4;
}
template <> constexpr UniformType uniformTypeOf<uint32_t>() {
    return UniformType::UINT;
}
template <> constexpr UniformType uniformTypeOf<math::uint2>() {
    return UniformType::UINT2;
}
template <> constexpr UniformType uniformTypeOf<math::uint3>() {
    return UniformType::UINT3;
}
template <> constexpr UniformType uniformTypeOf<math::uint4>() {
    return UniformType::UINT4;
}
template <> constexpr UniformType uniformTypeOf<math::mat3f>() {
    return UniformType::MAT3;
}
template <> constexpr UniformType uniformTypeOf<math::mat4f>() {
    return UniformType::MAT4;
}

// Whether `name` is a parameter of the instance's material of the wanted kind: Filament ends the program on a
// name it does not know, and writes past a smaller uniform of another type.
bool accepts(const MaterialInstance* instance, const char* name, bool sampler, UniformType type) {
    // Null arguments are refused without a log line; only a failed lookup warns.
    if (!instance || !name) {
        return false;
    }
    const Material* material = instance->getMaterial();
    std::vector<Material::ParameterInfo> parameters(material->getParameterCount());
    // Trimmed to the number of entries actually filled in.
    parameters.resize(material->getParameters(parameters.data(), parameters.size()));
    for (const Material::ParameterInfo& p : parameters) {
        if (p.name && std::strcmp(p.name, name) == 0) {
            // Samplers are matched by name and kind alone; `type` counts only for uniforms. A
            // float2 value for a float4 parameter is refused, as the types must be equal.
            if (p.isSampler == sampler && (sampler || p.type == type)) {
                return true;
            }
            // The name was found with the wrong kind or type, so the search ends and the warning
            // below is given.
            break;
        }
    }
    Logger::warn("MaterialParams::set() -> no such parameter of that type in material {} : {}",
                 material->getName() ? material->getName() : "", name);
    return false;
}

} // namespace

template <typename T> bool MaterialParams::set(MaterialInstance* instance, const char* name, const T& value) {
    if (!accepts(instance, name, false, uniformTypeOf<T>())) {
        return false;
    }
    std::string key = std::string("p:") + name;
    // The name is copied into the closure because the caller's pointer may be gone by the time of
    // a replay; the value is held by copy too.
    write(instance, key, [n = std::string(name), value](MaterialInstance* mi) { mi->setParameter(n.c_str(), value); });
    return true;
}

// The template's body is in this source file, so each supported type has to be instantiated here
// for other files to link. A new type needs both a `uniformTypeOf` specialisation above and a line
// in this list.
#define TULM_MATERIAL_PARAMETER(T)                                                                                     \
    template bool MaterialParams::set<T>(MaterialInstance * instance, const char* name, const T& value);
TULM_MATERIAL_PARAMETER(float)
TULM_MATERIAL_PARAMETER(math::float2)
TULM_MATERIAL_PARAMETER(math::float3)
TULM_MATERIAL_PARAMETER(math::float4)
TULM_MATERIAL_PARAMETER(int32_t)
TULM_MATERIAL_PARAMETER(math::int2)
TULM_MATERIAL_PARAMETER(math::int3)
TULM_MATERIAL_PARAMETER(math::int4)
TULM_MATERIAL_PARAMETER(uint32_t)
TULM_MATERIAL_PARAMETER(math::uint2)
TULM_MATERIAL_PARAMETER(math::uint3)
TULM_MATERIAL_PARAMETER(math::uint4)
TULM_MATERIAL_PARAMETER(bool)
TULM_MATERIAL_PARAMETER(math::bool2)
TULM_MATERIAL_PARAMETER(math::bool3)
TULM_MATERIAL_PARAMETER(math::bool4)
TULM_MATERIAL_PARAMETER(math::mat3f)
TULM_MATERIAL_PARAMETER(math::mat4f)
#undef TULM_MATERIAL_PARAMETER

bool MaterialParams::set(MaterialInstance* instance, const char* name, const filament::Texture* texture,
                         const filament::TextureSampler& sampler) {
    // FLOAT only fills the argument, since `accepts` ignores the type for samplers. The null
    // texture is tested first and gets its own warning.
    if (!texture || !accepts(instance, name, true, UniformType::FLOAT)) {
        if (!texture && name) {
            Logger::warn("MaterialParams::set() -> no texture for sampler : {}", name);
        }
        return false;
    }
    // The record keeps the texture's address, not its contents, so the texture must stay alive for
    // as long as the write may be replayed.
    write(instance, std::string("p:") + name, [n = std::string(name), texture, sampler](MaterialInstance* mi) {
        mi->setParameter(n.c_str(), texture, sampler);
    });
    return true;
}

// The colour is recorded as given, together with its colour space, and handed to Filament in that
// form again on replay. The key is the same as for a plain float3 write, so whichever came last
// under a name is the one kept.
bool MaterialParams::set(MaterialInstance* instance, const char* name, filament::RgbType type, math::float3 color) {
    if (!accepts(instance, name, false, UniformType::FLOAT3)) {
        return false;
    }
    write(instance, std::string("p:") + name,
          [n = std::string(name), type, color](MaterialInstance* mi) { mi->setParameter(n.c_str(), type, color); });
    return true;
}

// As for RGB, but the parameter must be declared as float4.
bool MaterialParams::set(MaterialInstance* instance, const char* name, filament::RgbaType type, math::float4 color) {
    if (!accepts(instance, name, false, UniformType::FLOAT4)) {
        return false;
    }
    write(instance, std::string("p:") + name,
          [n = std::string(name), type, color](MaterialInstance* mi) { mi->setParameter(n.c_str(), type, color); });
    return true;
}

// Render states aren't parameters and have nothing to look up, so this and the setters below check
// only the instance and use a fixed key each.
void MaterialParams::setDoubleSided(MaterialInstance* instance, bool doubleSided) {
    if (instance) {
        write(instance, "s:doubleSided", [doubleSided](MaterialInstance* mi) { mi->setDoubleSided(doubleSided); });
    }
}

void MaterialParams::setCullingMode(MaterialInstance* instance, filament::backend::CullingMode mode) {
    if (instance) {
        write(instance, "s:culling", [mode](MaterialInstance* mi) { mi->setCullingMode(mode); });
    }
}

void MaterialParams::setColorWrite(MaterialInstance* instance, bool enable) {
    if (instance) {
        write(instance, "s:colorWrite", [enable](MaterialInstance* mi) { mi->setColorWrite(enable); });
    }
}

void MaterialParams::setDepthWrite(MaterialInstance* instance, bool enable) {
    if (instance) {
        write(instance, "s:depthWrite", [enable](MaterialInstance* mi) { mi->setDepthWrite(enable); });
    }
}

void MaterialParams::setDepthCulling(MaterialInstance* instance, bool enable) {
    if (instance) {
        write(instance, "s:depthCulling", [enable](MaterialInstance* mi) { mi->setDepthCulling(enable); });
    }
}

void MaterialParams::setPolygonOffset(MaterialInstance* instance, float scale, float constant) {
    if (instance) {
        // Both values share one entry, as Filament sets them in a single call.
        write(instance, "s:polygonOffset",
              [scale, constant](MaterialInstance* mi) { mi->setPolygonOffset(scale, constant); });
    }
}

void MaterialParams::setMaskThreshold(MaterialInstance* instance, float threshold) {
    if (instance) {
        write(instance, "s:maskThreshold", [threshold](MaterialInstance* mi) { mi->setMaskThreshold(threshold); });
    }
}

void MaterialParams::setScissor(MaterialInstance* instance, uint32_t left, uint32_t bottom, uint32_t width,
                                uint32_t height) {
    if (instance) {
        write(instance, "s:scissor", [=](MaterialInstance* mi) { mi->setScissor(left, bottom, width, height); });
    }
}

void MaterialParams::unsetScissor(MaterialInstance* instance) {
    if (instance) {
        // Uses the key of `setScissor` on purpose: setting and then unsetting leaves one entry,
        // the unset, and a duplicate doesn't pick up the old rectangle.
        write(instance, "s:scissor", [](MaterialInstance* mi) { mi->unsetScissor(); });
    }
}

MaterialInstance* MaterialParams::create(const Material* material, const char* name) {
    if (!material) {
        return nullptr;
    }
    MaterialInstance* instance = material->createInstance(name);
    forget(instance); // a record left at this address by an instance destroyed elsewhere
    return instance;
}

MaterialInstance* MaterialParams::duplicate(const MaterialInstance* source) {
    if (!source) {
        return nullptr;
    }
    // Has to happen before the lock is taken: `create` calls `forget`, which locks the same mutex
    // and would deadlock.
    MaterialInstance* copy = create(source->getMaterial(), source->getName());
    if (!copy) {
        return nullptr;
    }
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byInstance.find(source);
    // With no record, or one made for another material, the copy is returned with nothing
    // replayed.
    if (it == r.byInstance.end() || it->second.material != source->getMaterial()) {
        return copy;
    }
    // The copy gets the same record, so that it can be duplicated in turn.
    Record replayed = it->second;
    // The loop runs on a copy of the record because inserting the new key below may move the map's
    // contents. The entries are applied directly and not through `write`, which would try to take
    // the held lock.
    for (const Entry& e : replayed.entries) {
        e.apply(copy);
    }
    r.byInstance[copy] = std::move(replayed);
    return copy;
}

void MaterialParams::destroy(filament::Engine& engine, MaterialInstance* instance) {
    if (instance) {
        // Forgotten before the instance is destroyed: once the address is free, another thread
        // could get it for a new instance, whose record would then be erased instead.
        forget(instance);
        engine.destroy(instance);
    }
}

// Uses the pointer only as a key, so it may already be dangling. An address without a record is
// ignored.
void MaterialParams::forget(const MaterialInstance* instance) {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byInstance.erase(instance);
}

// Writing one parameter twice and the culling mode once gives 2.
size_t MaterialParams::recordedCount(const MaterialInstance* instance) {
    Records& r = records();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byInstance.find(instance);
    return it == r.byInstance.end() ? 0 : it->second.entries.size();
}

} // namespace Tulm
