/*
 * Plays a glTF model's animations on filament entities. The constructor checks the whole model,
 * then copies its keyframes into samplers and its channels into a list sorted by node. `apply` and
 * `reset` go through `forEachDriven` to choose the entities and `applyTo` to write local
 * transforms and morph weights. `update` then reads the resulting world transforms to compute the
 * joint matrices, so it has to run after them. Clones hold the same Data pointer as the animator
 * they came from.
 */
#include "Tulm/Resource/AnimatorGltf.h"

#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelAssetInstance.h"
#include "Tulm/Resource/SkinningBuffer.h"
#include "Tulm/Resource/detail/GltfAccess.h"

#include <filament/Engine.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <math/mat3.h>
#include <math/quat.h>
#include <math/vec3.h>
#include <math/vec4.h>
#include <tiny_gltf.h>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cmath>

namespace Tulm {

using filament::math::float3;
using filament::math::float4;
using filament::math::mat3f;
using filament::math::mat4f;
using filament::math::quatf;

// Shared by an animator and its clones; only the animator that `owner` points at deletes it. Both
// managers stay null when there is no engine, and `applyTo` and `update` then return at once.
struct AnimatorGltf::Data {
    std::vector<std::unique_ptr<Animation>> animations;
    filament::RenderableManager* renderables = nullptr;
    filament::TransformManager* transforms = nullptr;
    tsl::robin_map<std::string, size_t> names;
    const AnimatorGltf* owner = nullptr;
};

namespace {

uint32_t kindOf(const std::string& path) {
    if (path == "translation") {
        return AnimatorGltf::TRANSLATION;
    }
    if (path == "rotation") {
        return AnimatorGltf::ROTATION;
    }
    if (path == "scale") {
        return AnimatorGltf::SCALE;
    }
    if (path == "weights") {
        return AnimatorGltf::WEIGHTS;
    }
    // Channels of any other path are kept in the list, but `applyTo` passes over them.
    return AnimatorGltf::UNSUPPORTED;
}

uint32_t interpolationOf(const std::string& name) {
    if (name == "STEP") {
        return AnimatorGltf::STEP;
    }
    if (name == "CUBICSPLINE") {
        return AnimatorGltf::CUBIC_SPLINE;
    }
    // A missing or unknown name falls back to linear, which is glTF's default.
    return AnimatorGltf::LINEAR;
}

// The number of scalars a weights channel needs per keyframe, from the mesh's first primitive. 0
// means there is no usable mesh and makes `validate` fail; a mesh without targets counts as 1.
size_t morphTargets(const tinygltf::Model& model, int node) {
    const int mesh = model.nodes[size_t(node)].mesh;
    if (mesh < 0 || size_t(mesh) >= model.meshes.size() || model.meshes[size_t(mesh)].primitives.empty()) {
        return 0;
    }
    return std::max<size_t>(model.meshes[size_t(mesh)].primitives[0].targets.size(), 1);
}

// Every channel of every animation must be readable and consistent; one bad channel disables all animations.
bool validate(const tinygltf::Model& model) {
    for (const tinygltf::Animation& a : model.animations) {
        for (const tinygltf::AnimationChannel& c : a.channels) {
            // glTF lets a channel have no target node; it is passed over here and does not spoil
            // the file.
            if (c.target_node < 0) {
                continue;
            }
            if (size_t(c.target_node) >= model.nodes.size() || c.sampler < 0 ||
                size_t(c.sampler) >= a.samplers.size()) {
                return false;
            }
            const tinygltf::AnimationSampler& s = a.samplers[size_t(c.sampler)];
            const tinygltf::Accessor* in = gltf::accessorAt(model, s.input);
            const tinygltf::Accessor* out = gltf::accessorAt(model, s.output);
            // Keyframe times are float scalars.
            if (!in || !out || in->componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || in->type != TINYGLTF_TYPE_SCALAR) {
                return false;
            }
            // Translation, rotation and scale take one accessor element per keyframe, whereas
            // weights are scalars and take one element for each morph target.
            size_t components = 1;
            if (c.target_path == "weights") {
                components = morphTargets(model, c.target_node);
                if (components == 0) {
                    return false;
                }
            }
            // A cubic spline keyframe holds an in-tangent, a value and an out-tangent. Five
            // keyframes for two morph targets thus need 5 * 2 * 3 = 30 output elements.
            const size_t spline = interpolationOf(s.interpolation) == AnimatorGltf::CUBIC_SPLINE ? 3 : 1;
            if (in->count * components * spline != out->count) {
                return false;
            }
        }
    }
    return true;
}

// Counts in elements, not floats; an index past the end gives zero rather than reading outside the
// vector.
float3 vec3At(const std::vector<float>& v, size_t i) {
    return i * 3 + 2 < v.size() ? float3(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]) : float3(0.0f);
}

// Past the end it gives (0, 0, 0, 1), the identity rotation in glTF's x, y, z, w order.
float4 vec4At(const std::vector<float>& v, size_t i) {
    return i * 4 + 3 < v.size() ? float4(v[i * 4], v[i * 4 + 1], v[i * 4 + 2], v[i * 4 + 3]) : float4(0, 0, 0, 1);
}

// The glTF cubic Hermite spline between value p (out-tangent b) and value q (in-tangent a) over an interval d.
template <typename T> T hermite(const T& p, const T& b, const T& q, const T& a, float d, float t) {
    // At t = 0 only p remains and at t = 1 only q. Halfway the result is 0.5p + 0.5q + 0.125d(b -
    // a); the tangents are per second, hence the factor d.
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p + d * (t3 - 2 * t2 + t) * b + (-2 * t3 + 3 * t2) * q + d * (t3 - t2) * a;
}

} // namespace

AnimatorGltf::AnimatorGltf(ModelAsset* asset, const std::vector<int32_t>& nodeEntity, const tinygltf::Model& model)
    : asset(asset), data(new Data) {
    data->owner = this;
    if (asset && asset->engine) {
        data->renderables = &asset->engine->getRenderableManager();
        data->transforms = &asset->engine->getTransformManager();
    }
    // The animator stays usable without animations: the count is 0, and `apply` finds no name.
    if (!validate(model)) {
        return;
    }
    std::string error;
    for (size_t j = 0; j < model.animations.size(); ++j) {
        const tinygltf::Animation& ga = model.animations[j];
        auto animation = std::make_unique<Animation>();
        animation->name = ga.name;
        // When names repeat, the last animation takes the name; the earlier ones are still counted
        // and still run by `reset`.
        data->names[ga.name] = j;
        // Sized once, before the channels are made, because each channel keeps a pointer into this
        // vector. Resizing it later would leave those pointers dangling.
        animation->samplers.resize(ga.samplers.size());
        for (size_t s = 0; s < ga.samplers.size(); ++s) {
            const tinygltf::AnimationSampler& gs = ga.samplers[s];
            Sampler& sampler = animation->samplers[s];
            std::vector<float> times;
            if (!gltf::readFloats(model, gs.input, times, 1, false, error)) {
                times.clear();
            }
            for (size_t l = 0; l < times.size(); ++l) {
                sampler.times[times[l]] = uint32_t(l);
            }
            // Kept apart from times.size(), since repeated times collapse into one map entry while
            // their values all stay in the output.
            sampler.keyframes = times.size();
            const tinygltf::Accessor* out = gltf::accessorAt(model, gs.output);
            const int components = out ? gltf::componentCount(out->type) : 0;
            // With any other component count the values stay empty, and `applyTo` skips the
            // channels of this sampler.
            if (components == 1 || components == 3 || components == 4) {
                if (!gltf::readFloats(model, gs.output, sampler.values, components, false, error)) {
                    sampler.values.clear();
                }
            }
            sampler.interpolation = interpolationOf(gs.interpolation);
            // The longest sampler sets the duration: last keys at 1.5 and 2.0 give 2.0. Samplers
            // with a single key add nothing, as `applyTo` does not play them either.
            if (times.size() >= 2) {
                animation->duration = std::max(animation->duration, times.back());
            }
        }
        for (const tinygltf::AnimationChannel& gc : ga.channels) {
            Channel c;
            c.sampler = gc.sampler >= 0 && size_t(gc.sampler) < animation->samplers.size()
                            ? &animation->samplers[size_t(gc.sampler)]
                            : nullptr;
            c.target = gc.target_node >= 0 && size_t(gc.target_node) < nodeEntity.size()
                           ? nodeEntity[size_t(gc.target_node)]
                           : -1;
            c.kind = kindOf(gc.target_path);
            animation->channels.push_back(c);
        }
        // Brings a node's channels together, so that `applyTo` can gather its translation,
        // rotation and scale and write one matrix. The stable sort keeps file order among channels
        // of the same node and kind, where the later one wins.
        std::stable_sort(animation->channels.begin(), animation->channels.end(),
                         [](const Channel& a, const Channel& b) {
                             return a.target != b.target ? a.target < b.target : a.kind < b.kind;
                         });
        data->animations.push_back(std::move(animation));
    }
}

AnimatorGltf::AnimatorGltf(ModelAsset* asset, ModelAssetInstance* instance, Data* data)
    : asset(asset), instance(instance), data(data) {}

AnimatorGltf::~AnimatorGltf() {
    // A clone reads `owner` from the shared data here, which is why clones have to be deleted
    // while the first animator still lives.
    if (data && data->owner == this) {
        delete data;
    }
}

AnimatorImpl* AnimatorGltf::clone(ModelAsset* copy) {
    return new AnimatorGltf(copy, nullptr, data);
}

AnimatorImpl* AnimatorGltf::clone(ModelAssetInstance* target) {
    // The asset is left null; `update` reaches the skins through the instance's own asset.
    return new AnimatorGltf(nullptr, target, data);
}

// Calls `f` with the entities and skinning buffers to animate: those of the instance if there is
// one, else those of each live instance of the asset, and the asset's own only when it has no live
// instance.
template <typename F> void AnimatorGltf::forEachDriven(F&& f) const {
    if (instance) {
        f(instance->entities, instance->skinningBuffers);
        return;
    }
    if (!asset) {
        return;
    }
    bool any = false;
    for (ModelAssetInstance* i : asset->instances) {
        if (i) {
            // Set for live entries only, so a list holding nothing but null pointers counts as
            // having no instances.
            any = true;
            f(i->entities, i->skinningBuffers);
        }
    }
    if (!any) {
        f(asset->entities, asset->skinningBuffers);
    }
}

// Walks the sorted channels and collects translation, rotation and scale for the current node;
// `write` sends them out when the next node begins and once more after the loop.
void AnimatorGltf::applyTo(const Animation& a, float time, const std::vector<utils::Entity>& entities) const {
    if (!data->transforms || !data->renderables) {
        return;
    }
    filament::TransformManager& tm = *data->transforms;
    filament::RenderableManager& rm = *data->renderables;
    // Loops the clip: 5.5 s into a 2 s animation is 1.5 s, and exactly 2 s is 0 again.
    const float T = a.duration > 0.0f ? std::fmod(time, a.duration) : time;

    float3 translation(0.0f), scale(1.0f);
    quatf rotation(1, 0, 0, 0);
    // No node has been collected yet; `write` returns on -1, so the first change of target writes
    // nothing.
    int32_t current = -1;
    auto write = [&] {
        if (current < 0 || size_t(current) >= entities.size() || entities[size_t(current)].isNull() ||
            !tm.hasComponent(entities[size_t(current)])) {
            return;
        }
        // The columns of the rotation are each multiplied by one scale factor, which equals
        // translation * rotation * scale.
        const mat3f r(rotation);
        mat4f m(float4(r[0] * scale.x, 0), float4(r[1] * scale.y, 0), float4(r[2] * scale.z, 0),
                float4(translation, 1));
        tm.setTransform(tm.getInstance(entities[size_t(current)]), m);
    };
    for (const Channel& c : a.channels) {
        const Sampler* s = c.sampler;
        if (!s || s->times.size() < 2 || c.target < 0 || c.kind == UNSUPPORTED || s->values.empty()) {
            continue;
        }
        uint32_t prev, next;
        float t = 0.0f, interval = 0.0f;
        // Finds the first key at or after T. With keys at 0, 1 and 2 and T = 1.25, `prev` is the
        // key at 1, `next` the key at 2, and t is 0.25.
        auto it = s->times.lower_bound(T);
        if (it == s->times.end()) {
            // Outside the keyed range both ends are the same key and t stays 0, so the first or
            // last value is held.
            prev = next = std::prev(it)->second;
        } else if (it == s->times.begin()) {
            prev = next = it->second;
        } else {
            auto before = std::prev(it);
            next = it->second;
            prev = before->second;
            interval = it->first - before->first;
            t = interval > 0.0f ? (T - before->first) / interval : 0.0f;
        }
        // With t at 0 the blends below give the value of `prev` unchanged.
        if (s->interpolation == STEP) {
            t = 0.0f;
        }
        if (c.target != current) {
            write();
            translation = float3(0.0f);
            scale = float3(1.0f);
            rotation = quatf(1, 0, 0, 0);
            current = c.target;
        }
        const bool spline = s->interpolation == CUBIC_SPLINE;
        if (c.kind == WEIGHTS) {
            // `k` is the number of floats per keyframe and `m` the number of morph targets. 60
            // values over 10 spline keyframes give k = 6 and m = 2.
            const size_t k = s->keyframes ? s->values.size() / s->keyframes : 0;
            const size_t m = spline ? k / 3 : k;
            float4 w(0.0f);
            // Only four weights fit the vector handed to filament; further targets are left out.
            for (size_t i = 0; i < std::min<size_t>(m, 4); ++i) {
                // For splines, group 0 is the in-tangent, 1 the value and 2 the out-tangent;
                // otherwise group 0 is the value. Key 3, group 1, target 1 with k = 6 and m = 2 is
                // float 18 + 2 + 1 = 21.
                auto at = [&](uint32_t key, size_t group) {
                    const size_t idx = size_t(key) * k + group * m + i;
                    return idx < s->values.size() ? s->values[idx] : 0.0f;
                };
                w[i] = spline ? hermite(at(prev, 1), at(prev, 2), at(next, 1), at(next, 0), interval, t)
                              : (1 - t) * at(prev, 0) + t * at(next, 0);
            }
            if (size_t(c.target) < entities.size() && rm.hasComponent(entities[size_t(c.target)])) {
                rm.setMorphWeights(rm.getInstance(entities[size_t(c.target)]), w);
            }
            continue;
        }
        if (c.kind == ROTATION) {
            if (spline) {
                // Each key owns three elements: key 2 has its in-tangent at 6, its value at 7 and
                // its out-tangent at 8.
                const float4 r = hermite(vec4At(s->values, prev * 3 + 1), vec4At(s->values, prev * 3 + 2),
                                         vec4At(s->values, next * 3 + 1), vec4At(s->values, next * 3), interval, t);
                const float len = length(r);
                // Blending the components does not keep unit length, so the result is normalized;
                // a zero length would divide by zero and becomes the identity. The quaternion
                // constructor takes w first, while glTF stores it last.
                rotation = len > 0.0f ? quatf(r.w, r.x, r.y, r.z) / len : quatf(1, 0, 0, 0);
            } else {
                const float4 p = vec4At(s->values, prev), q = vec4At(s->values, next);
                rotation = slerp(quatf(p.w, p.x, p.y, p.z), quatf(q.w, q.x, q.y, q.z), t);
            }
            continue;
        }
        float3 v;
        if (spline) {
            v = hermite(vec3At(s->values, prev * 3 + 1), vec3At(s->values, prev * 3 + 2),
                        vec3At(s->values, next * 3 + 1), vec3At(s->values, next * 3), interval, t);
        } else {
            v = (1 - t) * vec3At(s->values, prev) + t * vec3At(s->values, next);
        }
        (c.kind == TRANSLATION ? translation : scale) = v;
    }
    // No further change of target follows the last node, so its transform is written here.
    write();
}

// Runs the animations in index order, so where two of them move the same node the later one
// decides its pose.
void AnimatorGltf::reset() {
    for (const auto& a : data->animations) {
        forEachDriven([&](const std::vector<utils::Entity>& e, const std::vector<SkinningBuffer*>&) {
            applyTo(*a, 0.0f, e);
        });
    }
}

void AnimatorGltf::apply(const std::string& name, float time) {
    auto it = data->names.find(name);
    if (it == data->names.end()) {
        return;
    }
    const Animation& a = *data->animations[it->second];
    forEachDriven([&](const std::vector<utils::Entity>& e, const std::vector<SkinningBuffer*>&) {
        applyTo(a, time, e);
    });
}

// For each skin, computes joint matrices from the current world transforms and hands them to the
// skin's skinning buffer, or straight to the renderables when there are no such buffers.
void AnimatorGltf::update() {
    const ModelAsset* owner = asset ? asset : (instance ? instance->asset : nullptr);
    if (!owner || owner->skins.empty() || !data->transforms || !data->renderables) {
        return;
    }
    filament::TransformManager& tm = *data->transforms;
    filament::RenderableManager& rm = *data->renderables;
    auto world = [&](utils::Entity e) {
        return !e.isNull() && tm.hasComponent(e) ? tm.getWorldTransform(tm.getInstance(e)) : mat4f();
    };
    auto skinAll = [&](const std::vector<utils::Entity>& E, const std::vector<SkinningBuffer*>& B) {
        for (size_t i = 0; i < owner->skins.size(); ++i) {
            const ModelAsset::Skin& skin = owner->skins[i];
            const size_t n = skin.joints.size();
            if (n == 0 || n > SkinningBuffer::MAX_BONE_COUNT) {
                continue;
            }
            // A member, so its memory is used again for the next skin and the next frame.
            bones.resize(n);
            bool computed = false;
            for (uint32_t target : skin.targets) {
                const utils::Entity e = target < E.size() ? E[target] : utils::Entity();
                if (e.isNull() || !rm.hasComponent(e)) {
                    continue;
                }
                if (!B.empty() || !computed) {
                    // A bone matrix takes a vertex from the bind pose to the joint's world
                    // position and back into the renderable's space. The inverse is needed because
                    // filament applies the renderable's own transform after skinning.
                    const mat4f g = inverse(world(e));
                    for (size_t j = 0; j < n; ++j) {
                        const utils::Entity joint = skin.joints[j] < E.size() ? E[skin.joints[j]] : utils::Entity();
                        bones[j] = g * world(joint) *
                                   (j < skin.inverseBindMatrices.size() ? skin.inverseBindMatrices[j] : mat4f());
                    }
                    computed = true;
                }
                if (!B.empty()) {
                    // The buffers run parallel to the skins, so buffer i belongs to skin i.
                    // Filling it once serves the whole skin, hence the break.
                    if (i < B.size() && B[i]) {
                        B[i]->setBones(bones.data(), n);
                    }
                    break;
                }
                rm.setBones(rm.getInstance(e), bones.data(), n, 0);
            }
        }
    };
    if (instance) {
        skinAll(instance->entities, instance->skinningBuffers);
        return;
    }
    bool anyInstance = false;
    for (ModelAssetInstance* i : asset->instances) {
        anyInstance = anyInstance || i;
    }
    if (!anyInstance || !asset->skinningBuffers.empty()) {
        skinAll(asset->entities, asset->skinningBuffers);
        return;
    }
    for (ModelAssetInstance* i : asset->instances) {
        if (i) {
            skinAll(i->entities, i->skinningBuffers);
        }
    }
}

float AnimatorGltf::duration(const std::string& name) const {
    auto it = data->names.find(name);
    return it == data->names.end() ? 0.0f : data->animations[it->second]->duration;
}

// Animations with the same name count separately, so this can exceed the number of names that
// `apply` can reach.
size_t AnimatorGltf::animationCount() const {
    return data->animations.size();
}

void AnimatorGltf::animationNames(std::vector<std::string>& names) const {
    names.resize(data->animations.size());
    for (size_t i = 0; i < names.size(); ++i) {
        names[i] = data->animations[i]->name;
    }
}

bool AnimatorGltf::hasAnimation(const std::string& name) const {
    return data->names.find(name) != data->names.end();
}

} // namespace Tulm
