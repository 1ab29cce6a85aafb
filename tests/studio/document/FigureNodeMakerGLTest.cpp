// An image item's picture drawn by OpenGL (llvmpipe under Xvfb), seen from above with north up: the PNG shows
// upright over its 12.8 m by 9.6 m (the 2 by 2 quad scaled by a centimetre a pixel), in the colours ImageMagick decodes from the same file, and its opacity blends
// it over the background.
#include "ImageItemFixture.h"
#include "Tulm/OrthoRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace DocumentTree;

namespace {

// The file's pixels as ImageMagick decodes them, RGBA rows top first; empty without the tool.
std::vector<uint8_t> decodeWithImageMagick(const std::string& path, size_t bytes) {
    std::vector<uint8_t> pixels(bytes);
    FILE* pipe = ::popen(("convert '" + path + "' -depth 8 rgba:-").c_str(), "r");
    if (!pipe) {
        return {};
    }
    const size_t got = std::fread(pixels.data(), 1, bytes, pipe);
    const bool ended = std::fgetc(pipe) == EOF;
    if (::pclose(pipe) != 0 || got != bytes || !ended) {
        return {};
    }
    return pixels;
}

// sRGB byte to linear light; the read-back view writes linear values (no post-processing).
double linear(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

class FigureNodeMakerGL : public ImageItemFixture {
protected:
    FigureNodeMakerGL() : ImageItemFixture(1) {}
};

TEST_F(FigureNodeMakerGL, ThePictureShowsUprightInItsColoursAtItsOpacity) {
    if (!drawing) {
        GTEST_SKIP() << "no OpenGL display";
    }
    uint32_t w = 0, h = 0;
    if (!pngSize(kReferencePng, w, h)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    const std::vector<uint8_t> image = decodeWithImageMagick(kReferencePng, size_t(w) * h * 4);
    if (image.empty()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    ImageItem* item = show(kReferencePng);
    ASSERT_NE(item->figure, nullptr);
    ASSERT_EQ(item->figure->getParent(), item->getNode());

    // Five image pixels to a view pixel, the view exactly over the picture.
    constexpr uint32_t W = 128, H = 96;
    const double3 clear(0, 0, 1);
    OrthoRender view(drawing->getEngine(), W, H, float4(float3(clear), 1));
    view.scene->addEntity(*item->figure->renderables());
    view.look(double3(0, 10, 0), double3(0.0), double3(0, 0, -1), -6.4, 6.4, -4.8, 4.8);

    // Where the picture is (within a step or two) the same all around a view pixel's centre, the view shows that
    // colour.
    auto uniformAround = [&](uint32_t ix, uint32_t iy) {
        const uint8_t* c = &image[(size_t(iy) * w + ix) * 4];
        for (uint32_t y = iy - 3; y <= iy + 3; ++y) {
            for (uint32_t x = ix - 3; x <= ix + 3; ++x) {
                const uint8_t* n = &image[(size_t(y) * w + x) * 4];
                for (int k = 0; k < 4; ++k) {
                    if (std::abs(int(n[k]) - int(c[k])) > 2) {
                        return false;
                    }
                }
            }
        }
        return true;
    };
    for (float opacity : {1.0f, 0.5f, 0.0f}) {
        item->opacity = opacity;
        item->pendingFlags |= ImageItem::OpacityChanged;
        frame();
        const std::vector<uint8_t> pixels = view.render();
        int checked = 0, red = 0, clearShown = 0, misses = 0;
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                // View rows count up from the bottom, the picture's rows down from its north edge.
                const auto ix = uint32_t((x + 0.5) * w / W);
                const auto iy = uint32_t((H - 1 - y + 0.5) * h / H);
                if (ix < 3 || iy < 3 || ix + 3 >= w || iy + 3 >= h || !uniformAround(ix, iy)) {
                    continue;
                }
                const uint8_t* c = &image[(size_t(iy) * w + ix) * 4];
                const double covered = c[3] / 255.0 * opacity;
                ++checked;
                red += c[0] > 150 && c[1] < 50 && c[3] == 255;
                clearShown += c[3] == 0;
                const uint8_t* p = view.at(pixels, x, y);
                for (int k = 0; k < 3; ++k) {
                    const double expected = 255 * (linear(c[k]) * c[3] / 255.0 * opacity + clear[k] * (1 - covered));
                    if (std::abs(p[k] - expected) > 6 && misses++ < 5) {
                        ADD_FAILURE() << "opacity " << opacity << ", view " << x << ", " << y << " (picture " << ix
                                      << ", " << iy << ") channel " << k << ": " << int(p[k]) << ", expected "
                                      << expected;
                    }
                }
            }
        }
        EXPECT_EQ(misses, 0) << "opacity " << opacity;
        EXPECT_GT(checked, int(W * H / 2)) << "most of the view is compared";
        EXPECT_GT(red, 2) << "the red bar (right of the centre, not mirrored) is among them";
        EXPECT_GT(clearShown, 100) << "and the transparent margins";
    }
}

} // namespace
