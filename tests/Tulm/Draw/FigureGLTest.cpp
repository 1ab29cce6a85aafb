// Figures drawn by OpenGL (llvmpipe under Xvfb): the untextured quad fills its corners' rectangle with its colour
// and nothing else, seen from either side, and a textured one shows its texture there.
#include "SharedContext.h"
#include "Tulm/OrthoRender.h"

#include "Tulm/Draw/Figure.h"
#include "Tulm/Resource/MaterialParams.h"

#include <gtest/gtest.h>

using namespace filament::math;

TEST(FigureGL, AQuadFillsItsRectangleFromEitherSide) {
    constexpr uint32_t W = 32, H = 32;
    auto* context = new Tulm::Context(nullptr, 1);
    if (!context->getEngine()) {
        delete context;
        GTEST_SKIP() << "no OpenGL display";
    }
    installDrawServices(*context);
    {
        OrthoRender view(context->getEngine(), W, H);
        // A red quad over x -4..8, y -8..4 in a view of -16..16: columns 12..24, rows 8..20.
        Tulm::Figure* plain = Tulm::Figure::create(context, {2, -2, 0}, {6, 0, 0}, {0, 6, 0}, 0xFF0000FFu);
        view.scene->addEntity(*plain->renderables());
        for (double side : {10.0, -10.0}) {
            view.look(double3(0, 0, side), double3(0.0), double3(0, 1, 0), -16, 16, -16, 16);
            const std::vector<uint8_t> pixels = view.render();
            // Seen from behind, x runs the other way.
            auto column = [side](uint32_t x) { return side > 0 ? x : 31 - x; };
            for (auto [x, y] : {std::pair{13u, 9u}, {23u, 19u}, {18u, 14u}}) {
                const uint8_t* p = view.at(pixels, column(x), y);
                EXPECT_GT(p[0], 200) << x << ", " << y << " from " << side;
                EXPECT_LT(p[1], 10) << x << ", " << y << " from " << side;
            }
            for (auto [x, y] : {std::pair{10u, 14u}, {26u, 14u}, {18u, 6u}, {18u, 22u}}) {
                EXPECT_LT(view.at(pixels, column(x), y)[0], 10) << x << ", " << y << " from " << side;
            }
        }
        view.scene->remove(*plain->renderables());
        context->destroy(plain);

        // The image item's kind of quad, with the white texture tinted green.
        Tulm::Figure* image =
            Tulm::Figure::create(context, context->whiteTexture, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 1, 0, 1});
        Tulm::MaterialParams::set(image->getMaterialInstance(), "tint", float4(0, 1, 0, 1));
        Tulm::MaterialParams::set(image->getMaterialInstance(), "opacity", 1.0f);
        view.scene->addEntity(*image->renderables());
        view.look(double3(0, 0, 10), double3(0.0), double3(0, 1, 0), -16, 16, -16, 16);
        const std::vector<uint8_t> pixels = view.render();
        EXPECT_GT(view.at(pixels, 16, 16)[1], 200);
        EXPECT_LT(view.at(pixels, 16, 16)[0], 10);
        EXPECT_LT(view.at(pixels, 16, 22)[1], 10) << "outside";
        context->destroy(image);
    }
    delete context;
}
