/*
 * Checks how a model resource creates instances, lets them share or clone what they use, completes
 * while instances wait on it, and leaves them behind when it is destroyed. StepModel completes
 * after a counted number of updates, so no model file is read. StepLoader puts such models in its
 * pending set, which a ResourceManager then drives to completion. Instances owns what
 * createInstances returns and is declared after the model, so the instances go first unless a test
 * resets the model itself. The animator counts live in the fixture and so outlast the models and
 * instances that report to them.
 */
#include "Tulm/Resource/ModelResource.h"

#include "ModelFixture.h"
#include "SharedContext.h"
#include "Tulm/Resource/ModelAsset.h"
#include "Tulm/Resource/ModelAssetInstance.h"
#include "Tulm/Resource/ResourceManager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// A model that finishes loading after `steps` updates, the way an asynchronous loader's resource does.
class StepModel : public Tulm::ModelResource {
public:
    // The root that fill returns is kept here, and update() gives it to the asset at the last
    // step.
    StepModel(Tulm::Context* context, int steps, fixture::AnimatorCounts* counts)
        : ModelResource(std::make_unique<Tulm::ModelAsset>(context)), steps(steps) {
        root = fixture::fill(*model, context, false);
        model->animator = new fixture::FakeAnimator(counts);
    }
    float progress() override { return (flags & COMPLETE) ? 1.0f : float(done) / float(steps); }
    // With three steps the calls return 1/3, 2/3 and 1. A completed model no longer counts.
    float update() override {
        if (!(flags & COMPLETE) && ++done >= steps) {
            // The root has to be in the asset before complete(), because completion is when
            // instances made early are filled.
            model->root = root;
            complete();
        }
        return progress();
    }

    int steps;
    int done = 0;
    utils::Entity root;
};

class StepLoader : public Tulm::ResourceLoader {
public:
    explicit StepLoader(fixture::AnimatorCounts* counts) : counts(counts) {}
    Tulm::Resource* load(const std::string&, const Options*) override {
        auto* r = new StepModel(sharedContext(), 1, counts);
        // One step is all this model needs, so it is complete when the caller gets it.
        r->update();
        return r;
    }
    Tulm::Resource* load(const void*, size_t, const Options*) override { return nullptr; }
    Tulm::Resource* loadAsync(const std::string&, const Options*) override {
        auto* r = new StepModel(sharedContext(), 3, counts);
        // Being in the pending set is what makes ResourceManager::update() advance the model.
        addPending(r);
        return r;
    }
    fixture::AnimatorCounts* counts;
};

// Keeps the created instances in order across make() calls, so an index counts on from the earlier
// calls. operator[] dereferences its slot and needs one that createInstances filled.
struct Instances {
    std::vector<std::unique_ptr<Tulm::Resource>> owned;
    size_t make(Tulm::Resource& model, size_t n) {
        std::vector<Tulm::Resource*> out(n, nullptr);
        const size_t made = model.createInstances(out.data(), n);
        for (Tulm::Resource* r : out) {
            owned.emplace_back(r);
        }
        return made;
    }
    Tulm::Resource& operator[](size_t i) { return *owned[i]; }
};

class ModelResourceFixture : public ::testing::Test {
protected:
    fixture::AnimatorCounts counts;
};

} // namespace

using ModelResource = ModelResourceFixture;

TEST(Resource, TheBaseAnswersNothing) {
    Tulm::Resource r;
    // Filled with 7 so that any write by boundingBox would show, even one of zeros.
    Tulm::Node::Bounds box{{7, 7, 7}, {7, 7, 7}};
    EXPECT_EQ(r.type(), Tulm::Resource::NONE);
    EXPECT_FALSE(r.boundingBox(&box));
    EXPECT_EQ(box.center[0], 7.0);
    EXPECT_EQ(r.asset(), nullptr);
    EXPECT_EQ(r.entities(), nullptr);
    EXPECT_EQ(r.renderableCount(), 0u);
    EXPECT_EQ(r.progress(), 1.0f);
    EXPECT_EQ(r.update(), 1.0f);
    Tulm::Resource* out[2] = {};
    EXPECT_EQ(r.createInstances(out, 2), 0u);
    EXPECT_EQ(out[0], nullptr);
    r.setOption("animator.share");
    EXPECT_FALSE(r.hasOption("animator.share"));
    EXPECT_EQ(r.dataSize("sh"), 0u);
    EXPECT_EQ(r.getData("sh", out), nullptr);
}

// Two numberings are told apart here: after calls for 3 and 2 instances, getIndex() runs 0, 1, 2,
// 0, 1 while the slot in the asset runs from 0 to 4. Requests for zero instances, with or without
// an array, leave the count at 0.
TEST_F(ModelResource, InstanceCountsAccumulateAndIndicesRestartPerCall) {
    StepModel model(sharedContext(), 1, &counts);
    Instances instances;
    EXPECT_FALSE(model.hasInstances());
    EXPECT_EQ(model.createInstances(nullptr, 0), 0u);
    EXPECT_EQ(instances.make(model, 0), 0u);
    EXPECT_EQ(model.instanceCount(), 0u);
    EXPECT_EQ(instances.make(model, 3), 3u);
    EXPECT_EQ(instances.make(model, 2), 2u);
    EXPECT_EQ(model.instanceCount(), 5u);
    EXPECT_TRUE(model.hasInstances());
    const uint32_t expected[] = {0, 1, 2, 0, 1};
    for (size_t i = 0; i < 5; ++i) {
        auto& instance = static_cast<Tulm::ModelInstanceResource&>(instances[i]);
        EXPECT_EQ(instance.getIndex(), expected[i]);
        EXPECT_TRUE(instance.isInstance());
        EXPECT_TRUE(instance.isInstanceOf(&model));
        EXPECT_EQ(instance.type(), Tulm::Resource::MODEL);
        // Slots in the asset's list run on across calls.
        EXPECT_EQ(instance.instance()->index, uint32_t(i));
    }
    EXPECT_FALSE(instances[0].isInstanceOf(&instances[1]));
    EXPECT_FALSE(model.isInstance());
}

TEST_F(ModelResource, ShareOptionsDecideWhatAnInstanceOwns) {
    StepModel model(sharedContext(), 1, &counts);
    // Kept because model.animator() answers null once unshared instances exist, and this pointer
    // later shows that the same animator comes back.
    Tulm::AnimatorImpl* own = model.asset()->animator;
    EXPECT_EQ(model.animator(), own) << "until an instance is asked for";
    // Option names match exactly: another case, a trailing space, an empty name and null all leave
    // both share flags clear.
    for (const char* name : std::initializer_list<const char*>{"Animator.share", "animator.share ", "", nullptr}) {
        model.setOption(name);
    }
    EXPECT_EQ(model.getFlags() & (Tulm::ModelResource::ANIMATOR_SHARE | Tulm::ModelResource::MATERIAL_SHARE), 0u);

    Instances instances;
    instances.make(model, 1);
    EXPECT_EQ(model.animator(), nullptr) << "each instance drives its own now";
    EXPECT_NE(instances[0].animator(), nullptr);
    EXPECT_NE(instances[0].materialInstances(), model.materialInstances());

    model.setOption("animator.share");
    model.setOption("material.share");
    EXPECT_TRUE(model.hasOption("animator.share") && model.hasOption("material.share"));
    instances.make(model, 1);
    // With sharing on, the model's own animator answers again and the new instance has none.
    EXPECT_EQ(model.animator(), own);
    EXPECT_EQ(instances[1].animator(), nullptr);
    EXPECT_EQ(instances[1].materialInstances(), model.materialInstances());
    EXPECT_EQ(instances[1].materialInstanceCount(), 2u);

    // An instance remembers what it was made under.
    model.clearOption("material.share");
    model.clearOption("animator.share");
    EXPECT_FALSE(model.hasOption("material.share"));
    EXPECT_EQ(instances[1].materialInstances(), model.materialInstances());
    EXPECT_EQ(model.animator(), nullptr);
    // The first instance cost a clone; the second was made while sharing was on and cost none.
    EXPECT_EQ(counts.clonesForInstances, 1);
}

// Of the three steps, createInstances takes the first, which gives 1/3. The first manager update
// takes the second and reports 0 completed, and the next takes the third and reports 1.
TEST_F(ModelResource, PendingModelCompletesThroughTheManagerAndFillsItsInstances) {
    Tulm::ResourceManager manager;
    auto* loader = static_cast<StepLoader*>(manager.addLoader(std::make_unique<StepLoader>(&counts), {"glb"}));
    // Called on the loader directly, so no path is resolved and no file has to exist. The model
    // still joins the pending set.
    std::unique_ptr<Tulm::Resource> model(loader->loadAsync("model.glb", nullptr));
    EXPECT_EQ(loader->pending.size(), 1u);

    Instances instances;
    instances.make(*model, 1); // lets loading advance once
    Tulm::Resource& early = instances[0];
    EXPECT_TRUE(early.rootEntity().isNull()) << "filled when the model completes";
    EXPECT_NEAR(early.progress(), 1.0 / 3.0, 1e-6);
    EXPECT_EQ(manager.update(), 0u);
    EXPECT_EQ(manager.update(), 1u);
    EXPECT_TRUE(loader->pending.empty());
    EXPECT_EQ(model->progress(), 1.0f);

    EXPECT_FALSE(early.rootEntity().isNull());
    EXPECT_EQ(early.renderableCount(), 2u);
    EXPECT_EQ(early.update(), 1.0f);
    Tulm::Node::Bounds box{};
    EXPECT_TRUE(early.boundingBox(&box));
    EXPECT_EQ(box.halfExtent[1], 1.0);
    // One instance costs one clone, however many updates passed before it was filled.
    EXPECT_EQ(counts.clonesForInstances, 1);
}

TEST_F(ModelResource, InstancesOutliveTheirModelAsOrphans) {
    auto model = std::make_unique<StepModel>(sharedContext(), 1, &counts);
    Instances instances;
    instances.make(*model, 2);
    // Copied while the model lives, as the orphan's rootEntity() is null afterwards and could not
    // show that the entity is gone.
    const utils::Entity root = instances[0].rootEntity();
    model.reset(); // the asset deletes the placements it still holds
    EXPECT_FALSE(utils::EntityManager::get().isAlive(root));
    Tulm::Resource& orphan = instances[0];
    Tulm::Node::Bounds box{};
    // An orphan reports 0, unlike the plain base resource, which reports 1.
    EXPECT_EQ(orphan.progress(), 0.0f);
    EXPECT_FALSE(orphan.boundingBox(&box));
    EXPECT_TRUE(orphan.rootEntity().isNull());
    EXPECT_EQ(orphan.instance(), nullptr);
    EXPECT_EQ(orphan.materialInstances(), nullptr);
    instances.owned.clear(); // and they still go quietly
}
