// Point clouds drawn by OpenGL (llvmpipe under Xvfb): sprites of pointSize 4 cover 4 x 4 pixels, and the height
// clip range hides the points outside it.
#include "PointCloudGLSuite.h"

using namespace filament::math;

namespace {

constexpr uint32_t W = 48, H = 48;

class PointCloudGL : public PointCloudGLSuite<W, H> {
protected:
    void SetUp() override {
        open(mat4::frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 100.0), 0.1, 100.0);
        if (!engine) {
            return;
        }
        // Three white points along x at height 0 and one at height 1, 5 units ahead of a camera at the origin.
        const std::string path = folder.write(
            "row.pcd", "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 4\nHEIGHT 1\n"
                       "POINTS 4\nDATA ascii\n-1 0 -5\n0 0 -5\n1 0 -5\n0 1 -5\n");
        show(Tulm::PointCloud::create(context, path.c_str()));
    }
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
