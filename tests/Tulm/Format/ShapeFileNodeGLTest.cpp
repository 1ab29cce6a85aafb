// Shape files drawn by OpenGL (llvmpipe under Xvfb), seen from above with north up: the points of a point
// shapefile land as discs where the file has them (put back in place by the part's transform), a polyline
// shapefile lights its row and nothing else, and the node's style recolours what was drawn.
#include "ShapeFixtures.h"
#include "SharedContext.h"
#include "Tulm/OrthoRender.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Format/ShapeFileNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ShapeFixtures;
using Tulm::Format::ShapeFileNode;
using filament::math::float4;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t W = 48, H = 48;

class ShapeFileNodeGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (context->getEngine()) {
            installSceneServices(*context);
        }
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }

    void SetUp() override {
        if (!context->getEngine()) {
            GTEST_SKIP() << "no OpenGL display";
        }
        if (!hasOgr2ogr()) {
            GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
        }
        view = std::make_unique<OrthoRender>(context->getEngine(), W, H);
        // Looking down the scene's y axis with north (scene -z) up: source (x, y) is at view (x + 24, y + 24).
        view->look({0, 50, 0}, {0, 0, 0}, {0, 0, -1}, -24, 24, -24, 24);
    }
    void TearDown() override {
        for (ShapeFileNode* node : nodes) {
            node->destroy();
        }
        view.reset();
    }

    ShapeFileNode* show(const fs::path& file) {
        ShapeFileNode* node = ShapeFileNode::create(context, file.string());
        nodes.push_back(node);
        for (size_t k = 0; k < node->renderableCount(); ++k) {
            view->scene->addEntity(node->renderables()[k]);
        }
        return node;
    }

    static inline Tulm::Context* context = nullptr;
    std::unique_ptr<OrthoRender> view;
    ScratchFolder folder;
    std::vector<ShapeFileNode*> nodes;
};

} // namespace

TEST_F(ShapeFileNodeGL, PointsLandWhereTheFileHasThem) {
    const fs::path shp = folder / "trees.shp";
    // All in the upper right, so the part's centre (12.5, 12.5) must be put back by its transform.
    ASSERT_TRUE(ogr2ogr(shp,
                        featureCollection({R"({"type":"Point","coordinates":[4.5,4.5]})",
                                           R"({"type":"Point","coordinates":[20.5,20.5]})",
                                           R"({"type":"Point","coordinates":[20.5,4.5]})"}),
                        "-f 'ESRI Shapefile'"));
    ShapeFileNode* node = show(shp);
    ASSERT_EQ(node->renderableCount(), 1u);
    std::vector<uint8_t> pixels = view->render();
    for (auto [x, y] : {std::pair{28u, 28u}, {44u, 44u}, {44u, 28u}}) {
        const uint8_t* p = view->at(pixels, x, y);
        EXPECT_GT(p[0], 200) << x << ", " << y;
        EXPECT_GT(p[1], 200) << x << ", " << y << ": white";
    }
    // 8-pixel discs: dark six pixels away, where no point is, and where the points would be without the centre.
    EXPECT_LT(view->at(pixels, 34, 28)[0], 10);
    EXPECT_LT(view->at(pixels, 28, 44)[0], 10);
    EXPECT_LT(view->at(pixels, 36, 36)[0], 10);
    EXPECT_LT(view->at(pixels, 16, 16)[0], 10);

    node->setStyle(float4(1.0f, 0.0f, 0.0f, 1.0f));
    pixels = view->render();
    const uint8_t* p = view->at(pixels, 44, 44);
    EXPECT_GT(p[0], 200) << "red";
    EXPECT_LT(p[1], 10);
    EXPECT_LT(p[2], 10);
}

TEST_F(ShapeFileNodeGL, APolylineLightsItsRowOnly) {
    const fs::path shp = folder / "roads.shp";
    ASSERT_TRUE(ogr2ogr(shp, featureCollection({R"({"type":"LineString","coordinates":[[-20,0.5],[0,0.5],[20,0.5]]})"}),
                        "-f 'ESRI Shapefile'"));
    ShapeFileNode* node = show(shp);
    ASSERT_EQ(node->renderableCount(), 1u);
    const std::vector<uint8_t> pixels = view->render();
    int lit = 0;
    for (uint32_t x = 8; x < 40; ++x) {
        lit += view->at(pixels, x, 24)[0] > 40;
        EXPECT_LT(view->at(pixels, x, 27)[0], 10) << "three rows off, column " << x;
    }
    EXPECT_GE(lit, 30) << "the line's row";
    EXPECT_LT(view->at(pixels, 2, 24)[0], 10) << "before its start";
    EXPECT_LT(view->at(pixels, 46, 24)[0], 10) << "past its end";
}
