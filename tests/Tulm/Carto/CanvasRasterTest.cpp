// Coverage, compositing, paints, shadows, clipping and pixel transfer of the canvas.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Carto/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using Tulm::Carto::Canvas;
using Op = Canvas::CompositeOperation;

namespace {

using Pixel = std::array<int, 4>;

Pixel pixel(const Canvas& canvas, int x, int y) {
    uint8_t p[4];
    canvas.getImageData(p, 1, 1, 4, x, y);
    return {p[0], p[1], p[2], p[3]};
}

void expectPixel(const Canvas& canvas, int x, int y, Pixel expected, int tolerance = 1) {
    const Pixel p = pixel(canvas, x, y);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(p[c], expected[c], tolerance) << "pixel (" << x << ", " << y << ") channel " << c;
}

void put(Canvas& canvas, int x, int y, Pixel p) {
    const uint8_t bytes[4] = {uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3])};
    canvas.putImageData(bytes, 1, 1, 4, x, y);
}

} // namespace

TEST(Canvas, CoverageIsExactArea) {
    // Half of each pixel of a 2 x 1 canvas.
    Canvas half(2, 1);
    half.setColor(0, 1, 1, 1, 1);
    half.fillRectangle(0.5f, 0, 1, 1);
    expectPixel(half, 0, 0, {255, 255, 255, 128});
    expectPixel(half, 1, 0, {255, 255, 255, 128});

    // Opaque white over everything reads 255 everywhere, whatever the dither.
    Canvas white(9, 7);
    white.setColor(0, 1, 1, 1, 1);
    white.fillRectangle(0, 0, 9, 7);
    for (uint8_t b : CanvasTest::rgba(white))
        ASSERT_EQ(b, 255);

    // A triangle over one pixel: the lower-left half.
    Canvas triangle(1, 1);
    triangle.moveTo(0, 0);
    triangle.lineTo(1, 1);
    triangle.lineTo(0, 1);
    triangle.fill();
    EXPECT_NEAR(pixel(triangle, 0, 0)[3], 128, 1);

    // A thin sliver across many columns keeps its area: 0.25 x 40.
    Canvas sliver(48, 4);
    sliver.moveTo(2, 1);
    sliver.lineTo(42, 1.5f);
    sliver.lineTo(42, 1.75f);
    sliver.lineTo(2, 1.25f);
    sliver.fill();
    EXPECT_NEAR(CanvasTest::coveredArea(sliver), 10.0, 0.3);
}

TEST(Canvas, WindingsOfOverlappingSquares) {
    for (bool opposite : {false, true}) {
        Canvas canvas(32, 32);
        canvas.rectangle(4, 4, 16, 16);
        if (opposite) {
            canvas.moveTo(10, 10);
            canvas.lineTo(10, 26);
            canvas.lineTo(26, 26);
            canvas.lineTo(26, 10);
            canvas.closePath();
        } else {
            canvas.rectangle(10, 10, 16, 16);
        }
        canvas.fill();
        EXPECT_EQ(pixel(canvas, 15, 15)[3], opposite ? 0 : 255);
        EXPECT_EQ(pixel(canvas, 5, 5)[3], 255);
        EXPECT_EQ(pixel(canvas, 24, 24)[3], 255);
    }
}

TEST(Canvas, ShapesOutsideTheCanvasAreClipped) {
    Canvas canvas(16, 16);
    canvas.setColor(0, 1, 1, 1, 1);
    canvas.moveTo(-1e30f, -1e30f); // far outside, clipped in double precision
    canvas.lineTo(1e30f, -1e30f);
    canvas.lineTo(1e30f, 1e30f);
    canvas.lineTo(-1e30f, 1e30f);
    canvas.fill();
    EXPECT_NEAR(CanvasTest::coveredArea(canvas), 256.0, 1e-9);
    Canvas odd(16, 16);
    odd.moveTo(2, 2);
    odd.lineTo(INFINITY, 5);
    odd.lineTo(NAN, 9);
    odd.lineTo(2, 12);
    odd.fill(); // no crash; what remains is the triangle of the finite points' edges
    EXPECT_LE(CanvasTest::coveredArea(odd), 256.0);
}

TEST(Canvas, CompositeOperations) {
    // Pixel 0: opaque red under the shape; pixel 1: empty under the shape; pixel 2: red outside the shape.
    struct Case {
        const char* name;
        int op;
        float sourceAlpha;
        Pixel p0, p1, p2;
    };
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};
    const Case cases[] = {
        {"clear", Op::clear, 1, none, none, none},
        {"copy", Op::copy, 1, blue, blue, none},
        {"source-over", Op::sourceOver, 1, blue, blue, red},
        {"source-over half", Op::sourceOver, 0.5f, {188, 0, 188, 255}, {0, 0, 255, 128}, red},
        {"destination-in", Op::destinationIn, 0.5f, {255, 0, 0, 128}, none, none},
        {"destination", Op::destination, 1, red, none, red},
        {"lighter", Op::lighter, 1, {255, 0, 255, 255}, blue, red},
        {"xor", Op::exclusiveOr, 1, none, blue, red},
        {"xor half", Op::exclusiveOr, 0.5f, {255, 0, 0, 128}, {0, 0, 255, 128}, red},
        {"destination-out", Op::destinationOut, 0.5f, {255, 0, 0, 128}, none, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(3, 1);
        put(canvas, 0, 0, red);
        put(canvas, 2, 0, red);
        canvas.globalCompositeOperation = c.op;
        canvas.setColor(0, 0, 0, 1, c.sourceAlpha);
        canvas.fillRectangle(0, 0, 2, 1);
        expectPixel(canvas, 0, 0, c.p0);
        expectPixel(canvas, 1, 0, c.p1);
        expectPixel(canvas, 2, 0, c.p2);
    }
}

TEST(Canvas, LighterKeepsColourAboveOneUntilReadBack) {
    Canvas canvas(1, 1);
    canvas.setColor(0, 1, 1, 1, 1);
    canvas.fillRectangle(0, 0, 1, 1);
    canvas.globalCompositeOperation = Op::lighter;
    canvas.fillRectangle(0, 0, 1, 1);
    expectPixel(canvas, 0, 0, {255, 255, 255, 255}, 0);
    // Halving keeps 2.0 * 0.5 = 1.0 in the colour; a clamped 1.0 would give half (sRGB 188).
    canvas.globalCompositeOperation = Op::destinationIn;
    canvas.setColor(0, 0, 0, 0, 0.5f);
    canvas.fillRectangle(0, 0, 1, 1);
    expectPixel(canvas, 0, 0, {255, 255, 255, 128});
}

TEST(Canvas, ClearRectangleUsesTheFillAlpha) {
    Canvas canvas(4, 1);
    canvas.setColor(0, 1, 1, 1, 1);
    canvas.fillRectangle(0, 0, 4, 1);
    canvas.setGlobalAlpha(0.25f); // ignored by the clear
    canvas.clearRectangle(0, 0, 2, 1);
    expectPixel(canvas, 0, 0, {0, 0, 0, 0}, 0);
    expectPixel(canvas, 2, 0, {255, 255, 255, 255}, 0);
    canvas.setColor(0, 1, 1, 1, 0);
    canvas.clearRectangle(2, 0, 2, 1);
    expectPixel(canvas, 2, 0, {255, 255, 255, 255}, 0);
    EXPECT_EQ(canvas.globalCompositeOperation, Op::sourceOver);
}

TEST(Canvas, CopyClearsTheRestOfTheClipRegion) {
    Canvas canvas(8, 8);
    canvas.setColor(0, 1, 0, 0, 1);
    canvas.fillRectangle(0, 0, 8, 8);
    canvas.rectangle(0, 0, 4, 8);
    canvas.clip();
    canvas.globalCompositeOperation = Op::copy;
    canvas.setColor(0, 0, 0, 1, 1);
    canvas.fillRectangle(0, 0, 1, 1);
    expectPixel(canvas, 0, 0, {0, 0, 255, 255});
    expectPixel(canvas, 2, 2, {0, 0, 0, 0});     // inside the clip: cleared
    expectPixel(canvas, 6, 6, {255, 0, 0, 255}); // outside: kept
}

TEST(Canvas, LinearGradients) {
    Canvas canvas(10, 1);
    canvas.setLinearGradient(0, 0, 0, 10, 0);
    canvas.addColorStop(0, 0.5f, 1, 0, 0, 1);
    canvas.addColorStop(0, 0.5f, 0, 0, 1, 1); // same offset, after: a hard edge
    canvas.addColorStop(0, 1.5f, 0, 1, 0, 1); // out of range: ignored
    canvas.fillRectangle(0, 0, 10, 1);
    expectPixel(canvas, 0, 0, {255, 0, 0, 255});
    expectPixel(canvas, 4, 0, {255, 0, 0, 255});
    expectPixel(canvas, 5, 0, {0, 0, 255, 255});
    expectPixel(canvas, 9, 0, {0, 0, 255, 255});

    // The colour is mixed in linear light: half way between black and white is sRGB 188.
    Canvas ramp(11, 1);
    ramp.setLinearGradient(0, 0.5f, 0, 10.5f, 0);
    ramp.addColorStop(0, 0, 0, 0, 0, 1);
    ramp.addColorStop(0, 1, 1, 1, 1, 1);
    ramp.fillRectangle(0, 0, 11, 1);
    expectPixel(ramp, 5, 0, {188, 188, 188, 255});

    Canvas degenerate(4, 1);
    degenerate.setLinearGradient(0, 2, 0, 2, 0);
    degenerate.addColorStop(0, 0, 1, 0, 0, 1);
    degenerate.fillRectangle(0, 0, 4, 1);
    Canvas noStops(4, 1);
    noStops.setLinearGradient(0, 0, 0, 4, 0);
    noStops.fillRectangle(0, 0, 4, 1);
    Canvas solid(4, 1);
    solid.addColorStop(0, 0.5f, 1, 0, 0, 0); // on a solid paint: ignored, stays opaque black
    solid.fillRectangle(0, 0, 4, 1);
    EXPECT_EQ(CanvasTest::coveredArea(degenerate), 0.0);
    EXPECT_EQ(CanvasTest::coveredArea(noStops), 0.0);
    expectPixel(solid, 1, 0, {0, 0, 0, 255}, 0);
}

TEST(Canvas, RadialGradients) {
    const auto disc = [](float x0, float y0, float r0, float x1, float y1, float r1) {
        auto canvas = std::make_unique<Canvas>(41, 41);
        canvas->setRadialGradient(0, x0, y0, r0, x1, y1, r1);
        canvas->addColorStop(0, 0, 1, 0, 0, 1);
        canvas->addColorStop(0, 1, 0, 0, 1, 1);
        canvas->fillRectangle(0, 0, 41, 41);
        return canvas;
    };
    // Concentric: red at the centre, blue from the end circle on.
    auto concentric = disc(20.5f, 20.5f, 0, 20.5f, 20.5f, 20);
    expectPixel(*concentric, 20, 20, {255, 0, 0, 255}, 2);
    expectPixel(*concentric, 0, 0, {0, 0, 255, 255});
    // Coinciding circles of equal radius: nothing.
    EXPECT_EQ(CanvasTest::coveredArea(*disc(20, 20, 5, 20, 20, 5)), 0.0);
    // The start point on the end circle (the touching case): every pixel of the end disc is painted, and
    // outside the cone nothing is.
    auto touching = disc(30.5f, 20.5f, 0, 20.5f, 20.5f, 10);
    expectPixel(*touching, 20, 20, {188, 0, 188, 255}, 2); // half way: t = 0.5 at the end centre
    EXPECT_EQ(pixel(*touching, 12, 20)[3], 255);
    EXPECT_EQ(pixel(*touching, 20, 12)[3], 255);
    EXPECT_EQ(pixel(*touching, 35, 20)[3], 0);
    Canvas ignored(4, 1);
    ignored.setRadialGradient(0, 0, 0, -1, 0, 0, 4);
    ignored.fillRectangle(0, 0, 4, 1);
    expectPixel(ignored, 1, 0, {0, 0, 0, 255}, 0);
}

TEST(Canvas, PatternsRepeatOrStop) {
    // 2 x 1 texels, red and blue; at scale 1 each device pixel samples one texel exactly.
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    struct Case {
        int repetition;
        Pixel at1, at2, below;
    };
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};
    const Case cases[] = {
        {Canvas::Repetition::repeat, blue, red, blue},
        {Canvas::Repetition::repeatX, blue, red, none},
        {Canvas::Repetition::repeatY, blue, none, blue},
        {Canvas::Repetition::noRepeat, blue, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repetition);
        Canvas canvas(4, 2);
        canvas.setPattern(0, texels, 2, 1, 8, c.repetition);
        canvas.fillRectangle(0, 0, 4, 2);
        expectPixel(canvas, 0, 0, red);
        expectPixel(canvas, 1, 0, c.at1);
        expectPixel(canvas, 2, 0, c.at2);
        expectPixel(canvas, 1, 1, c.below);
    }
    Canvas canvas(2, 1);
    canvas.setPattern(0, nullptr, 2, 1, 8, 0); // ignored
    canvas.setPattern(0, texels, 0, 1, 8, 0);
    canvas.fillRectangle(0, 0, 2, 1);
    expectPixel(canvas, 1, 0, {0, 0, 0, 255}, 0);
}

TEST(Canvas, PatternsMovedByWholeTexelsCopyTheirTexels) {
    // 3 x 2 texels of distinct colours, moved by (-4, 1): pixel (x, y) shows texel ((x + 4) mod 3, (y - 1) mod 2)
    // when repeating; without repetition along y only row 1 and 2 of the canvas are painted.
    uint8_t texels[3 * 2 * 4];
    for (int i = 0; i < 6; ++i) {
        texels[4 * i] = uint8_t(40 * i);
        texels[4 * i + 1] = uint8_t(255 - 40 * i);
        texels[4 * i + 2] = 77;
        texels[4 * i + 3] = uint8_t(255 - 20 * i);
    }
    for (int repetition : {Canvas::Repetition::repeat, Canvas::Repetition::repeatX}) {
        SCOPED_TRACE(repetition);
        Canvas canvas(7, 5);
        canvas.translate(-4, 1);
        canvas.setPattern(0, texels, 3, 2, 12, repetition);
        canvas.fillRectangle(4, -1, 7, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const int tx = (x + 4) % 3, ty = ((y - 1) % 2 + 2) % 2;
                const bool painted = repetition == Canvas::Repetition::repeat || y == 1 || y == 2;
                const uint8_t* t = texels + (ty * 3 + tx) * 4;
                expectPixel(canvas, x, y, painted ? Pixel{t[0], t[1], t[2], t[3]} : Pixel{0, 0, 0, 0}, 0);
            }
    }
    // drawImage past the canvas' top-left corner: the visible texels, unfiltered.
    Canvas canvas(2, 2);
    canvas.drawImage(texels, 3, 2, 12, -1, -1, 3, 2);
    expectPixel(canvas, 0, 0, {texels[16], texels[17], texels[18], texels[19]}, 0);
    expectPixel(canvas, 1, 0, {texels[20], texels[21], texels[22], texels[23]}, 0);
    expectPixel(canvas, 0, 1, {0, 0, 0, 0}, 0);
}

TEST(Canvas, DrawImageReproducesTexelsAtScaleOne) {
    const uint8_t image[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 30, 60, 90, 10};
    Canvas canvas(4, 4);
    canvas.drawImage(image, 2, 2, 8, 1, 1, 2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const uint8_t* t = image + i * 8 + j * 4;
            expectPixel(canvas, 1 + j, 1 + i, {t[0], t[1], t[2], t[3]}, 0);
        }
    expectPixel(canvas, 0, 0, {0, 0, 0, 0}, 0);
    expectPixel(canvas, 3, 3, {0, 0, 0, 0}, 0);
    // A negative size draws into the rectangle on the other side without mirroring.
    Canvas mirrored(4, 4);
    mirrored.drawImage(image, 2, 2, 8, 3, 3, -2, -2);
    expectPixel(mirrored, 1, 1, {255, 0, 0, 255}, 0);
    // Scaled up, a uniform image stays uniform: the filter's weights are normalised, negative lobes included.
    const uint8_t flat[16] = {40, 80, 120, 200, 40, 80, 120, 200, 40, 80, 120, 200, 40, 80, 120, 200};
    Canvas scaled(9, 7);
    scaled.drawImage(flat, 2, 2, 8, 0, 0, 9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            expectPixel(scaled, x, y, {40, 80, 120, 200}, 1);
    Canvas nothing(4, 4);
    nothing.drawImage(nullptr, 2, 2, 8, 0, 0, 2, 2);
    nothing.drawImage(image, 2, 2, 8, 0, 0, 0, 2);
    EXPECT_EQ(CanvasTest::coveredArea(nothing), 0.0);
}

TEST(Canvas, HardShadowIsTheShapeMoved) {
    Canvas canvas(16, 16);
    canvas.setShadowColor(0, 0, 0, 1);
    canvas.shadowOffsetX = 3;
    canvas.shadowOffsetY = 3;
    canvas.setColor(0, 1, 0, 0, 1);
    canvas.fillRectangle(2, 2, 4, 4);
    expectPixel(canvas, 3, 3, {255, 0, 0, 255}, 0);
    expectPixel(canvas, 7, 7, {0, 0, 0, 255}, 0);   // the shadow only
    expectPixel(canvas, 5, 5, {255, 0, 0, 255}, 0); // shape over its shadow
    expectPixel(canvas, 9, 9, {0, 0, 0, 0}, 0);
    expectPixel(canvas, 8, 4, {0, 0, 0, 0}, 0);
    EXPECT_NEAR(CanvasTest::coveredArea(canvas), 16 + 16 - 1, 1e-9);

    // A shadow follows the clip mask.
    Canvas clipped(16, 16);
    clipped.rectangle(0, 0, 8, 16);
    clipped.clip();
    clipped.setShadowColor(0, 0, 0, 1);
    clipped.shadowOffsetX = 4;
    clipped.fillRectangle(2, 2, 4, 4);
    expectPixel(clipped, 7, 3, {0, 0, 0, 255}, 0);
    expectPixel(clipped, 8, 3, {0, 0, 0, 0}, 0);
}

TEST(Canvas, BlurredShadowKeepsItsMass) {
    // The shadow takes the paint's alpha: an invisible shape casts none.
    Canvas invisible(64, 64);
    invisible.setShadowColor(0, 0, 0, 1);
    invisible.setShadowBlur(8);
    invisible.setColor(0, 0, 0, 0, 0);
    invisible.fillRectangle(24, 24, 16, 16);
    EXPECT_EQ(CanvasTest::coveredArea(invisible), 0.0);

    // Moved clear of the shape, the blurred shadow holds the shape's area, softened and spread.
    Canvas canvas(64, 64);
    canvas.setShadowColor(0, 0, 0, 1);
    canvas.setShadowBlur(8);
    canvas.shadowOffsetX = 32;
    canvas.fillRectangle(0, 24, 16, 16);
    const double shadow = CanvasTest::coveredArea(canvas) - 256.0;
    EXPECT_NEAR(shadow, 256.0, 256.0 * 0.02);
    EXPECT_LT(pixel(canvas, 40, 32)[3], 255);
    EXPECT_GT(pixel(canvas, 40, 32)[3], 128);
    EXPECT_GT(pixel(canvas, 50, 32)[3], 0);                             // past the moved square's edge at x = 48
    EXPECT_NEAR(pixel(canvas, 36, 32)[3], pixel(canvas, 43, 32)[3], 2); // symmetric about x = 39.5

    Canvas wide(16, 16);
    wide.setShadowColor(0, 0, 0, 1);
    wide.setShadowBlur(1e9f); // too wide to compute: no shadow, the shape still draws
    wide.fillRectangle(4, 4, 4, 4);
    EXPECT_NEAR(CanvasTest::coveredArea(wide), 16.0, 1e-9);
}

TEST(Canvas, ClipHasSoftBorders) {
    Canvas canvas(8, 8);
    canvas.save();
    canvas.rectangle(2.5f, 2.5f, 3, 3);
    canvas.clip();
    canvas.setColor(0, 1, 1, 1, 1);
    canvas.fillRectangle(0, 0, 8, 8);
    EXPECT_NEAR(pixel(canvas, 2, 2)[3], 64, 1);
    EXPECT_NEAR(pixel(canvas, 2, 3)[3], 128, 1);
    EXPECT_EQ(pixel(canvas, 3, 3)[3], 255);
    EXPECT_EQ(pixel(canvas, 1, 3)[3], 0);
    EXPECT_EQ(pixel(canvas, 6, 6)[3], 0);
    // Restore brings the whole canvas back.
    canvas.restore();
    canvas.fillRectangle(6, 6, 1, 1);
    EXPECT_EQ(pixel(canvas, 6, 6)[3], 255);

    // A second clip intersects with the first: coverages multiply.
    Canvas twice(8, 8);
    twice.rectangle(2.5f, 2.5f, 3, 3);
    twice.clip();
    twice.beginPath();
    twice.rectangle(0, 0, 4.25f, 8);
    twice.clip();
    twice.fillRectangle(0, 0, 8, 8);
    EXPECT_NEAR(pixel(twice, 2, 2)[3], 64, 1);
    EXPECT_NEAR(pixel(twice, 4, 4)[3], 64, 1);
    EXPECT_NEAR(pixel(twice, 4, 2)[3], 32, 1);
    EXPECT_EQ(pixel(twice, 5, 4)[3], 0);
    // An empty path clips everything away.
    twice.beginPath();
    twice.clip();
    twice.setColor(0, 1, 0, 0, 1);
    twice.fillRectangle(0, 0, 8, 8);
    expectPixel(twice, 3, 3, {0, 0, 0, 255}, 0);
}

TEST(Canvas, ImageDataPartlyOutside) {
    Canvas canvas(4, 4);
    std::vector<uint8_t> image(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        image[4 * i] = uint8_t(16 * i);
        image[4 * i + 1] = 7;
        image[4 * i + 2] = 200;
        image[4 * i + 3] = 255;
    }
    canvas.putImageData(image.data(), 4, 4, 16, -2, -2); // only the lower-right 2 x 2 lands, at (0, 0)
    expectPixel(canvas, 0, 0, {16 * 10, 7, 200, 255}, 0);
    expectPixel(canvas, 1, 1, {16 * 15, 7, 200, 255}, 0);
    expectPixel(canvas, 2, 2, {0, 0, 0, 0}, 0);
    std::vector<uint8_t> out(4 * 4 * 4, 99);
    canvas.getImageData(out.data(), 4, 4, 16, -1, -1);
    EXPECT_EQ(out[0 * 4 + 3], 0); // (-1, -1)
    EXPECT_EQ(out[(1 * 4 + 1) * 4], 160);
    EXPECT_EQ(out[(3 * 4 + 3) * 4 + 3], 0);
    canvas.putImageData(image.data(), 4, 4, 16, 1 << 30, 1 << 30);
    canvas.getImageData(out.data(), 4, 4, 16, INT32_MAX - 1, INT32_MAX - 1);
    EXPECT_EQ(out[0], 0);
    // Premultiplied inside, straight outside: a half-transparent colour reads back as it went in.
    put(canvas, 3, 3, {200, 100, 50, 128});
    expectPixel(canvas, 3, 3, {200, 100, 50, 128}, 0);
}
