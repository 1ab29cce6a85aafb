// Point clouds drawn by OpenGL (llvmpipe under Xvfb): sprites of pointSize 4 cover 4 x 4 pixels, and the height
// clip range hides the points outside it.
#include "PointCloudTestSupport.h"
#include "SharedContext.h"

#include "Tulm/OrthoRender.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/Scene.h>
#include <filament/View.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace filament;
using namespace filament::math;

namespace {

constexpr uint32_t W = 48, H = 48;

class PointCloudGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (context->getEngine()) {
            installPointCloudServices(*context);
        }
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }

    void SetUp() override {
        engine = context->getEngine();
        if (!engine) {
            GTEST_SKIP() << "no OpenGL display";
        }
        // Three white points along x at height 0 and one at height 1, 5 units ahead of a camera at the origin.
        const std::string path = folder.write(
            "row.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 4\nHEIGHT 1\n"
                       "POINTS 4\nDATA ascii\n-1 0 -5\n0 0 -5\n1 0 -5\n0 1 -5\n");
        cloud = Tulm::PointCloud::create(context, path.c_str());
        ASSERT_NE(cloud, nullptr);
        screen = new Tulm::Screen(context);
        screen->setViewport(0, 0, W, H);
        screen->getCamera()->setCustomProjection(mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100.0), 0.1, 100.0);
        screen->getCamera()->setModelMatrix(mat4());
        cloud->setParent(screen->getScene()->getRoot());

        shot = std::make_unique<OrthoRender>(engine, W, H);
        shot->view->setCamera(screen->getCamera()->getCamera());
    }

    void TearDown() override {
        if (!engine) {
            return;
        }
        if (cloud) {
            shot->scene->remove(cloud->getEntity());
            cloud->destroy();
        }
        context->destroy(screen);
        shot.reset();
    }

    // Runs the cloud's visit, renders it, and returns the pixels, bottom row first.
    std::vector<uint8_t> render() {
        cloud->applyMaterial();
        cloud->endFrame();
        screen->prepare();
        shot->scene->remove(cloud->getEntity());
        shot->scene->addEntity(cloud->getEntity());
        return shot->render();
    }

    struct Lit {
        int count = 0;
        int widest = 0; // the longest run of lit pixels in a row
        uint32_t minY = H, maxY = 0;
    };
    static Lit lit(const std::vector<uint8_t>& pixels) {
        Lit result;
        for (uint32_t y = 0; y < H; ++y) {
            int run = 0;
            for (uint32_t x = 0; x < W; ++x) {
                if (pixels[(y * W + x) * 4] > 200) {
                    ++result.count;
                    result.widest = std::max(result.widest, ++run);
                    result.minY = std::min(result.minY, y);
                    result.maxY = std::max(result.maxY, y);
                } else {
                    run = 0;
                }
            }
        }
        return result;
    }

    static inline Tulm::Context* context = nullptr;
    pointcloudtest::TempFolder folder;
    Engine* engine = nullptr;
    Tulm::PointCloud* cloud = nullptr;
    Tulm::Screen* screen = nullptr;
    std::unique_ptr<OrthoRender> shot;
};

TEST_F(PointCloudGL, SpritesTakeThePointSizeAndTheClipRangeHidesPoints) {
    cloud->display.pointSize = 4.0f;
    cloud->display.opacity = 1.0f;
    const Lit all = lit(render());
    // Four separate sprites of 4 x 4 pixels.
    EXPECT_EQ(all.count, 4 * 16);
    EXPECT_EQ(all.widest, 4);

    // Only the point at height 1 is inside 0.5 .. 2; it sits above the centre row.
    cloud->display.clipRangeY = {0.5f, 2.0f};
    const Lit high = lit(render());
    EXPECT_EQ(high.count, 16);
    EXPECT_GT(high.minY, H / 2);
    EXPECT_EQ(high.maxY - high.minY, 3u);

    // The offset moves the range onto the three points at height 0.
    cloud->display.rangeOffset = {0.0f, -1.25f, 0.0f};
    EXPECT_EQ(lit(render()).count, 3 * 16);

    cloud->display.pointSize = 2.0f;
    cloud->display.rangeOffset = {0.0f, 0.0f, 0.0f};
    cloud->display.clipRangeY = {-2.0f, 2.0f};
    const Lit small = lit(render());
    EXPECT_EQ(small.count, 4 * 4);
    EXPECT_EQ(small.widest, 2);
}

} // namespace
