/*
 * Ties a loaded model resource to a scene node and drives its animation. Each visit calls `step`,
 * which does nothing until `refreshAnimator` has marked the node ready, then waits for the
 * resource to finish, attaches it once, and from there on samples the animation. What the node
 * shows stays empty until that attachment. `animate` is a static state machine over flags and time
 * that uses no node, while `update` passes the animator's own update on separately.
 */
#include "Tulm/Resource/Model.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Event/Event.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Resource/AnimatorImpl.h"
#include "Tulm/Resource/Resource.h"
#include "Tulm/Resource/ResourceManager.h"

#include <filament/TransformManager.h>

#include <cmath>

namespace Tulm {

Model* Model::create(Context* context, const std::string& path, bool async) {
    ResourceManager* manager = context ? context->getResourceManager() : nullptr;
    if (!manager) {
        return nullptr;
    }
    Resource* r = async ? manager->loadAsync(path, nullptr) : manager->load(path, nullptr);
    if (!r || r->type() != Resource::MODEL) {
        // Covers both failures: deleting null does nothing, and a resource of another type is
        // owned here and must not leak.
        delete r;
        return nullptr;
    }
    return new Model(context, r);
}

Model* Model::fromResource(Context* context, Resource* resource) {
    if (!resource || resource->type() != Resource::MODEL) {
        return nullptr;
    }
    return new Model(context, resource);
}

Model::Model(Context* context) : Node(context) {
    type = MODEL;
}

// Leaves RESOURCE_NOT_OWNED unset, so the node deletes the resource unless the flag is set later.
Model::Model(Context* context, Resource* resource) : Model(context) {
    this->resource = resource;
}

Model::~Model() {
    if (resource && !(flags & RESOURCE_NOT_OWNED)) {
        delete resource;
    }
}

void Model::refreshAnimator() {
    animator = resource ? resource->animator() : nullptr;
    if (!animator) {
        animationState.name.clear();
        animationState.time = 0.0f;
        animationState.wrapMode = ONCE;
    }
    flags |= READY;
    // A step of zero length can attach the resource and sample a pose without moving the animation
    // time.
    step(0.0f);
}

const utils::Entity* Model::renderables() const {
    // Null until attached, so a partly loaded resource isn't shown.
    return resource && (flags & INSTANTIATED) ? resource->renderables() : nullptr;
}

size_t Model::renderableCount() const {
    return resource && (flags & INSTANTIATED) ? resource->renderableCount() : 0;
}

bool Model::animates() const {
    return ((animationFlags & ANIMATE_INACTIVE) || isActive()) && !(animationFlags & SUSPENDED);
}

void Model::accept(SceneVisitor&, float dt) {
    step(dt);
}

void Model::step(float dt) {
    if (!(flags & READY) || !resource) {
        return;
    }
    if (!(flags & INSTANTIATED)) {
        // Not an error: the next step asks again.
        if (resource->progress() < 1.0f) {
            return;
        }
        const utils::Entity root = resource->rootEntity();
        filament::TransformManager* tm = context->getTransformManager();
        // Without both transforms the parenting is skipped, yet the model still counts as
        // instantiated and the event is still posted.
        if (tm && !root.isNull() && tm->hasComponent(root) && tm->hasComponent(getEntity())) {
            tm->setParent(tm->getInstance(root), tm->getInstance(getEntity()));
        }
        // Set before posting, so a receiver already finds the renderables and the box. It also
        // keeps this block from running twice.
        flags |= INSTANTIATED | ORIENTATION_REFRESH;
        if (EventManager* events = context->getEventManager()) {
            Event* event = EventManager::EventPool::acquire();
            event->type = LOADED_EVENT;
            event->source = this;
            event->target = this;
            events->post(event);
        }
    }
    if (animates() && animator) {
        animate(animator, animationState, animationFlags, dt);
    }
}

void Model::update() {
    if (animates() && animator) {
        animator->update();
    }
}

void Model::animate(AnimatorImpl* animator, AnimationState& state, uint16_t& f, float dt) {
    if (f & REQUESTS) {
        // One request replaces the whole play state, and the remaining request bits are dropped
        // with it below. Play and stop reset the animator but leave `state.time` alone, so play
        // starts from the time found there.
        f &= uint16_t(~PLAY_STATE);
        if (f & REQUEST_PLAY) {
            f |= PLAYING;
            animator->reset();
        } else if (f & REQUEST_PAUSE) {
            f |= PAUSED;
        } else if (f & REQUEST_RESUME) {
            f |= PLAYING;
        } else {
            f |= STOPPED;
            animator->reset();
        }
        f &= uint16_t(~REQUESTS);
    }
    // While paused or stopped, nothing is sampled and time stands still.
    if ((f & PLAY_STATE) != PLAYING) {
        return;
    }
    auto setState = [&](uint16_t s) { f = uint16_t((f & ~PLAY_STATE) | s); };
    // A missing or unknown clip clears the state and stops, so the lookup isn't repeated on each
    // step.
    if (state.name.empty() || !animator->hasAnimation(state.name)) {
        state.name.clear();
        state.time = 0.0f;
        state.wrapMode = ONCE;
        setState(STOPPED);
        animator->reset();
        return;
    }
    const float d = animator->duration(state.name);
    const float t = state.time;
    // A clip without length has only its first pose.
    switch (d > 0.0f ? state.wrapMode : uint8_t(0xFF)) {
    // Even passes run forwards and odd ones backwards. With a length of 2, time 5 is pass 2 and
    // samples 1 going forwards; time 3 is pass 1 and samples 2 - 1 = 1 going backwards.
    case PING_PONG: {
        const float k = std::floor(t / d);
        const float h = std::fmod(t, d);
        if (std::fmod(k, 2.0f) == 0.0f) {
            animator->apply(state.name, h);
            f &= uint16_t(~BACKWARD);
        } else {
            animator->apply(state.name, d - h);
            f |= BACKWARD;
        }
        break;
    }
    case LOOP:
        animator->apply(state.name, std::fmod(t, d));
        f &= uint16_t(~BACKWARD);
        break;
    case ONCE:
        if (t < d) {
            animator->apply(state.name, t);
            f &= uint16_t(~BACKWARD);
        } else {
            // Holds a pose just short of the end, about 1.999 for a length of 2, and stops there.
            animator->apply(state.name, d - 1.0f / 1024.0f);
            setState(STOPPED);
        }
        break;
    // Reached for clips without length, through 0xFF, and for wrap modes outside the enum.
    default:
        animator->apply(state.name, 0.0f);
        setState(STOPPED);
        break;
    }
    // Advanced after sampling, so the first step shows the starting time itself. The time isn't
    // wrapped back: looping and ping-pong take the remainder when they sample.
    state.time += dt;
}

// Each part is seeded with the result of the one before. As the time is included, a playing
// animation changes the checksum from step to step.
uint32_t Model::contentChecksum(uint32_t seed) {
    uint32_t c = Node::contentChecksum(seed);
    c = crc32(c, animationState.name.data(), animationState.name.size());
    c = crc32(c, &animationState.time, sizeof(animationState.time));
    return crc32(c, &animationState.wrapMode, sizeof(animationState.wrapMode));
}

Node::Bounds Model::localBounds() const {
    // An empty box at the origin stands in until the resource is attached.
    Bounds b{{0, 0, 0}, {0, 0, 0}};
    if (resource && (flags & INSTANTIATED)) {
        resource->boundingBox(&b);
    }
    return b;
}

} // namespace Tulm
