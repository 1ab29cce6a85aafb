#include "Tulm/Core/Context.h"

#include "Tulm/Core/Base.h"
#include "Tulm/Draw/DrawList.h"
#include "Tulm/Scene/NodeManager.h"
#include "Tulm/SharedContext.h"

#include <filament/Material.h>
#include <filament/View.h>
#include <filament/Viewport.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Deletes the shared context after the last test, before static pools go away.
class SharedContextEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete sharedContextSlot();
        sharedContextSlot() = nullptr;
    }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SharedContextEnvironment);

// Counts its deletions by name.
class Counted : public Tulm::Base {
public:
    Counted(Tulm::Context* context, std::map<int, int>* deletions, int name, uint8_t type = Tulm::BASE)
        : Base(context, type), deletions(deletions), name(name) {}
    ~Counted() override { ++(*deletions)[name]; }
    std::map<int, int>* deletions;
    int name;
};

// Deletes its child from its own destructor, as owners of engine objects do.
class Owner : public Counted {
public:
    Owner(Tulm::Context* context, std::map<int, int>* deletions, int name, Tulm::Base* child)
        : Counted(context, deletions, name), child(child) {}
    ~Owner() override { context->destroy(child); }
    Tulm::Base* child;
};

} // namespace

TEST(Context, BuildsDefaultsAndLoadsTheBuiltInMaterials) {
    Tulm::Context* context = sharedContext();
    ASSERT_NE(context->getEngine(), nullptr);
    EXPECT_NE(context->getWindowManager(), nullptr);
    EXPECT_NE(context->getNodeManager(), nullptr);
    EXPECT_NE(context->getResourceManager(), nullptr);
    EXPECT_EQ(context->getRenderer(), nullptr);
    EXPECT_EQ(context->getSwapChain(), nullptr);
    for (const void* p : {static_cast<const void*>(context->whiteTexture), static_cast<const void*>(context->blackTexture),
                          static_cast<const void*>(context->normalTexture), static_cast<const void*>(context->whiteCubemap),
                          static_cast<const void*>(context->quadIndexBuffer),
                          static_cast<const void*>(context->defaultColorGrading),
                          static_cast<const void*>(context->defaultIndirectLight)}) {
        EXPECT_NE(p, nullptr);
    }
    ASSERT_NE(context->globalDrawList, nullptr);
    EXPECT_TRUE(context->isLive(context->globalDrawList));
    EXPECT_EQ(context->globalDrawList->getType(), Tulm::DRAW_LIST);
    EXPECT_EQ(context->getDefaultView()->getViewport().width, 1u);
    EXPECT_FALSE(context->getDefaultView()->isPostProcessingEnabled());

    filament::Material* lit = context->findMaterial("::lit");
    filament::Material* unlit = context->findMaterial("::unlit");
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(unlit, nullptr);
    EXPECT_TRUE(lit->hasParameter("opacity"));
    EXPECT_EQ(lit->getShading(), filament::Shading::LIT);
    EXPECT_EQ(unlit->getShading(), filament::Shading::UNLIT);
    EXPECT_EQ(unlit->getBlendingMode(), filament::BlendingMode::TRANSPARENT);
    for (const char* p : {"tint", "opacity", "baseColor"}) {
        EXPECT_TRUE(unlit->hasParameter(p)) << p;
    }
    // A name already registered is not replaced.
    context->registerMaterial("::lit", unlit);
    EXPECT_EQ(context->findMaterial("::lit"), lit);
    EXPECT_EQ(context->findMaterial("::nothing"), nullptr);
}

TEST(Context, SafeDestroyAndActivity) {
    Tulm::Context* context = sharedContext();
    std::map<int, int> deletions;
    const size_t before = context->liveCount();
    auto* object = new Counted(context, &deletions, 1);
    EXPECT_EQ(object->flags, 64u);
    EXPECT_EQ(context->liveCount(), before + 1);

    object->setActive(true);
    EXPECT_EQ(object->flags, 64u);
    object->setActive(false);
    EXPECT_EQ(object->flags, Tulm::Base::ACTIVITY_CHANGED);
    object->flags &= ~Tulm::Base::ACTIVITY_CHANGED;
    object->setActive(true);
    EXPECT_EQ(object->flags, Tulm::Base::ACTIVE | Tulm::Base::ACTIVITY_CHANGED);

    context->destroy(object);
    context->destroy(object);
    context->destroy(nullptr);
    EXPECT_EQ(deletions[1], 1);
    EXPECT_EQ(context->liveCount(), before);
}

TEST(Context, TeardownDeletesEveryRemainingObjectExactlyOnce) {
    std::map<int, int> deletions;
    {
        auto context = std::make_unique<Tulm::Context>(nullptr, 4);
        Tulm::Context* c = context.get();
        for (int i = 0; i < 20; ++i) {
            auto* child = new Counted(c, &deletions, 100 + i);
            new Owner(c, &deletions, i, child);
        }
        // A chain: each owner deletes the next one.
        Tulm::Base* next = new Counted(c, &deletions, 200);
        for (int i = 1; i < 10; ++i) {
            next = new Owner(c, &deletions, 200 + i, next);
        }
        new Tulm::DrawList(c);
        EXPECT_EQ(c->liveCount(), 40u + 10u + 2u);
    }
    EXPECT_EQ(deletions.size(), 50u);
    for (const auto& [name, count] : deletions) {
        EXPECT_EQ(count, 1) << name;
    }
}

TEST(Context, RegistryDump) {
    std::map<int, int> deletions; // outlives the context, which deletes what is left
    Tulm::Context context(nullptr, 4);
    context.destroy(context.globalDrawList);
    context.globalDrawList = nullptr;

    EXPECT_EQ(context.dumpRegistry(false, 2), "{\n"
                                              "  \"frame\" : 0,\n"
                                              "  \"summary\" : {\n"
                                              "    \"base.count\" : 0,\n"
                                              "  },\n"
                                              "}");
    EXPECT_EQ(context.dumpRegistry(true, 0), "{\n"
                                             "\"frame\" : 0,\n"
                                             "\"summary\" : {\n"
                                             "\"base.count\" : 0,\n"
                                             "},\n"
                                             "\"base\" : [\n"
                                             "]\n"
                                             "}");
    auto* unknown = new Counted(&context, &deletions, 1, 5);
    unknown->setActive(false);
    context.frameCount = 3;
    EXPECT_EQ(context.dumpRegistry(true, 1), "{\n"
                                             " \"frame\" : 3,\n"
                                             " \"summary\" : {\n"
                                             "  \"base.count\" : 1,\n"
                                             " },\n"
                                             " \"base\" : [\n"
                                             "  { \"hint\" : unknown-5, isActive : 0 } \n"
                                             " ]\n"
                                             "}");
    context.destroy(unknown);
    new Counted(&context, &deletions, 2, Tulm::SKYBOX);
    EXPECT_NE(context.dumpRegistry(true, 0).find("{ \"hint\" : Tulm::SkyBox, isActive : 1 }"), std::string::npos);
}

TEST(NodeManager, NodesHaveRowsThatMoveWhenOthersGo) {
    Tulm::Context* context = sharedContext();
    Tulm::NodeManager* nodes = context->getNodeManager();
    const uint32_t before = nodes->getInstanceCount();
    auto* a = new Tulm::Node(context);
    auto* b = new Tulm::Node(context);
    EXPECT_EQ(nodes->getInstanceCount(), before + 2);
    EXPECT_EQ(nodes->getNode(nodes->getInstance(b->getEntity().getId())), b);
    const uint32_t goneEntity = a->getEntity().getId();
    context->destroy(a);
    EXPECT_EQ(nodes->getInstanceCount(), before + 1);
    // b took a's row and is still found by its entity.
    EXPECT_EQ(nodes->getNode(nodes->getInstance(b->getEntity().getId())), b);
    EXPECT_EQ(nodes->getInstance(goneEntity), 0u);
    context->destroy(b);
}
