#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tulm {

class ModelAsset;
class ModelAssetInstance;

// The engine's interface to a model's animations. A model asset owns one and hands clones to its copies and to
// instances that do not share it; a clone shares the animations of the animator it came from and must be deleted
// before it (the asset deletes its instances before its own animator). The model node applies named clips at a
// time, resets them and runs the per-frame update.
class AnimatorImpl {
public:
    virtual ~AnimatorImpl();

    // A new animator over the same animations driving `copy`'s entities; the caller owns it.
    virtual AnimatorImpl* clone(ModelAsset* copy) = 0;
    // The same for an instance's entities.
    virtual AnimatorImpl* clone(ModelAssetInstance* instance) = 0;

    // Every animation at time 0.
    virtual void reset() = 0;
    // The named animation at `time` seconds; an unknown name does nothing.
    virtual void apply(const std::string& name, float time) = 0;
    // After the animations were applied (skinning).
    virtual void update() = 0;
    // Seconds; 0 for an unknown name.
    virtual float duration(const std::string& name) const = 0;
    virtual size_t animationCount() const = 0;
    // Resizes `names` to the number of animations and writes their names in index order.
    virtual void animationNames(std::vector<std::string>& names) const = 0;
    virtual bool hasAnimation(const std::string& name) const = 0;
};

} // namespace Tulm
