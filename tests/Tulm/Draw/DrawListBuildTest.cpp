// The frame cycle on the no-op back end: what the renderable is made of and in which order, how renderer
// buffers are kept across frames, what uploads stay alive, the content checksum and the bake.
#include "SharedContext.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Draw/UploadPool.h"
#include "Tulm/Draw/detail/DrawListImpl.h"
#include "Tulm/Resource/MaterialParams.h"
#include "Tulm/Resource/RenderableBundle.h"

#include <filament/Engine.h>
#include <filament/IndexBuffer.h>
#include <filament/Material.h>
#include <filament/RenderableManager.h>
#include <filament/VertexBuffer.h>
#include <utils/EntityManager.h>

#include <gtest/gtest.h>

#include <vector>

using namespace filament::math;
using Tulm::DrawList;

namespace {

// Draws into a fresh list for each test, runs update() and reads the outcome back, either from the
// renderable the engine now holds or from the list's Impl. A frame goes drawing, update(),
// endFrame(): update() builds from what was drawn and endFrame() drops it, so a second update()
// without endFrame() between them builds the same drawing again. TearDown destroys only the list.
// The context is shared, which is why the upload test takes a baseline first and the priority test
// empties the global list when it is done.
struct DrawListBuild : ::testing::Test {
    void SetUp() override {
        context = sharedContext();
        list = DrawList::create(context);
    }
    void TearDown() override { context->destroy(list); }

    filament::RenderableManager& rm() { return *context->getRenderableManager(); }
    bool hasRenderable() { return rm().hasComponent(list->getEntity()); }
    // Lists the material instances by primitive index, which is enough to tell the primitives
    // apart. An entity without a renderable gives a null ri, and the loop condition then leaves
    // the vector empty.
    std::vector<filament::MaterialInstance*> primitives() {
        std::vector<filament::MaterialInstance*> out;
        auto ri = rm().getInstance(list->getEntity());
        for (size_t k = 0; ri && k < rm().getPrimitiveCount(ri); ++k) {
            out.push_back(rm().getMaterialInstanceAt(ri, k));
        }
        return out;
    }
    DrawList::Impl& impl() { return *list->impl(); }
    // Leaves 3 points, 1 triangle and an open polyline of 2 segments in the given batch. The
    // points go in first although they are built last, so a build that merely followed call order
    // would fail the order tests. The list stays on this batch afterwards.
    void drawSome(int batch) {
        list->setBatch(batch);
        const double3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const uint32_t tri[3] = {0, 1, 2};
        list->addPoints(p, 3);
        list->addTriangles(p, 3, tri, 3);
        list->addPolyline(p, 3, false);
    }

    Tulm::Context* context = nullptr;
    DrawList* list = nullptr;
};

TEST_F(DrawListBuild, AFrameWithoutDrawingHasNoRenderable) {
    list->update();
    EXPECT_FALSE(hasRenderable());
    drawSome(1);
    list->update();
    EXPECT_TRUE(hasRenderable());
    list->endFrame();
    list->update();
    EXPECT_FALSE(hasRenderable()) << "the renderable goes with the drawing";
}

TEST_F(DrawListBuild, PrimitivesFollowBatchThenBufferOrderAndMergeEqualRuns) {
    // Drawn out of order on purpose: batch 2 first, points before triangles.
    drawSome(2);
    drawSome(0);
    list->setBatch(0);
    const double3 q(5, 5, 5);
    list->addPoints(&q, 1); // same instance as the points before: merged into their primitive
    list->update();
    const auto& d0 = impl().instances[0];
    // The first three entries are batch 0, which was drawn second; the last three are batch 2.
    const std::vector<filament::MaterialInstance*> expected = {d0.triangle, d0.line, d0.point,
                                                               d0.triangle, d0.line, d0.point};
    EXPECT_EQ(primitives(), expected);
    EXPECT_EQ(impl().batches[0].buffers[DrawList::POINTS].ranges.count, 1u);
    // The 3 points of drawSome(0) and the single q give 3 + 1 = 4 indices in one range.
    EXPECT_EQ(impl().batches[0].buffers[DrawList::POINTS].ranges.data[0].indexCount, 4u);

    // A different instance between two runs keeps them apart.
    list->endFrame();
    const double3 p(0.0);
    list->addPoints(&p, 1);
    // The third run returns to domain 0, but merging it with an earlier run would carry it past
    // the middle one in draw order. Hence 3 primitives and not 2.
    list->setSpaceDomain(3);
    list->addPoints(&p, 1);
    list->setSpaceDomain(0);
    list->addPoints(&p, 1);
    list->update();
    EXPECT_EQ(primitives().size(), 3u);
}

TEST_F(DrawListBuild, DepthCullingStartsEveryBatchWithADepthClear) {
    list->setDepthCulling(true);
    drawSome(1);
    drawSome(2);
    list->update();
    const std::vector<filament::MaterialInstance*> got = primitives();
    filament::MaterialInstance* clear = context->findMaterial("::depth_clear")->getDefaultInstance();
    const auto& d0 = impl().instances[0];
    // Ten primitives: 2 drawn batches of 3, plus 4 clears. One clear stands right before each
    // drawn batch, one more leads the list and one ends it.
    const std::vector<filament::MaterialInstance*> expected = {clear, clear,       d0.triangle, d0.line,  d0.point,
                                                               clear, d0.triangle, d0.line,     d0.point, clear};
    EXPECT_EQ(got, expected);
    list->setDepthCulling(false);
    // There was no endFrame(), so the same two batches are built again. Without the 4 clears, 10
    // primitives become 6.
    list->update();
    EXPECT_EQ(primitives().size(), 6u);
    // The quad is made once for the context.
    EXPECT_EQ(&DrawList::depthClearBundle(context), &DrawList::depthClearBundle(context));
}

TEST_F(DrawListBuild, PriorityIsSixSevenForTheGlobalListOrWhatWasSet) {
    drawSome(1);
    list->update();
    EXPECT_EQ(impl().builtPriority, 6);
    // 9 lies above the highest priority filament takes, which is 7, so the built value is held at
    // 7.
    list->setPriority(9);
    drawSome(1);
    list->update();
    EXPECT_EQ(impl().builtPriority, 7);
    auto* global = static_cast<DrawList*>(context->globalDrawList);
    drawSome(1);
    const double3 p(0.0);
    global->addPoints(&p, 1);
    global->update();
    EXPECT_EQ(global->impl()->builtPriority, 7);
    // The global list belongs to the shared context. Ending its frame and updating once more with
    // nothing drawn removes its renderable, so later tests do not find this point.
    global->endFrame();
    global->update();
}

TEST_F(DrawListBuild, RendererBuffersGrowWithTheArraysAndSurviveSmallerFrames) {
    std::vector<double3> many(100, double3(0.0));
    list->addPoints(many.data(), 5);
    list->update();
    // Nothing called setBatch(), so this also relies on a new list drawing into batch 1. The
    // reference is kept across frames, while its vertexBuffer has to be read again after each
    // update() because growing replaces the buffer.
    Tulm::RenderableBundle& bundle = list->batchBundle(1, DrawList::POINTS);
    filament::VertexBuffer* first = bundle.vertexBuffer;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getVertexCount(), 5u);
    list->endFrame();
    list->addPoints(many.data(), 100);
    list->update();
    filament::VertexBuffer* grown = bundle.vertexBuffer;
    EXPECT_EQ(grown->getVertexCount(), 128u) << "sized by the array's capacity";
    list->endFrame();
    list->addPoints(many.data(), 3);
    list->update();
    EXPECT_EQ(bundle.vertexBuffer, grown) << "a smaller frame keeps the buffer";
    EXPECT_EQ(bundle.indexBuffer->getIndexCount(), 128u);
}

TEST_F(DrawListBuild, UploadsStayAliveUntilTheRendererIsDone) {
    // Drains uploads still pending from earlier tests. Otherwise their blocks could come back
    // during this test and shift the count.
    context->getEngine()->flushAndWait();
    const size_t before = Tulm::UploadPool::outstanding();
    drawSome(1);
    list->update();
    EXPECT_EQ(Tulm::UploadPool::outstanding(), before + 6) << "vertices and indices of three buffers";
    // Refilling the arrays cannot touch what was handed over.
    list->endFrame();
    // This second drawing never reaches update(), so it adds no uploads and the count can fall
    // back to exactly the baseline.
    drawSome(1);
    context->getEngine()->flushAndWait();
    EXPECT_EQ(Tulm::UploadPool::outstanding(), before) << "every block came back";
}

TEST_F(DrawListBuild, TheChecksumFollowsTheVertices) {
    const uint32_t seed = 0x1234u;
    EXPECT_EQ(list->contentChecksum(seed), seed);
    const double3 p(1, 2, 3);
    list->addPoints(&p, 1);
    const uint32_t one = list->contentChecksum(seed);
    EXPECT_NE(one, seed);
    list->addPoints(&p, 1);
    EXPECT_NE(list->contentChecksum(seed), one);
    list->endFrame();
    list->addPoints(&p, 1);
    EXPECT_EQ(list->contentChecksum(seed), one) << "the same drawing, the same sum";
    // Triangles with unused vertices sum the same every frame.
    const double3 t[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}};
    const uint32_t tri[3] = {0, 1, 2};
    list->endFrame();
    list->addTriangles(t, 4, tri, 3);
    const uint32_t a = list->contentChecksum(0);
    list->endFrame();
    list->addPoints(t, 4);
    list->endFrame();
    list->addTriangles(t, 4, tri, 3);
    EXPECT_EQ(list->contentChecksum(0), a);
}

TEST_F(DrawListBuild, BakingCopiesIntoObjectsTheTargetOwns) {
    drawSome(1);
    const utils::Entity baked = utils::EntityManager::get().create();
    DrawList::BakeTarget target;
    const double bounds[6] = {0, 0, 0, 1, 1, 1};
    DrawList::BuildOptions options;
    options.bounds = bounds;
    options.priority = 5;
    options.culling = 1;
    options.bakeTarget = &target;
    list->buildRenderable(baked, options);
    // From here on the list's bundle no longer holds the baked vertex buffer, which leaves the
    // target's lists as the place to free it from.
    list->detachBuffers();
    EXPECT_EQ(target.vertexBuffers.size(), 3u);
    EXPECT_EQ(target.indexBuffers.size(), 3u);
    ASSERT_EQ(target.instances.size(), 3u);
    EXPECT_NE(target.instances[0], impl().instances[0].triangle) << "duplicated instances";
    // A duplicate must carry over the parameters recorded for its source, not just the material.
    EXPECT_EQ(Tulm::MaterialParams::recordedCount(target.instances[0]),
              Tulm::MaterialParams::recordedCount(impl().instances[0].triangle));
    EXPECT_EQ(list->batchBundle(1, DrawList::TRIANGLES).vertexBuffer, nullptr);
    // The next frame of the list makes buffers of its own.
    list->endFrame();
    drawSome(1);
    list->update();
    EXPECT_NE(list->batchBundle(1, DrawList::TRIANGLES).vertexBuffer, target.vertexBuffers[0]);

    filament::Engine& engine = *context->getEngine();
    // The renderable goes first because it still refers to the buffers and material instances;
    // filament does not allow an instance to be destroyed while a renderable uses it.
    engine.destroy(baked);
    utils::EntityManager::get().destroy(baked);
    for (auto* vb : target.vertexBuffers) {
        engine.destroy(vb);
    }
    for (auto* ib : target.indexBuffers) {
        engine.destroy(ib);
    }
    for (auto* mi : target.instances) {
        Tulm::MaterialParams::destroy(engine, mi);
    }
}

TEST_F(DrawListBuild, TheDrawCallbackRunsAtEveryBuild) {
    int calls = 0;
    list->drawCallback = [&calls](Tulm::Context*, Tulm::Screen*, DrawList* l) {
        ++calls;
        const double3 p(0.0);
        l->addPoints(&p, 1);
    };
    // Nothing was drawn beforehand, so a renderable can only appear if update() runs the callback
    // before it decides whether the frame is empty.
    list->update();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(hasRenderable()) << "what the callback drew is built";
}

} // namespace
