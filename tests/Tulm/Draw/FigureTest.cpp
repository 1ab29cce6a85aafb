// Figures on the no-op back end: the image item's quad, its box and renderable, shared material, and the untextured
// form.
#include "SharedContext.h"

#include "Tulm/Draw/Figure.h"
#include "Tulm/Resource/MaterialParams.h"

#include <filament/Box.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>

#include <gtest/gtest.h>

namespace {

using namespace filament::math;

TEST(Figure, TheImageItemsQuad) {
    Tulm::Context* context = sharedContext();
    // The vectors are the centre and two half edges u and v; the corners come in the order -u-v,
    // +u-v, -u+v, +u+v. With v = (0, 0, -1), corner 0 is (-1, 0, 1). The last argument reads as
    // u0, u1, v0, v1, so {0, 1, 1, 0} gives corner 0 the uv (0, 1) and corner 3 the uv (1, 0).
    Tulm::Figure* figure = Tulm::Figure::create(context, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 1, 0});
    const float3 positions[4] = {{-1, 0, 1}, {1, 0, 1}, {-1, 0, -1}, {1, 0, -1}};
    const float2 uvs[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(figure->corners()[k].position, positions[k]) << k;
        EXPECT_EQ(figure->corners()[k].uv, uvs[k]) << k;
    }
    const Tulm::Node::Bounds b = figure->localBounds();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.center[i], 0.0);
        // Neither half edge has a y part, so the box is flat in y and one unit to each side in x
        // and z.
        EXPECT_EQ(b.halfExtent[i], i == 1 ? 0.0 : 1.0);
    }
    EXPECT_EQ(figure->renderableCount(), 1u);
    filament::RenderableManager& rm = *context->getRenderableManager();
    // Fatal on purpose: without the component, the instance looked up next would be invalid and
    // the queries on it meaningless.
    ASSERT_TRUE(rm.hasComponent(*figure->renderables()));
    const auto instance = rm.getInstance(*figure->renderables());
    EXPECT_EQ(rm.getPrimitiveCount(instance), 1u);
    EXPECT_EQ(rm.getMaterialInstanceAt(instance, 0), figure->getMaterialInstance());
    EXPECT_FALSE(rm.isShadowCaster(instance));
    EXPECT_FALSE(rm.isShadowReceiver(instance));
    EXPECT_EQ(rm.getAxisAlignedBoundingBox(instance).halfExtent.x, 1.0f);

    // A second figure: its own instance of the one registered material.
    Tulm::Figure* other = Tulm::Figure::create(context, context->whiteTexture, {5, 0, 0}, {0, 2, 0}, {0, 0, 3},
                                               {0, 1, 0, 1});
    EXPECT_NE(other->getMaterialInstance(), figure->getMaterialInstance());
    // Parameters set on one figure must not show on another, hence separate instances, while the
    // material behind them is shared and is the one the context finds by name.
    EXPECT_EQ(other->getMaterialInstance()->getMaterial(), figure->getMaterialInstance()->getMaterial());
    EXPECT_EQ(other->getMaterialInstance()->getMaterial(), context->findMaterial("::unlit"));
    // The culling state and the texture are recorded, so the instance can be duplicated.
    EXPECT_EQ(Tulm::MaterialParams::recordedCount(other->getMaterialInstance()), 2u);
    // The half edges (0, 2, 0) and (0, 0, 3) give the half extents directly; the centre at x = 5
    // does not enter into them.
    EXPECT_EQ(other->localBounds().halfExtent[1], 2.0);
    EXPECT_EQ(other->localBounds().halfExtent[2], 3.0);
    context->destroy(figure);
    context->destroy(other);
}

TEST(Figure, TheUntexturedFormFillsItsQuadWithTheCanvasMaterial) {
    Tulm::Context* context = sharedContext();
    Tulm::Figure* plain = Tulm::Figure::create(context, {1, 2, 3}, {0, 0, 2}, {0, 1, 0}, 0xFF0000FFu);
    // Kept alive beside the plain figure so that the materials of both forms can be compared at
    // the end. A null texture is accepted here too.
    Tulm::Figure* textured = Tulm::Figure::create(context, nullptr, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0, 1});
    ASSERT_NE(plain->getMaterialInstance(), nullptr);
    EXPECT_EQ(plain->getMaterialInstance()->getMaterial(), context->findMaterial("::canvas_triangle"));
    // Centre (1, 2, 3) with half edges (0, 0, 2) and (0, 1, 0): corner 0 is the centre minus both,
    // (1, 1, 1), and corner 3 the centre plus both, (1, 3, 5).
    EXPECT_EQ(plain->corners()[0].position, float3(1, 1, 1));
    EXPECT_EQ(plain->corners()[3].position, float3(1, 3, 5));
    // Corner 3 is the telling one: with the textured figure's range it would be (1, 1), whereas
    // this form takes no uv range and leaves it at zero.
    EXPECT_EQ(plain->corners()[3].uv, float2(0.0f));
    const Tulm::Node::Bounds b = plain->localBounds();
    EXPECT_EQ(b.center[2], 3.0);
    // The quad stands in the plane x = 1, so its box has no thickness there.
    EXPECT_EQ(b.halfExtent[0], 0.0);
    EXPECT_EQ(b.halfExtent[1], 1.0);
    EXPECT_EQ(b.halfExtent[2], 2.0);
    filament::RenderableManager& rm = *context->getRenderableManager();
    ASSERT_TRUE(rm.hasComponent(*plain->renderables()));
    const auto instance = rm.getInstance(*plain->renderables());
    EXPECT_EQ(rm.getPrimitiveCount(instance), 1u);
    EXPECT_EQ(rm.getMaterialInstanceAt(instance, 0), plain->getMaterialInstance());
    EXPECT_EQ(plain->renderableCount(), 1u);
    // Model space, both faces: space domain, colour, opacity and culling are recorded.
    EXPECT_EQ(Tulm::MaterialParams::recordedCount(plain->getMaterialInstance()), 4u);
    // The two forms use different materials and keep out of each other's way.
    EXPECT_NE(textured->getMaterialInstance()->getMaterial(), plain->getMaterialInstance()->getMaterial());
    context->destroy(plain);
    context->destroy(textured);
}

} // namespace
