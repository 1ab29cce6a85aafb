// Potree sets drawn by OpenGL (llvmpipe under Xvfb) with their own material: a point is sized by the finest drawn
// node that holds it, so a root's point shrinks once the child node over it is drawn while one beside it keeps its
// size; and the height clip range keeps a point at 2 and hides one at 2.001.
#include "PointCloudGLSuite.h"
#include "PotreeTestSupport.h"

#include "Tulm/PointCloud/PointCloudImplPotree.h"

#include <chrono>
#include <thread>

using namespace filament::math;

namespace {

constexpr uint32_t W = 64, H = 64;

class PotreeGL : public PointCloudGLSuite<W, H> {
protected:
    // A narrow view (a tenth of the depth either way): at depth 12 it spans 2.4 units.
    void SetUp() override { open(mat4::frustum(-0.01, 0.01, -0.01, 0.01, 0.1, 1000.0), 0.1, 1000.0); }

    void load(const std::string& path) {
        show(Tulm::PointCloud::create(context, path.c_str()));
        ASSERT_NE(dynamic_cast<Tulm::PointCloudImplPotree*>(cloud->getImplementation()), nullptr);
        cloud->display.opacity = 1.0f;
    }
    static int widest(const std::vector<uint8_t>& pixels, uint32_t x0, uint32_t x1) {
        return lit(pixels, x0, x1).widest;
    }
};

TEST_F(PotreeGL, PointsShrinkWhereFinerNodesAreDrawn) {
    // A cube of 40 around the view's axis from depth 2 to 42, with children only in its upper-x half. The root's
    // points A (x 0.5) and B (x -0.5) lie at depth 12, A over child 7, B where no child is; a spacing of
    // 0.1765 makes a root's point 8 pixels wide there, a child's 4.
    potreetest::Set set;
    set.min = {-20.0, -20.0, -42.0};
    set.max = {20.0, 20.0, -2.0};
    set.offset = set.min;
    set.spacing = 8.0 / (1.7 * 32.0 / (0.1 * 12.0));
    set.colours = false;
    std::vector<potreetest::Node> nodes = {{0b11110000, {{0.5, 0.3, -12.0}, {-0.5, 0.3, -12.0}}}};
    for (int k = 4; k < 8; ++k) {
        // Child 7 holds one point of its own, up and to the right.
        nodes.push_back({0, k == 7 ? std::vector<double3>{{1.0, 0.6, -12.0}} : std::vector<double3>{}});
    }
    load(potreetest::writeDirectory(folder, "set", set, potreetest::build(set, nodes)));

    cloud->visibility.maxOctreeLevel = 0;
    const std::vector<uint8_t> root = render();
    const int a0 = widest(root, W / 2, W), b0 = widest(root, 0, W / 2);
    EXPECT_GE(a0, 7);
    EXPECT_LE(a0, 9);
    EXPECT_EQ(a0, b0);

    cloud->visibility.maxOctreeLevel = 9;
    // The children's points are read away from the main thread: they come to a later frame.
    const auto* potree = static_cast<Tulm::PointCloudImplPotree*>(cloud->getImplementation());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<uint8_t> finer = render();
    while (potree->renderList().size() < 5 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finer = render();
    }
    ASSERT_EQ(potree->renderList().size(), 5u);
    // The frame that first draws them describes them to the material too; the next one shows the same.
    finer = render();
    // B keeps its size; A and the child's own point take half.
    EXPECT_EQ(widest(finer, 0, W / 2), b0);
    const int a1 = widest(finer, W / 2, W);
    EXPECT_GE(a1, 3);
    EXPECT_LE(a1, 5);
    EXPECT_EQ(lit(finer).count, b0 * b0 + 2 * a1 * a1);
}

TEST_F(PotreeGL, TheHeightRangeKeepsAPointAtItsEndAndHidesOnePast) {
    potreetest::Set set;
    set.min = {-8.0, 0.0, -20.0};
    set.max = {8.0, 16.0, -4.0};
    set.offset = set.min;
    set.spacing = 1.0;
    set.colours = false;
    load(potreetest::writeDirectory(folder, "set", set,
                                    potreetest::build(set, {{0, {{-0.5, 2.0, -12.0}, {0.5, 2.001, -12.0}}}})));
    // Looking along y = 2.
    screen->getCamera()->setModelMatrix(mat4::translation(double3(0.0, 2.0, 0.0)));
    cloud->display.clipRangeY = {-2.0f, 2.0f};
    const std::vector<uint8_t> clipped = render();
    EXPECT_GT(widest(clipped, 0, W / 2), 0);
    EXPECT_EQ(widest(clipped, W / 2, W), 0);
    cloud->display.clipRangeY = {-2.0f, 2.01f};
    const std::vector<uint8_t> both = render();
    EXPECT_GT(widest(both, 0, W / 2), 0);
    EXPECT_GT(widest(both, W / 2, W), 0);
}

} // namespace
