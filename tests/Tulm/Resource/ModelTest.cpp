// The model node: its animation step against a recording animator, and loading completion on a real glTF sample
// loaded asynchronously (event 31001 once, renderables and box only once instantiated).
#include "GltfSamples.h"
#include "SharedContext.h"

#include "Tulm/Event/EventManager.h"
#include "Tulm/Resource/AnimatorImpl.h"
#include "Tulm/Resource/LoaderGLTF.h"
#include "Tulm/Resource/Model.h"
#include "Tulm/Resource/ResourceManager.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Tulm::Model;

// Knows a single clip of settable length and records the sample times and the calls to reset() and
// update(), which the tests then compare.
class RecordingAnimator : public Tulm::AnimatorImpl {
public:
    AnimatorImpl* clone(Tulm::ModelAsset*) override { return nullptr; }
    AnimatorImpl* clone(Tulm::ModelAssetInstance*) override { return nullptr; }
    void reset() override { ++resets; }
    // The time alone is kept, so the tests can tell when a clip was sampled but not which name was
    // asked for.
    void apply(const std::string& name, float time) override { applied.push_back(time); }
    void update() override { ++updates; }
    // An unknown name gets 0, the same answer as a known clip of length 0; hasAnimation() tells
    // the two apart.
    float duration(const std::string& name) const override { return name == "clip" ? length : 0.0f; }
    size_t animationCount() const override { return 1; }
    void animationNames(std::vector<std::string>& names) const override { names = {"clip"}; }
    bool hasAnimation(const std::string& name) const override { return name == "clip"; }

    float length = 2.0f;
    std::vector<float> applied;
    int resets = 0;
    int updates = 0;
};

// A model resource that completes after a number of progress questions and hands out the recording animator.
class SlowResource : public Tulm::Resource {
public:
    explicit SlowResource(int steps) : steps(steps) {}
    int type() const override { return MODEL; }
    // Asking is what advances it: with steps 1 the first question already gets 1, with steps 3 the
    // third.
    float progress() override { return ++asked >= steps ? 1.0f : 0.0f; }
    Tulm::AnimatorImpl* animator() const override { return anim; }
    int steps;
    int asked = 0;
    // Borrowed from the test and not deleted here.
    Tulm::AnimatorImpl* anim = nullptr;
};

// Calls Model::animate directly, with no node or scene, and compares the sampled times. The first
// call samples time 0, and each later one is dt further on until the wrap mode changes the result.
TEST(Model, WrapModes) {
    struct Case {
        const char* what;
        uint8_t wrap;
        float length;
        float dt;
        int steps;
        std::vector<float> applied;
        bool stopped;
        bool backward;
    };
    // A clip played once ends just short of its duration, at 2 - 1/1024 = 1.99902, not at 2.
    const float end = 2.0f - 1.0f / 1024.0f;
    // Ping-pong with length 1: a step of 1.25 lands 0.25 past the turn, so 1 - 0.25 = 0.75 is
    // sampled and BACKWARD is set. With steps of 0.75 the running times 0, 0.75, 1.5 and 2.25 give
    // 0, 0.75, 0.5 and 0.25, the last on a forward leg again. Looping takes 1.0 to 0 and 1.5 to
    // 0.5. The unknown mode is sampled once although animate is called twice.
    const Case cases[] = {
        {"once: time 0 first, then the end and stop", Model::ONCE, 2.0f, 0.5f, 5, {0, 0.5f, 1.0f, 1.5f, end}, true,
         false},
        {"loop wraps at the duration", Model::LOOP, 1.0f, 0.5f, 4, {0, 0.5f, 0, 0.5f}, false, false},
        {"ping-pong runs back on odd legs", Model::PING_PONG, 1.0f, 1.25f, 2, {0, 0.75f}, false, true},
        {"ping-pong forward again", Model::PING_PONG, 1.0f, 0.75f, 4, {0, 0.75f, 0.5f, 0.25f}, false, false},
        {"an unknown wrap mode holds time 0 and stops", 7, 1.0f, 0.5f, 2, {0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingAnimator animator;
        animator.length = c.length;
        Model::AnimationState state{"clip", 0.0f, c.wrap};
        // Starting in the playing state, not through REQUEST_PLAY, keeps request handling out of
        // these cases.
        uint16_t flags = Model::PLAYING;
        for (int i = 0; i < c.steps; ++i) {
            Model::animate(&animator, state, flags, c.dt);
        }
        // Fatal, because the loop below indexes the recorded times by the expected size.
        ASSERT_EQ(animator.applied.size(), c.applied.size());
        for (size_t i = 0; i < c.applied.size(); ++i) {
            EXPECT_NEAR(animator.applied[i], c.applied[i], 1e-5) << i;
        }
        // The play state is a field of several values inside the flags, so it is masked and
        // compared, while BACKWARD is a bit of its own.
        EXPECT_EQ((flags & Model::PLAY_STATE) == Model::STOPPED, c.stopped);
        EXPECT_EQ((flags & Model::BACKWARD) != 0, c.backward);
    }
}

// Requests are bits that the next animate() call turns into a play state and clears. The steps
// share one state and one animator, so their order matters and the reset count adds up over them.
TEST(Model, RequestsAndUnknownClips) {
    RecordingAnimator animator;
    Model::AnimationState state{"clip", 0.0f, Model::LOOP};
    uint16_t flags = Model::STOPPED | Model::REQUEST_PLAY | Model::REQUEST_STOP;
    Model::animate(&animator, state, flags, 0.1f);
    EXPECT_EQ(flags & Model::PLAY_STATE, Model::PLAYING) << "play wins over stop";
    EXPECT_EQ(flags & Model::REQUESTS, 0);
    EXPECT_EQ(animator.resets, 1);

    flags |= Model::REQUEST_PAUSE;
    Model::animate(&animator, state, flags, 0.1f);
    EXPECT_EQ(flags & Model::PLAY_STATE, Model::PAUSED);
    // Counted after the pausing call, so that only the call made while already paused is judged.
    const size_t applied = animator.applied.size();
    Model::animate(&animator, state, flags, 0.1f);
    EXPECT_EQ(animator.applied.size(), applied) << "a paused clip is not sampled";
    flags |= Model::REQUEST_RESUME;
    Model::animate(&animator, state, flags, 0.1f);
    EXPECT_EQ(flags & Model::PLAY_STATE, Model::PLAYING);

    // An unknown clip is dropped completely, name and time included, so nothing of it stays in the
    // state.
    state.name = "missing";
    Model::animate(&animator, state, flags, 0.1f);
    EXPECT_TRUE(state.name.empty());
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(flags & Model::PLAY_STATE, Model::STOPPED);
    EXPECT_EQ(animator.resets, 2);

    // A clip without length shows its first pose instead of sampling at a NaN time.
    animator.length = 0.0f;
    // Starting at 3 shows that time 0 is really chosen and not left from before. Wrapping 3 by a
    // length of 0 would give NaN.
    state = {"clip", 3.0f, Model::LOOP};
    flags = Model::PLAYING;
    animator.applied.clear();
    Model::animate(&animator, state, flags, 0.1f);
    ASSERT_EQ(animator.applied.size(), 1u);
    EXPECT_EQ(animator.applied[0], 0.0f);
}

// The node works in two calls: accept() samples the clip and update() calls the animator's own
// update. The two counters show which of them got through in each state.
TEST(Model, SuspendedOrInactiveModelsKeepTheirAnimationFrozen) {
    Tulm::Context* context = sharedContext();
    Tulm::SceneVisitor visitor(context);
    RecordingAnimator animator;
    auto* resource = new SlowResource(1);
    resource->anim = &animator;
    Model* model = Model::fromResource(context, resource);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getType(), Tulm::MODEL);
    EXPECT_FALSE(model->flags & Model::READY) << "not ready before its animator is taken";
    // Set before refreshAnimator(), which steps the clip at once and would otherwise have none to
    // sample.
    model->animationState = {"clip", 0.0f, Model::LOOP};
    model->animationFlags = Model::PLAYING;
    model->refreshAnimator();
    ASSERT_EQ(model->getAnimator(), &animator);
    EXPECT_EQ(animator.applied.size(), 1u) << "instantiated and stepped at once";

    model->animationFlags |= Model::SUSPENDED;
    model->accept(visitor, 0.5f);
    model->update();
    EXPECT_EQ(animator.applied.size(), 1u);
    EXPECT_EQ(animator.updates, 0);

    model->animationFlags &= uint16_t(~Model::SUSPENDED);
    // Suspension was lifted first, so being inactive is the sole reason for the next step to be
    // skipped. ANIMATE_INACTIVE then lets the same inactive model animate.
    model->setActive(false);
    model->accept(visitor, 0.5f);
    EXPECT_EQ(animator.applied.size(), 1u);
    model->animationFlags |= Model::ANIMATE_INACTIVE;
    model->accept(visitor, 0.5f);
    model->update();
    EXPECT_EQ(animator.applied.size(), 2u);
    EXPECT_EQ(animator.updates, 1);

    // A playing clip changes the model's checksum every frame, so the scene is drawn again.
    const uint32_t before = model->contentChecksum(0);
    model->accept(visitor, 0.5f);
    EXPECT_NE(model->contentChecksum(0), before);
    // Destroyed while the animator on the stack still exists, since the model points to it.
    context->destroy(model);
}

TEST(Model, NullOrWrongResourcesMakeNoModel) {
    Tulm::Context* context = sharedContext();
    EXPECT_EQ(Model::fromResource(context, nullptr), nullptr);
    // A plain resource reports NONE as its type, not MODEL. It is a local, so the test also relies
    // on fromResource not deleting what it refuses.
    Tulm::Resource texture;
    EXPECT_EQ(Model::fromResource(context, &texture), nullptr);
    EXPECT_EQ(Model::create(context, "/nonexistent/model.glb", false), nullptr);
}

TEST(Model, AsynchronousModelPostsItsEventOnceWhenLoaded) {
    const std::string path = gltfSample("glTF2/BoxTextured-glTF/BoxTextured.gltf");
    if (path.empty()) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    Tulm::Context* context = sharedContext();
    Tulm::ResourceManager* manager = context->getResourceManager();
    sharedGltfLoader();
    Tulm::EventManager* events = context->getEventManager();
    // Delivers whatever is still queued in the shared context before the count starts.
    events->dispatch();
    // Static so that the lambda needs no capture. The separate assignment resets it when the test
    // runs again in the same process.
    static int posted = 0;
    posted = 0;
    Tulm::EventManager::EventHandler* handler = Tulm::EventManager::EventHandlerPool::acquire();
    // The comparison adds 1 for an event whose source is also its target and 0 for others.
    handler->setCallable([](Tulm::Base*, Tulm::Event* e) { posted += e->source == e->target; });
    Model* model = Model::create(context, path, true);
    ASSERT_NE(model, nullptr);
    // The event is addressed to the model itself.
    handler->target = model;
    handler->type = Model::LOADED_EVENT;
    const uint32_t id = events->addHandler(handler, 0, model, Model::LOADED_EVENT).second;
    model->refreshAnimator();
    Tulm::SceneVisitor visitor(context);
    int frames = 0;
    // Each pass plays one frame: the manager advances loading, accept() lets the model notice, and
    // dispatch() delivers the event. The loop gives up after 500 frames, at least one second of
    // sleeping, and the assertion below then fails the test.
    for (; frames < 500 && !(model->flags & Model::INSTANTIATED); ++frames) {
        EXPECT_EQ(model->renderableCount(), 0u) << "nothing shows before the model is complete";
        manager->update();
        model->accept(visitor, 0.016f);
        events->dispatch();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(model->flags & Model::INSTANTIATED);
    // Further frames after completion, in which a second event would show up.
    for (int i = 0; i < 3; ++i) {
        model->accept(visitor, 0.016f);
        events->dispatch();
    }
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(model->renderableCount(), 1u);
    EXPECT_NEAR(model->localBounds().halfExtent[0], 0.5, 1e-6);
    // The handler's target is the model, so it is removed before the model is destroyed.
    events->removeHandler(id);
    context->destroy(model);
}

} // namespace
