#pragma once

#include "Tulm/Scene/Node.h"

#include <cstdint>
#include <string>

namespace Tulm {

class AnimatorImpl;
class Resource;

// The node that shows a model resource (glTF, GLB or a format read through Assimp) and plays its animations. It
// may be made while the resource is still loading: once ready (`refreshAnimator`), it waits frame by frame until
// the resource is complete, then hangs the resource's root entity under its own entity, posts event 31001 (sender
// and target itself) once, and from then on shows the resource's renderables and box and steps its animation.
// The owner asks for play, pause, resume and stop through the request bits of `animationFlags`; the next step
// honours the first one set.
//
// Main thread only.
class Model : public Node {
public:
    static constexpr uint16_t LOADED_EVENT = 31001;

    static constexpr uint64_t RESOURCE_NOT_OWNED = uint64_t(1) << 48;
    static constexpr uint64_t READY = uint64_t(1) << 61;
    static constexpr uint64_t INSTANTIATED = uint64_t(1) << 62;

    // Animation flags.
    static constexpr uint16_t PLAYING = 0x1;
    static constexpr uint16_t PAUSED = 0x2;
    static constexpr uint16_t STOPPED = 0x4;
    static constexpr uint16_t PLAY_STATE = 0x7;
    static constexpr uint16_t BACKWARD = 0x40;
    static constexpr uint16_t ANIMATE_INACTIVE = 0x80;
    static constexpr uint16_t SUSPENDED = 0x100;
    static constexpr uint16_t REQUEST_PLAY = 0x1000;
    static constexpr uint16_t REQUEST_PAUSE = 0x2000;
    static constexpr uint16_t REQUEST_RESUME = 0x4000;
    static constexpr uint16_t REQUEST_STOP = 0x8000;
    static constexpr uint16_t REQUESTS = 0xF000;

    enum WrapMode : uint8_t { ONCE = 0, LOOP = 1, PING_PONG = 2 };

    struct AnimationState {
        std::string name; // empty: none
        float time = 0.0f;
        uint8_t wrapMode = ONCE;
    };

    // Loads `path` through the context's resource manager (asynchronously when asked); null when nothing loads or
    // the resource is not a model (it is then destroyed).
    static Model* create(Context* context, const std::string& path, bool async);
    // Null for a null or non-model resource, which is then left alone; otherwise a model owning it.
    static Model* fromResource(Context* context, Resource* resource);

    explicit Model(Context* context);
    // Destroys the resource unless RESOURCE_NOT_OWNED is set.
    ~Model() override;

    // Takes the resource's animator (clearing the animation when there is none), marks the model ready and
    // instantiates it at once when the resource is already complete.
    void refreshAnimator();

    const utils::Entity* renderables() const override;
    size_t renderableCount() const override;
    void accept(SceneVisitor& visitor, float dt) override;
    void update() override;
    uint32_t contentChecksum(uint32_t seed) override;
    Bounds localBounds() const override;

    // One animation step on `animator` with `state` and `flags` (requests first, then sampling, then time).
    static void animate(AnimatorImpl* animator, AnimationState& state, uint16_t& flags, float dt);

    Resource* getResource() const { return resource; }
    AnimatorImpl* getAnimator() const { return animator; }
    // Whether the model steps its animation now: active (or asked to animate while inactive) and not suspended.
    bool animates() const;

    AnimationState animationState;
    uint16_t animationFlags = 0;

private:
    Model(Context* context, Resource* resource);
    // Loading completion and the animation step.
    void step(float dt);

    Resource* resource = nullptr;
    AnimatorImpl* animator = nullptr;
};

} // namespace Tulm
