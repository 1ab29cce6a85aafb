// An annotation's overlay drawn by OpenGL (llvmpipe under Xvfb) from a camera away from the origin: drawn
// camera-relative in world space, its box outline lands where the box is, and nothing is drawn inside it.
#include "studio/document/AnnotationItem.h"

#include "SharedContext.h"
#include "Tulm/OrthoRender.h"

#include "Tulm/Draw/DrawList.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;

TEST(AnnotationItemGL, TheOverlayBoxLandsWhereTheBoxIsSeenFromTheCamera) {
    constexpr uint32_t W = 48, H = 48;
    auto* context = new Tulm::Context(nullptr, 1);
    if (!context->getEngine()) {
        delete context;
        GTEST_SKIP() << "no OpenGL display";
    }
    Tulm::ContextFactory::install(*context);
    {
        OrthoRender view(context->getEngine(), W, H);
        // From 50 m above (30, 0, -20), north (scene -z) up, 2 pixels a metre.
        const double3 camera(30, 50, -20);
        view.look(camera, double3(30, 0, -20), double3(0, 0, -1), -12, 12, -12, 12);
        Tulm::DrawList* list = Tulm::DrawList::create(context);

        AnnotationOverlay overlay;
        overlay.box[0] = double4(4, 0, 0, 0);
        overlay.box[1] = double4(0, 2, 0, 0);
        overlay.box[2] = double4(0, 0, 4, 0);
        overlay.box[3] = double4(30, 2, -20, 1);
        overlay.color = 0xFF00FFFFu;
        overlay.lineWidth = 2.0f;
        drawAnnotationOverlay(*list, overlay, camera);
        list->buildRenderable(list->getEntity(), {});
        view.scene->addEntity(list->getEntity());
        const std::vector<uint8_t> pixels = view.render();

        // The box spans x 26..34 and z -24..-16: view columns and rows 16..32.
        for (auto [x, y] : {std::pair{16u, 24u}, {31u, 24u}, {24u, 16u}, {24u, 31u}}) {
            const uint8_t* p = view.at(pixels, x, y);
            EXPECT_GT(p[0], 60) << x << ", " << y;
            EXPECT_GT(p[1], 60) << x << ", " << y << ": yellow";
            EXPECT_LT(p[2], 10) << x << ", " << y;
        }
        for (auto [x, y] : {std::pair{24u, 24u}, {8u, 24u}, {40u, 24u}, {24u, 4u}}) {
            EXPECT_LT(view.at(pixels, x, y)[0], 10) << x << ", " << y;
        }
        context->destroy(list);
    }
    delete context;
}
