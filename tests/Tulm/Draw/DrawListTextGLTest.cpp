// Text, images and billboards of draw lists drawn by OpenGL (llvmpipe under Xvfb): an 'F' of the default font
// placed in view pixels comes out upright inside its bounds and takes its outline colour around it; world-anchored
// text keeps its pixel size at any distance; an icon of the icon font, whose atlas holds a single distance channel,
// comes out in its text colour; images given top row first show upright, behind the geometry, and
// overlays in front of it; and a billboard of 32 pixels is 32 pixels wide on screen, near or far, with the camera
// away from the origin.
#include "DrawListGLFixture.h"

#include "Tulm/Draw/DrawListLabels.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Text/FontRegistry.h"

#include <filament/Camera.h>
#include <filament/Texture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace filament::math;
using Tulm::DrawListStyle;

namespace {

class DrawListTextGL : public DrawListGL {
protected:
    struct Box {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        bool empty() const { return x1 < x0; }
    };
    // The box of pixels whose channel `c` exceeds `threshold`; rows count up from the bottom.
    static Box inkBox(const std::vector<uint8_t>& pixels, int c = 1, int threshold = 150) {
        Box b;
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                if (at(pixels, x, y)[c] > threshold) {
                    b.x0 = std::min(b.x0, int(x));
                    b.x1 = std::max(b.x1, int(x));
                    b.y0 = std::min(b.y0, int(y));
                    b.y1 = std::max(b.y1, int(y));
                }
            }
        }
        return b;
    }
    static int sample(const std::vector<uint8_t>& pixels, const Box& b, float fx, float fy, int c = 1) {
        const auto x = uint32_t(float(b.x0) + fx * float(b.x1 - b.x0) + 0.5f);
        const auto y = uint32_t(float(b.y0) + fy * float(b.y1 - b.y0) + 0.5f);
        return at(pixels, x, y)[c];
    }
};

TEST_F(DrawListTextGL, AnFInViewPixelsIsUprightInsideItsBounds) {
    for (float outline : {0.0f, 3.0f}) {
        list->setTextMode(DrawList::PIXELS);
        list->pushStyleFloat(DrawListStyle::TEXT_SIZE, 36.0f);
        list->pushStyleFloat(DrawListStyle::OUTLINE_WIDTH, outline);
        list->pushStyleColor(DrawListStyle::OUTLINE_COLOR, DrawListStyle::rgba(255, 0, 0, 255));
        DrawList::TextBounds bounds;
        const double3 anchor(24.0, 24.0, 0.0);
        list->addText("F", 1, anchor, &bounds);
        const std::vector<uint8_t> pixels = render();

        const Box ink = inkBox(pixels);
        ASSERT_FALSE(ink.empty()) << "no ink, outline " << outline;
        ASSERT_GT(ink.x1 - ink.x0, 8);
        ASSERT_GT(ink.y1 - ink.y0, 14);
        // The ink lies inside the text's box (a pixel of slack for the soft edge).
        EXPECT_GE(ink.x0, int(anchor.x + bounds.centerX - bounds.halfWidth) - 1);
        EXPECT_LE(ink.x1, int(anchor.x + bounds.centerX + bounds.halfWidth) + 1);
        EXPECT_GE(ink.y0, int(anchor.y + bounds.centerY - bounds.halfHeight) - 1);
        EXPECT_LE(ink.y1, int(anchor.y + bounds.centerY + bounds.halfHeight) + 1);
        // Upright: the bar along the top, the stem down the left, nothing at the bottom right.
        EXPECT_GT(sample(pixels, ink, 0.85f, 0.97f), 150) << "top bar";
        EXPECT_GT(sample(pixels, ink, 0.08f, 0.03f), 150) << "foot of the stem";
        EXPECT_LT(sample(pixels, ink, 0.85f, 0.1f), 60) << "bottom right";
        EXPECT_LT(sample(pixels, ink, 0.85f, 0.7f), 60) << "between the bars";

        // White fill (equal channels); the outline adds red around the glyph, and only with a width.
        int red = 0;
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                const uint8_t* p = at(pixels, x, y);
                red += p[0] > 150 && p[1] < 60;
            }
        }
        if (outline > 0.0f) {
            EXPECT_GT(red, 20) << "an outline band";
        } else {
            EXPECT_EQ(red, 0);
        }
    }
}

TEST_F(DrawListTextGL, WorldAnchoredTextKeepsItsPixelSize) {
    camera->setProjection(60.0, 1.0, 0.1, 100.0);
    camera->lookAt({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    std::vector<int> heights;
    for (double depth : {-2.0, -40.0}) {
        list->setTextMode(DrawList::WORLD);
        list->pushStyleFloat(DrawListStyle::TEXT_SIZE, 30.0f);
        // The same spot on screen at both depths: the view's centre.
        list->addText("F", 1, double3(0.0, 0.0, depth));
        const Box ink = inkBox(render());
        ASSERT_FALSE(ink.empty()) << depth;
        EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, W / 2.0, 4.0) << depth;
        heights.push_back(ink.y1 - ink.y0);
    }
    EXPECT_GT(heights[0], 12);
    EXPECT_NEAR(heights[0], heights[1], 1);
}

TEST_F(DrawListTextGL, AnIconOfTheSingleChannelIconFontShowsInItsColour) {
    Tulm::Font* icons = Tulm::FontRegistry::remixIconFont(*context);
    ASSERT_NE(icons, nullptr);
    list->pushFont(icons);
    list->setTextMode(DrawList::PIXELS);
    list->pushStyleFloat(DrawListStyle::TEXT_SIZE, 36.0f);
    list->pushStyleColor(DrawListStyle::TEXT_COLOR, DrawListStyle::rgba(0, 0, 255, 255));
    // U+EF09, a map pin of the icon font.
    const char pin[] = "\xEE\xBC\x89";
    list->addText(pin, std::strlen(pin), double3(24.0, 24.0, 0.0));
    const std::vector<uint8_t> pixels = render();
    const Box blue = inkBox(pixels, 2);
    ASSERT_FALSE(blue.empty()) << "no ink";
    EXPECT_GT(blue.x1 - blue.x0, 10);
    EXPECT_GT(blue.y1 - blue.y0, 12);
    // The pin's shape, not a filled cell: ink is blue only, and the cell's corners stay clear.
    EXPECT_TRUE(inkBox(pixels, 0, 100).empty());
    EXPECT_LT(sample(pixels, blue, 0.0f, 0.0f, 2), 100) << "bottom left corner";
    EXPECT_LT(sample(pixels, blue, 1.0f, 0.0f, 2), 100) << "bottom right corner";
}

TEST_F(DrawListTextGL, ImagesAreUprightBehindTheGeometryAndOverlaysInFront) {
    // Two rows, the first (top) red and the second green.
    filament::Texture* texture = filament::Texture::Builder().width(2).height(2).build(*engine);
    auto* texels = new uint8_t[16]{255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    texture->setImage(*engine, 0,
                      filament::Texture::PixelBufferDescriptor(
                          texels, 16, filament::Texture::Format::RGBA, filament::Texture::Type::UBYTE,
                          [](void* buffer, size_t, void*) { delete[] static_cast<uint8_t*>(buffer); }));
    const float4 rect(0.0f, 0.0f, 1.0f, 1.0f);
    list->setDepthCulling(true);
    // The whole view in clip coordinates, behind; a blue square in the middle, in the last batch so that no
    // later depth clear forgets its depth; an overlay over its left half.
    list->addImage(texture, false, {-1, -1}, {2, 0}, {0, 2}, float4(1.0f), rect);
    list->setBatch(3);
    list->setSpaceDomain(DrawList::PIXELS);
    list->pushStyleInt(DrawListStyle::SHAPE_FLAGS, DrawListStyle::DRAW_FILL);
    list->pushStyleColor(DrawListStyle::FILL_COLOR, DrawListStyle::rgba(0, 0, 255, 255));
    list->addQuad({24, 24, 0.5}, {8, 0, 0}, {0, 8, 0});
    list->addImage(texture, true, {-1, -1}, {1, 0}, {0, 2}, float4(1.0f), float4(0.0f, 0.0f, 0.0f, 0.0f));
    const std::vector<uint8_t> pixels = render();

    const uint8_t* top = at(pixels, 40, 44);
    const uint8_t* bottom = at(pixels, 40, 3);
    EXPECT_GT(top[0], 200) << "the first row at the top";
    EXPECT_LT(top[1], 60);
    EXPECT_GT(bottom[1], 200) << "the second row at the bottom";
    EXPECT_LT(bottom[0], 60);
    const uint8_t* square = at(pixels, 30, 24);
    EXPECT_GT(square[2], 200) << "geometry over the image";
    EXPECT_LT(square[0], 60);
    // The overlay samples the texture's corner texel (0, 0 flipped: the second row), green, over everything.
    const uint8_t* over = at(pixels, 20, 24);
    EXPECT_GT(over[1], 200) << "the overlay over the square";
    EXPECT_LT(over[2], 60);
    engine->destroy(texture);
}

TEST_F(DrawListTextGL, ABillboardOf32PixelsIs32PixelsWideOnScreen) {
    auto* screen = new Tulm::Screen(context);
    screen->setPostProcessing(false);
    screen->setViewport(0, 0, float(W), float(H));
    screen->getFilamentCamera()->setProjection(50.0, 1.0, 0.1, 200.0);
    // Away from the origin, so camera-relative drawing is what puts the circle on screen.
    const double3 eyeAt(130.0, -40.0, 75.0);
    screen->getCamera()->setModelMatrix(mat4::lookAt(eyeAt, eyeAt + double3(0, 0, -1), double3(0, 1, 0)));
    Tulm::SceneVisitor* visitor = screen->getScene()->getVisitor();
    filament::Scene* target = screen->getScene()->getScene();

    for (double distance : {3.0, 60.0}) {
        visitor->begin(screen);
        list->accept(*visitor, 0.0f);
        ASSERT_TRUE(list->attachScreen());
        const double3 p = eyeAt + double3(0.0, 0.0, -distance);
        ASSERT_EQ(list->pushBillboard(p, 32.0), 1);
        list->pushStyleInt(DrawListStyle::SHAPE_FLAGS, DrawListStyle::DRAW_FILL);
        list->pushStyleColor(DrawListStyle::FILL_COLOR, 0xFFFFFFFFu);
        list->addCircle(p, double3(0, 0, 1), 32, false, 0.5);
        list->popStyle(2);
        list->popTransform(1);
        list->detachScreen();
        list->buildRenderable(list->getEntity(), DrawList::BuildOptions());
        target->remove(list->getEntity());
        target->addEntity(list->getEntity());
        const std::vector<uint8_t> pixels = renderView(screen->getView());
        target->remove(list->getEntity());

        const Box disc = inkBox(pixels, 0, 128);
        ASSERT_FALSE(disc.empty()) << distance;
        EXPECT_NEAR(disc.x1 - disc.x0 + 1, 32, 1) << "wide, at " << distance;
        EXPECT_NEAR(disc.y1 - disc.y0 + 1, 32, 1) << "high, at " << distance;
        EXPECT_NEAR((disc.x0 + disc.x1 + 1) / 2.0, W / 2.0, 1.0) << "centred, at " << distance;
    }
    context->destroy(screen);
}

} // namespace
