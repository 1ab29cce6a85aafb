// The geometry items' stand-in drawing: one renderable per layer under the layer's node, what it is given (fills,
// rings, lines, points in the layer's colour, relative to its centre) and when it is made again.
#include "studio/editing/GeometryStandIn.h"
#include "GeometryFixture.h"
#include "studio/editing/GeometryLayerNode.h"
#include "studio/document/ColorRGBA8.h"
#include "studio/document/ItemNode.h"

#include "Tulm/Format/ShapeFileNode.h"
#include "Tulm/Format/ShapePartRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace GeometryTests;
using Tulm::Format::ShapePartGeometry;

namespace {

// Keeps every geometry it is given instead of drawing it.
class RecordingRenderer : public Tulm::Format::ShapePartRenderer {
public:
    class Renderable : public Tulm::Format::ShapePartRenderable {
    public:
        // Style changes are dropped, so the tests see only the colours that a part carried when it
        // was handed to build().
        void setStyle(const filament::math::float4&) override {}
    };
    // Each call appends one copy of the part, so parts.size() counts the builds and parts.back()
    // is the newest one.
    std::unique_ptr<Tulm::Format::ShapePartRenderable> build(Tulm::Context&, utils::Entity,
                                                             const ShapePartGeometry& part) override {
        parts.push_back(part);
        return std::make_unique<Renderable>();
    }
    // In build order and not emptied during a test, so index 0 stays the first build.
    std::vector<ShapePartGeometry> parts;
};

class GeometryStandInTest : public GeometryFixture {
protected:
    // The renderer member already exists when this body runs, so its address can be registered.
    // The three colour channels differ, which makes a swapped channel show up in the packed
    // colours.
    GeometryStandInTest() {
        Tulm::Format::ShapeFileNode::setPartRenderer(&renderer);
        layer->color = float3(1.0f, 0.5f, 0.0f);
    }
    ~GeometryStandInTest() override {
        standIn.clear();
        Tulm::Format::ShapeFileNode::setPartRenderer(nullptr);
    }
    // An edit as the editor makes it: the shape changed, then the frame's update.
    void edited(GeometryItem* item) {
        // The tests write straight into the feature's vertices, so the flag that reports the
        // change has to be raised by hand before update().
        item->pendingFlags |= GeometryItem::ShapeChanged;
        item->update();
    }

    RecordingRenderer renderer;
    // Declared after the renderer and therefore destroyed before it.
    GeometryStandIn standIn;
};

} // namespace

TEST_F(GeometryStandInTest, EachLayersGeometryIsOneRenderableUnderTheLayersNode) {
    addShape(square(10, 20, 4));
    addShape(lines({{{0, 0}, {2, 0}, {2, 2}}, {{5, 5}, {6, 6}}}));
    Feature marks;
    marks.featureType = Tulm::Impl::FeatureType::Points;
    const Feature::Vertex points[] = {ground(1, 1), ground(3, 1)};
    Feature::appendSegment(marks, Tulm::Impl::SegmentType::PointSet, points, 2);
    addShape(marks);
    Layer* empty = addLayer(stage, LayerType::Shape, "empty");
    frame();

    standIn.update(project);
    ASSERT_EQ(renderer.parts.size(), 1u) << "one renderable for the layer with geometry, none for the empty one";
    EXPECT_EQ(standIn.nodeOf(empty), nullptr);
    const GeometryLayerNode* node = standIn.nodeOf(layer);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), layer->getNode()) << "the layer's visibility and place hold for it";
    EXPECT_TRUE(node->draws());

    const ShapePartGeometry& part = renderer.parts[0];
    // The box of every vertex, (0, 0, -0) to (14, 0, -24) on the ground plane, around its centre.
    EXPECT_EQ(part.translation, double3(7.0, 0.0, -12.0));
    // The node's bounds are not relative to the centre: x runs from 0 to 14, so the middle is 7,
    // and z from -24 to 0, so the half extent is 12.
    EXPECT_EQ(node->localBounds().center[0], 7.0);
    EXPECT_EQ(node->localBounds().halfExtent[2], 12.0);
    // A ring of 4 corners gives 4 - 2 = 2 triangles, hence 6 indices over 4 shared vertices. Lines
    // and points add nothing to the fill.
    EXPECT_EQ(part.triangleIndices.size(), 6u) << "the square's two triangles";
    EXPECT_EQ(part.triangleVertices.size(), 4u);
    // Polylines follow the order in which the items were added. The ring is marked closed instead
    // of repeating its first corner, so it counts 4 vertices and not 5.
    ASSERT_EQ(part.polylines.size(), 3u) << "the square's ring and the two lines";
    EXPECT_TRUE(part.polylines[0].closed);
    EXPECT_EQ(part.polylines[0].count, 4u);
    EXPECT_FALSE(part.polylines[1].closed);
    EXPECT_EQ(part.polylines[1].count, 3u);
    EXPECT_EQ(part.polylines[2].count, 2u);
    // The corner (10, 20) is stored as (10, 0, -20). Less the translation (7, 0, -12) that leaves
    // (3, 0, -8).
    EXPECT_EQ(part.lineVertices[part.polylines[0].first], float3(10.0f - 7.0f, 0.0f, -20.0f + 12.0f));
    EXPECT_EQ(part.points.size(), 2u);
    const uint32_t orange = toRGBA8(1.0f, 0.5f, 0.0f);
    EXPECT_EQ(part.lineColor, orange);
    // The low three bytes hold the colour, which fill and lines share. The top byte is the alpha,
    // checked on its own below.
    EXPECT_EQ(part.fillColor & 0x00FFFFFFu, orange & 0x00FFFFFFu);
    EXPECT_LT(part.fillColor >> 24, 255u) << "the fill lets the grid through";
}

TEST_F(GeometryStandInTest, ARenderableIsMadeAgainOnlyWhenItsGeometryChanges) {
    GeometryItem* first = addShape(square(0, 0, 2));
    GeometryItem* second = addShape(square(5, 0, 2));
    frame();
    standIn.update(project);
    ASSERT_EQ(standIn.builds(), 1u);
    const GeometryLayerNode* made = standIn.nodeOf(layer);

    // Updated once right away and once after a frame, since neither a repeated call nor a passing
    // frame may count as a change.
    standIn.update(project);
    frame();
    standIn.update(project);
    EXPECT_EQ(standIn.builds(), 1u) << "nothing changed";
    EXPECT_EQ(standIn.nodeOf(layer), made);

    // With this corner at -1 and the second square ending at 7, x runs from -1 to 7 and the new
    // centre is (-1 + 7) / 2 = 3.
    first->shape()->feature.vertices[0] = ground(-1, -1);
    edited(first);
    standIn.update(project);
    EXPECT_EQ(standIn.builds(), 2u) << "a vertex moved";
    EXPECT_EQ(renderer.parts.back().translation.x, 3.0);

    second->setRemoved(true);
    standIn.update(project);
    ASSERT_EQ(standIn.builds(), 3u) << "an item removed";
    EXPECT_EQ(renderer.parts.back().polylines.size(), 1u);
    second->setRemoved(false);
    standIn.update(project);
    EXPECT_EQ(standIn.builds(), 4u) << "and put back";
    EXPECT_EQ(renderer.parts.back().polylines.size(), 2u);

    layer->color = float3(0.0f, 0.0f, 1.0f);
    layer->touch();
    standIn.update(project);
    EXPECT_EQ(standIn.builds(), 5u) << "the layer's colour changed";
    EXPECT_EQ(renderer.parts.back().lineColor, toRGBA8(0.0f, 0.0f, 1.0f));

    // With both items gone the layer loses its node without a build, so the counter stays at 5.
    first->setRemoved(true);
    second->setRemoved(true);
    standIn.update(project);
    EXPECT_EQ(standIn.nodeOf(layer), nullptr) << "nothing left to show";
    EXPECT_EQ(standIn.builds(), 5u);

    first->setRemoved(false);
    standIn.update(project);
    ASSERT_NE(standIn.nodeOf(layer), nullptr);
    standIn.update(nullptr);
    EXPECT_EQ(standIn.layerCount(), 0u) << "no project, nothing shown";
}
