// Info panels drawn off screen under Xvfb: each panel type against its reference image, anchors, the appearance
// animation, text seen from behind, and pictures the right way up.
#include "InfoPanelTestSupport.h"
#include "TestPaths.h"
#include "SharedContext.h"

#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Offscreen.h"
#include "Tulm/HeadlessWindow.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/SceneVisitor.h"

#include <filament/Engine.h>
#include <filament/Renderer.h>
#include <filament/SwapChain.h>
#include <math/mat4.h>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <string>
#include <vector>

using Tulm::Carto::InfoPanel;
using namespace filament::math;

namespace {

constexpr int kSize = 128;

struct Image {
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * kSize + size_t(x)) * 4]; }
};

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A 64 x 64 PNG: red over its top half, blue under it.
std::vector<uint8_t> redOverBlue() {
    std::vector<uint8_t> rgba(64 * 64 * 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &rgba[size_t(y * 64 + x) * 4];
            p[0] = y < 32 ? 255 : 0;
            p[2] = y < 32 ? 0 : 255;
            p[3] = 255;
        }
    }
    std::vector<uint8_t> png;
    stbi_write_png_to_func(appendBytes, &png, 64, 64, 4, rgba.data(), 64 * 4);
    return png;
}

class InfoPanelGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (!context->getEngine()) {
            return;
        }
        installCartoServices(*context);
        window.open(context, 64, 64);
        InfoPanel::loadStyles(context);
        visitor = new Tulm::SceneVisitor(context);
    }
    static void TearDownTestSuite() {
        delete visitor;
        visitor = nullptr;
        if (context->getEngine()) {
            window.close(context);
        }
        delete context;
        context = nullptr;
    }
    void SetUp() override {
        if (!context->getEngine()) {
            GTEST_SKIP() << "no OpenGL display";
        }
    }
    void TearDown() override {
        for (InfoPanel* p : made) {
            context->destroy(p);
        }
    }

    InfoPanel* panel(int type, const std::string& text) { return makePanel(context, *visitor, type, text, made); }

    // The panel seen straight on (or from behind) through an orthographic camera over [-half, half] about
    // (cx, cy), on a dark green ground; rows top first.
    Image render(InfoPanel* p, double cx, double cy, double half, bool fromBehind = false) {
        const utils::Entity entity = p->getRenderableEntity();
        auto* target = Tulm::Offscreen::create(context, &entity, 1, kSize, kSize, true, 0.0f, 0.2f, 0.0f, 1.0f);
        Tulm::Camera* camera = target->getCamera();
        camera->setCustomProjection(mat4::ortho(-half, half, -half, half, 0.1, 10), 0.1, 10);
        const double z = fromBehind ? -5.0 : 5.0;
        camera->setModelMatrix(mat4::lookAt(double3{cx, cy, z}, double3{cx, cy, 0}, double3{0, 1, 0}));
        target->render();
        Image image;
        target->readPixels(
            [&](int w, int h, int c, const uint8_t* px) { image.pixels.assign(px, px + size_t(w) * h * c); }, true);
        context->getEngine()->flushAndWait();
        delete target;
        return image;
    }
    // The panel framed about its own box.
    Image render(InfoPanel* p) {
        const Tulm::Node::Bounds b = p->localBounds();
        return render(p, b.center[0], b.center[1], std::max(b.halfExtent[0], b.halfExtent[1]) * 1.1);
    }

    // The clear colour goes to the target as it is: (0, 51, 0).
    static bool isGround(const uint8_t* p) { return p[0] < 8 && p[2] < 8 && std::abs(int(p[1]) - 51) < 8; }

    static Tulm::Context* context;
    static inline HeadlessWindow window;
    static Tulm::SceneVisitor* visitor;
    std::vector<InfoPanel*> made;
};

Tulm::Context* InfoPanelGL::context = nullptr;
Tulm::SceneVisitor* InfoPanelGL::visitor = nullptr;

} // namespace

TEST_F(InfoPanelGL, EveryTypeMatchesItsReferenceImage) {
    const auto picture = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::FRAME_202);
    const bool update = std::getenv("VELMORA_UPDATE_REFERENCE") != nullptr;
    for (int type = 200; type <= 207; ++type) {
        SCOPED_TRACE(type);
        InfoPanel* p = panel(type, type == 201 ? "Info" : "Platform 2\nTrains");
        if (!p->getImageSlots().empty()) {
            p->setImageData(picture.data(), picture.size(), 0, true);
            p->accept(*visitor, 0.0f);
        }
        const Image image = render(p);
        ASSERT_EQ(image.pixels.size(), size_t(kSize) * kSize * 4);
        const std::string reference = std::string(VELMORA_TEST_DATA) + "/carto/panel_" + std::to_string(type) + ".png";
        if (update) {
            ASSERT_TRUE(stbi_write_png(reference.c_str(), kSize, kSize, 4, image.pixels.data(), kSize * 4));
            continue;
        }
        int w = 0, h = 0, channels = 0;
        stbi_uc* expected = stbi_load(reference.c_str(), &w, &h, &channels, 4);
        ASSERT_NE(expected, nullptr) << reference;
        ASSERT_EQ(w, kSize);
        ASSERT_EQ(h, kSize);
        // Rasterisation and filtering move single channels a few steps; a wrong mesh, cut or material moves
        // whole borders, tails and glyphs.
        size_t off = 0;
        double total = 0;
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            const int d = std::abs(int(image.pixels[i]) - int(expected[i]));
            total += d;
            off += d > 32;
        }
        stbi_image_free(expected);
        EXPECT_LT(total / double(image.pixels.size()), 2.0) << "mean channel difference";
        EXPECT_LT(double(off) / double(image.pixels.size()), 0.01) << "channels that differ by more than 32";
    }
    if (update) {
        GTEST_SKIP() << "references written";
    }
}

TEST_F(InfoPanelGL, AnchorsPutTheOriginAtAnEdge) {
    // Seen about the origin: 203 lies up and to the left of it, 204 only above it.
    struct Case {
        int type;
        bool right;
    };
    for (const Case& c : {Case{203, true}, Case{204, false}}) {
        SCOPED_TRACE(c.type);
        InfoPanel* p = panel(c.type, "Exit");
        const Image image = render(p, 0.0, 0.0, 1.0);
        size_t left = 0, rightSide = 0, above = 0, below = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (isGround(image.at(x, y))) {
                    continue;
                }
                (x < kSize / 2 ? left : rightSide) += 1;
                (y < kSize / 2 ? above : below) += 1;
            }
        }
        EXPECT_GT(above, 500u);
        EXPECT_LT(below, 10u) << "nothing under the origin";
        if (c.right) {
            EXPECT_LT(rightSide, 10u) << "nothing right of the origin";
        } else {
            EXPECT_GT(rightSide, 200u);
            EXPECT_GT(left, 200u);
        }
    }
}

TEST_F(InfoPanelGL, AppearanceEndsAtFullSizeAndIdleHidesThePanel) {
    // The tween manager drops the tweens of a destroyed target at its next update, by address: let it forget the
    // panels of the tests before, whose memory a new panel may take.
    context->getTweenManager()->update(0.0f);
    InfoPanel* p = panel(201, "Hi");
    const Image still = render(p);
    p->play("Idle", 0);
    const Image idle = render(p);
    size_t shown = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            shown += !isGround(idle.at(x, y));
        }
    }
    EXPECT_LT(shown, 4u) << "idle scales the panel to nothing";
    p->play("Appearance", 0);
    for (int i = 0; i < 15; ++i) {
        context->getTweenManager()->update(0.1f);
    }
    const Image appeared = render(p);
    size_t differ = 0;
    for (size_t i = 0; i < still.pixels.size(); ++i) {
        differ += std::abs(int(still.pixels[i]) - int(appeared.pixels[i])) > 8;
    }
    EXPECT_LT(differ, 20u) << "the end of the appearance is the panel at scale 1";
}

TEST_F(InfoPanelGL, TextReadsUnmirroredFromBehind) {
    InfoPanel* p = panel(202, "F");
    p->setFillColor({1, 0, 0, 1}, 0);
    p->setTextSize(0, 0.3f);
    p->accept(*visitor, 0.0f);
    // Framed about the glyph, which the centred alignment puts on x = 0.
    float low = 1e9f, high = -1e9f;
    for (const auto& v : p->builtVertices()) {
        if (v.z > 0.0f) {
            low = std::min(low, v.y);
            high = std::max(high, v.y);
        }
    }
    const double middle = (low + high) / 2.0;
    const Image front = render(p, 0.0, middle, 0.2);
    const Image back = render(p, 0.0, middle, 0.2, true);
    // Red text on the blue frame: the same mask from both sides, which the mirror image of an F is not.
    auto red = [](const uint8_t* px) { return px[0] > 160 && px[1] < 80 && px[2] < 80; };
    size_t same = 0, mirrored = 0, count = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const bool f = red(front.at(x, y));
            count += f;
            same += f && red(back.at(x, y));
            mirrored += f && red(back.at(kSize - 1 - x, y));
        }
    }
    ASSERT_GT(count, 30u) << "the F is drawn";
    EXPECT_GT(double(same) / double(count), 0.8);
    EXPECT_LT(double(mirrored) / double(count), 0.6);
    // 201 draws no back face: from behind nothing of it shows.
    InfoPanel* flat = panel(201, "F");
    const Image behind = render(flat, 0.0, 0.0, 0.5, true);
    size_t shown = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            shown += !isGround(behind.at(x, y));
        }
    }
    EXPECT_LT(shown, 4u);
}

TEST_F(InfoPanelGL, PicturesStandTheRightWayUp) {
    InfoPanel* p = panel(205, "");
    const std::vector<uint8_t> png = redOverBlue();
    p->setImageData(png.data(), png.size(), 0, true);
    p->setUseRoundedBorder(false);
    p->accept(*visitor, 0.0f);
    const Image image = render(p);
    // The image quad spans the middle of the view: its upper part red, its lower part blue.
    const uint8_t* upper = image.at(kSize / 2, kSize / 2 - 12);
    const uint8_t* lower = image.at(kSize / 2, kSize / 2 + 12);
    EXPECT_GT(upper[0], 200);
    EXPECT_LT(upper[2], 60);
    EXPECT_GT(lower[2], 200);
    EXPECT_LT(lower[0], 60);
    // Without its frame the panel shows only its picture.
    p->setUseFrame(false);
    p->accept(*visitor, 0.0f);
    const Image bare = render(p);
    EXPECT_TRUE(isGround(bare.at(2, kSize / 2))) << "no frame beside the picture";
    EXPECT_GT(bare.at(kSize / 2, kSize / 2 - 12)[0], 200);
}

TEST_F(InfoPanelGL, AFrameThatDoesNotDecodeDrawsTheDefaultTexture) {
    static const uint8_t junk[] = "no image here";
    InfoPanel::registerFrameImage(context, {150, junk, sizeof(junk), 1});
    // No style for 150: the construction's size (1 x 1, borders 0.3) and no text, on the context's white texel.
    InfoPanel* p = panel(150, "");
    ASSERT_EQ(p->renderableCount(), 1u);
    const Image image = render(p, 0.0, 0.0, 1.0);
    const uint8_t* middle = image.at(kSize / 2, kSize / 2);
    EXPECT_GT(middle[0], 245);
    EXPECT_GT(middle[1], 245);
    EXPECT_GT(middle[2], 245);
    EXPECT_TRUE(isGround(image.at(kSize / 2, 4))) << "0.6 m high: nothing at the top of the view";
    InfoPanel::unregisterFrameImage(context, 150);
}
