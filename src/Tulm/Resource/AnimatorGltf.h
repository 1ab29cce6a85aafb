#pragma once

#include "Tulm/Resource/AnimatorImpl.h"

#include <math/mat4.h>
#include <utils/Entity.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tinygltf {
class Model;
} // namespace tinygltf

namespace Tulm {

class ModelAsset;
class ModelAssetInstance;

// The animations of a glTF model: samplers with keyframe times and values (step, linear or cubic-spline),
// channels for translation, rotation, scale and morph weights, and skins whose joint matrices follow the animated
// nodes. Channels name their node by entity index, so one set of parsed animations drives the asset's own
// entities or any instance's clones of them; clones share the animations and differ only in what they drive.
// An animator on an asset with live instances drives every one of them (a shared animator).
//
// The animator made at import owns the shared animations; clones must be deleted before it. A file with one
// invalid channel gets an animator without animations. Main thread only.
class AnimatorGltf : public AnimatorImpl {
public:
    enum Kind : uint32_t { TRANSLATION = 0, ROTATION = 1, SCALE = 2, WEIGHTS = 3, UNSUPPORTED = 4 };
    enum Interpolation : uint32_t { LINEAR = 0, STEP = 1, CUBIC_SPLINE = 2 };

    struct Sampler {
        std::map<float, uint32_t> times; // keyframe time -> keyframe index; a repeated time keeps the later one
        std::vector<float> values;       // every keyframe's values one after the other
        uint32_t interpolation = LINEAR;
        size_t keyframes = 0;
    };
    struct Channel {
        const Sampler* sampler = nullptr;
        int32_t target = -1; // entity index, -1 when the node is not in the model
        uint32_t kind = UNSUPPORTED;
    };
    struct Animation {
        float duration = 0.0f;
        std::string name;
        std::vector<Sampler> samplers;
        std::vector<Channel> channels; // sorted by target, then kind
    };

    // `nodeEntity` maps each glTF node to its entity index in `asset` (-1 for none).
    AnimatorGltf(ModelAsset* asset, const std::vector<int32_t>& nodeEntity, const tinygltf::Model& model);
    ~AnimatorGltf() override;

    AnimatorImpl* clone(ModelAsset* copy) override;
    AnimatorImpl* clone(ModelAssetInstance* instance) override;
    void reset() override;
    void apply(const std::string& name, float time) override;
    void update() override;
    float duration(const std::string& name) const override;
    size_t animationCount() const override;
    void animationNames(std::vector<std::string>& names) const override;
    bool hasAnimation(const std::string& name) const override;

private:
    struct Data;
    AnimatorGltf(ModelAsset* asset, ModelAssetInstance* instance, Data* data);

    void applyTo(const Animation& animation, float time, const std::vector<utils::Entity>& entities) const;
    template <typename F> void forEachDriven(F&& f) const;

    ModelAsset* asset = nullptr;
    ModelAssetInstance* instance = nullptr;
    std::vector<filament::math::mat4f> bones;
    Data* data = nullptr;
};

} // namespace Tulm
