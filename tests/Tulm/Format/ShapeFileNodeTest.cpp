// The shape-file node: parts from each source, the centre kept out of the single-precision vertices, the part
// boxes and the node's bounds, the stop at an undrawn type, and what reaches the renderer.
#include "Tulm/Format/ShapeFileNode.h"
#include "ScopedLogLevel.h"

#include "ShapeFixtures.h"
#include "SharedContext.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Format/ShapePartRenderer.h"
#include "Tulm/Core/Logger.h"

#include <filament/Box.h>
#include <filament/MaterialInstance.h>
#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tulm::Format;
using namespace ShapeFixtures;
using filament::math::double3;
using filament::math::float3;
using filament::math::float4;
namespace fs = std::filesystem;

namespace {

Tulm::Context* context() {
    return sharedContext();
}

// Keeps what every part handed over; its renderables record the styles they were given.
class RecordingRenderer : public ShapePartRenderer {
public:
    // Holds a plain pointer to the recorder's own style list and owns nothing, so a renderable may
    // be styled only while its RecordingRenderer is alive.
    class Renderable : public ShapePartRenderable {
    public:
        explicit Renderable(std::vector<float4>* styles) : styles(styles) {}
        void setStyle(const float4& rgba) override { styles->push_back(rgba); }
        std::vector<float4>* styles;
    };

    // Each call appends one entry to both lists, so parts[i] and entities[i] belong to the same
    // build. The part is copied because the tests read it long after the node has finished with
    // its geometry.
    std::unique_ptr<ShapePartRenderable> build(Tulm::Context&, utils::Entity entity,
                                               const ShapePartGeometry& part) override {
        parts.push_back(part);
        entities.push_back(entity);
        return std::make_unique<Renderable>(&styles);
    }

    std::vector<ShapePartGeometry> parts;
    std::vector<utils::Entity> entities;
    // One list for all renderables, in call order: its size is the number of setStyle calls that
    // reached any part.
    std::vector<float4> styles;
};

class CapturingLogger : public Tulm::Logger {
public:
    void write(const char* line) override { lines.emplace_back(line); }
    // Counts lines, not occurrences: a line that holds the text twice still adds 1.
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& l : lines) {
            n += l.find(text) != std::string::npos;
        }
        return n;
    }
    std::vector<std::string> lines;
};

// Swaps the recording renderer in for every test and destroys the nodes the test made. A test that
// wants the built-in renderer has to undo the swap itself before it calls make.
class ShapeFileNodeTest : public ::testing::Test {
protected:
    void SetUp() override { ShapeFileNode::setPartRenderer(&renderer); }
    // The static renderer pointer is cleared first because it refers to a member of this fixture.
    // The nodes go next, while `renderer` still exists: fixture members are destroyed only after
    // TearDown, so the style pointers held by the renderables stay valid throughout.
    void TearDown() override {
        ShapeFileNode::setPartRenderer(nullptr);
        for (ShapeFileNode* node : nodes) {
            node->destroy();
        }
    }
    // The node is entered in `nodes` for TearDown to destroy, so a test must not destroy it as
    // well.
    ShapeFileNode* make(const fs::path& path) {
        nodes.push_back(ShapeFileNode::create(context(), path.string()));
        return nodes.back();
    }

    RecordingRenderer renderer;
    ScratchFolder folder;
    std::vector<ShapeFileNode*> nodes;
};

} // namespace

TEST_F(ShapeFileNodeTest, KeepsProjectedCoordinatesPreciseByStoringTheCentreInTheTransform) {
    if (!hasOgr2ogr()) {
        GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
    }
    const fs::path shp = folder / "roads.shp";
    // The coordinates are longitude, latitude and height; the reprojection turns the first two
    // into metres of UTM zone 52N. That gives values in the millions, where single precision is
    // too coarse, which is the case this test is about.
    ASSERT_TRUE(ogr2ogr(shp,
                        featureCollection({R"({"type":"LineString","coordinates":[[126.79,36.12,10.0],[126.80,36.13,)"
                                           R"(12.5],[126.81,36.125,15.0]]})",
                                           R"({"type":"MultiLineString","coordinates":[[[126.78,36.10,20.0],)"
                                           R"([126.79,36.11,22.0]],[[126.77,36.10,5.0],[126.775,36.105,6.0]]]})"}),
                        "-f 'ESRI Shapefile' -t_srs EPSG:32652"));
    ShapeFileNode* node = make(shp);
    ASSERT_EQ(node->partCount(), 1u);
    ASSERT_TRUE(node->isPartLoaded(0));

    const Tulm::Node::Bounds bounds = node->localBounds();
    // Source x stays scene x, the height becomes scene y, and source y becomes scene -z. A
    // northing of about 4000 km therefore shows up as a centre near z = -4000000.
    EXPECT_NEAR(bounds.center[0], 300000.0, 5000.0);
    EXPECT_NEAR(bounds.center[1], 13.5, 1e-9); // height: the middle of z 5..22
    EXPECT_NEAR(bounds.center[2], -4000000.0, 5000.0);
    // Half of the height range: (22 - 5) / 2 = 8.5.
    EXPECT_NEAR(bounds.halfExtent[1], 8.5, 1e-9);
    const double3 t = node->partTranslation(0);
    // With a single part, the part's centre and the centre of the node's bounds are the same
    // point. The comparison is exact because both are kept in doubles.
    EXPECT_EQ(t, double3(bounds.center[0], bounds.center[1], bounds.center[2]));

    // The part's entity carries the translation; Filament holds it in floats.
    filament::TransformManager& transforms = *context()->getTransformManager();
    const auto local = transforms.getTransform(transforms.getInstance(node->renderables()[0]));
    // Near 4000000 neighbouring floats are 0.25 apart, so the float matrix can't match the double
    // translation exactly; 0.5 allows for that rounding.
    EXPECT_NEAR(local[3].x, t.x, 0.5);
    EXPECT_NEAR(local[3].z, t.z, 0.5);
    EXPECT_EQ(node->renderableCount(), 1u);
    EXPECT_EQ(renderer.entities.front(), node->renderables()[0]);

    // Every stored vertex lies within the data's extent around zero; put back by the double translation, each is
    // within millimetres of where the source has it, and the multi-line string became two polylines.
    ASSERT_EQ(renderer.parts.size(), 1u);
    const ShapePartGeometry& part = renderer.parts[0];
    // One polyline from the LineString and two from the MultiLineString.
    EXPECT_EQ(part.polylines.size(), 3u);
    for (const float3& v : part.lineVertices) {
        // The vertices are floats and the extent is a double, so a vertex on the very edge may
        // round slightly outside; the millimetre absorbs that.
        EXPECT_LE(std::abs(v.x), bounds.halfExtent[0] + 1e-3);
        EXPECT_LE(std::abs(v.y), bounds.halfExtent[1] + 1e-3);
        EXPECT_LE(std::abs(v.z), bounds.halfExtent[2] + 1e-3);
    }
    // Vertex 1 is the second point of the first line, at height 12.5. It is stored relative to the
    // centre 13.5, as -1, and adding t.y brings back 12.5.
    EXPECT_NEAR(double(part.lineVertices[1].y) + t.y, 12.5, 1e-4);
    EXPECT_EQ(part.box.halfExtent[1], bounds.halfExtent[1]);
    EXPECT_FALSE(part.polylines[0].closed);

    node->setStyle(float4(1.0f, 0.5f, 0.25f, 0.75f));
    // Exactly one entry means that the call reached the single part once and that building the
    // node had not set a style through the renderable.
    ASSERT_EQ(renderer.styles.size(), 1u);
    EXPECT_EQ(renderer.styles[0], float4(1.0f, 0.5f, 0.25f, 0.75f));
}

TEST_F(ShapeFileNodeTest, AThreeLayerHdf5FileGivesThreePartsAndTheUnionOfTheirBoxes) {
    if (!hasH5py()) {
        GTEST_SKIP() << "python3-h5py is not installed for /usr/bin/python3";
    }
    // argv[0] is the path of make.py in the scratch folder, so the replace puts city.h5shp beside
    // it. A layer record reads type, object count, first object number, minimum, maximum: the
    // second layer has 2 objects starting at number 1, so it owns #1 and #2, and the third starts
    // at #3.
    ASSERT_TRUE(python(folder.path(), std::string(h5shpPrelude()) + R"PY(
with h5py.File(sys.argv[0].replace('make.py', 'city.h5shp'), 'w') as f:
    layers(f, [(13, 1, 0, (0, 0, 0), (10, 10, 2)), (1, 2, 1, (20, 20, 0), (30, 40, 0)), (15, 1, 3, (-4, -4, 0), (-2, -2, 6))])
    shape(f, 0, 13, [0, 5, 10], [0, 5, 10], [0, 1, 2])
    shape(f, 1, 1, [20], [20], [0])
    shape(f, 2, 1, [30], [40], [0])
    shape(f, 3, 15, [-4, -2, -2, -4], [-4, -4, -2, -2], [0, 0, 6, 6])
)PY"));
    ShapeFileNode* node = make(folder / "city.h5shp");
    ASSERT_EQ(node->partCount(), 3u);
    EXPECT_EQ(node->renderableCount(), 3u);
    ASSERT_EQ(renderer.parts.size(), 3u);
    EXPECT_EQ(renderer.parts[0].polylines.size(), 1u);
    EXPECT_EQ(renderer.parts[1].points.size(), 2u);
    ASSERT_EQ(renderer.parts[2].polylines.size(), 1u);
    // The four vertices don't repeat the first one; the ring is closed by the flag and not by a
    // duplicate vertex.
    EXPECT_TRUE(renderer.parts[2].polylines[0].closed);
    // Points keep their place relative to the part's centre (25, 0, -30): (20, 20) is at (-5, 0, 10).
    EXPECT_EQ(renderer.parts[1].points[0], float3(-5.0f, 0.0f, 10.0f));
    // The middle of the layer's box: x (20 + 30) / 2 = 25 and y (20 + 40) / 2 = 30, which becomes
    // z = -30.
    EXPECT_EQ(node->partTranslation(1), double3(25.0, 0.0, -30.0));
    // Source half extents (x, y, z) become scene half extents (x, z, y).
    const Tulm::Node::Bounds box = node->partBox(1);
    EXPECT_EQ(box.halfExtent[0], 5.0);
    EXPECT_EQ(box.halfExtent[1], 0.0);
    EXPECT_EQ(box.halfExtent[2], 10.0);

    // The node's bounds cover all three parts: x -4..30, height 0..6, south -40..4.
    const Tulm::Node::Bounds bounds = node->localBounds();
    // No single part reaches all of these limits: -4, 6 and the southern 4 come from the third
    // layer, 30 and -40 from the second. Source y = -4 is scene z = 4, so the smallest source y
    // gives the largest z.
    EXPECT_DOUBLE_EQ(bounds.center[0] - bounds.halfExtent[0], -4.0);
    EXPECT_DOUBLE_EQ(bounds.center[0] + bounds.halfExtent[0], 30.0);
    EXPECT_DOUBLE_EQ(bounds.center[1] + bounds.halfExtent[1], 6.0);
    EXPECT_DOUBLE_EQ(bounds.center[2] - bounds.halfExtent[2], -40.0);
    EXPECT_DOUBLE_EQ(bounds.center[2] + bounds.halfExtent[2], 4.0);
}

TEST_F(ShapeFileNodeTest, AnUndrawnTypeStopsItsPartWithOneMessage) {
    if (!hasOgr2ogr()) {
        GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
    }
    const fs::path shp = folder / "trees.shp";
    // Two features are written so that the test can tell one message per part from one per object:
    // loading has to stop at the first.
    ASSERT_TRUE(ogr2ogr(shp,
                        featureCollection({R"({"type":"MultiPoint","coordinates":[[1,2],[3,4]]})",
                                           R"({"type":"MultiPoint","coordinates":[[5,6]]})"}),
                        "-f 'ESRI Shapefile'"));
    auto* sink = new CapturingLogger();
    Tulm::Logger::install(sink);
    int messages = 0;
    ShapeFileNode* node = nullptr;
    {
        ScopedLogLevel debug(Tulm::Logger::DEBUG); // the message is a DEBUG line
        node = make(shp);
        // The lines are counted while the capturing logger is still installed and the count is
        // kept in `messages`; `sink` isn't touched again after the next install.
        messages = sink->count("Format::ShapeFileNode::loadShapeObjects() -> error occured at asset.index");
    }
    Tulm::Logger::install(new Tulm::Logger());
    EXPECT_EQ(messages, 1);
    // The part is still counted although nothing of it was loaded, so callers have to ask
    // isPartLoaded and can't rely on partCount alone.
    EXPECT_EQ(node->partCount(), 1u);
    EXPECT_FALSE(node->isPartLoaded(0));
    EXPECT_TRUE(renderer.parts.empty());
    const Tulm::Node::Bounds bounds = node->localBounds();
    // A part that failed to load adds no box, although the file has coordinates up to (5, 6); the
    // node's bounds stay at zero size around the origin.
    EXPECT_EQ(bounds.halfExtent[0], 0.0);
    EXPECT_EQ(bounds.center[0], 0.0);
}

TEST_F(ShapeFileNodeTest, FilesThatDoNotOpenGiveANodeWithoutContent) {
    writeText(folder / "broken.shp", "not a shapefile");
    writeText(folder / "broken.h5shp", "not hdf5");
    writeText(folder / "broken.sqlite", "not sqlite");
    // The last two names are never written, so the loop covers paths with no file behind them as
    // well as files with unreadable content.
    for (const char* name : {"broken.shp", "broken.h5shp", "broken.sqlite", "missing.shp", "plain.txt"}) {
        ShapeFileNode* node = make(folder / name);
        EXPECT_EQ(node->partCount(), 0u) << name;
        EXPECT_EQ(node->renderableCount(), 0u) << name;
        // Without content the array pointer is null, so renderableCount has to bound any loop over
        // it.
        EXPECT_EQ(node->renderables(), nullptr) << name;
    }
    EXPECT_TRUE(renderer.parts.empty());
}

TEST_F(ShapeFileNodeTest, TheBuiltInRendererBakesEachPartIntoARenderableItsModelOwns) {
    if (!hasOgr2ogr()) {
        GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
    }
    // Undoes what SetUp installed. This has to come before the first make, since the parts are
    // built while the node is created.
    ShapeFileNode::setPartRenderer(nullptr);
    const fs::path roads = folder / "roads.shp";
    ASSERT_TRUE(ogr2ogr(roads,
                        featureCollection({R"({"type":"LineString","coordinates":[[0,0],[10,0],[10,5]]})",
                                           R"({"type":"LineString","coordinates":[[2,2],[4,4]]})"}),
                        "-f 'ESRI Shapefile'"));
    const fs::path well = folder / "well.shp";
    ASSERT_TRUE(ogr2ogr(well, featureCollection({R"({"type":"Point","coordinates":[7,8]})"}), "-f 'ESRI Shapefile'"));

    filament::RenderableManager& rm = *context()->getRenderableManager();
    ShapeFileNode* lines = make(roads);
    ASSERT_EQ(lines->renderableCount(), 1u);
    const utils::Entity entity = lines->renderables()[0];
    ASSERT_TRUE(rm.hasComponent(entity));
    const auto instance = rm.getInstance(entity);
    // Both polylines in one primitive: one run of ranges with one material instance.
    EXPECT_EQ(rm.getPrimitiveCount(instance), 1u);
    EXPECT_FALSE(rm.isShadowCaster(instance));
    EXPECT_FALSE(rm.isShadowReceiver(instance));
    const filament::Box box = rm.getAxisAlignedBoundingBox(instance);
    // The vertices are relative to the part's centre, so the box sits on the origin and the
    // entity's transform moves it into place. The data spans x 0..10 and y 0..5, hence half
    // extents 5 and 2.5.
    EXPECT_EQ(box.center, float3(0.0f));
    EXPECT_EQ(box.halfExtent, float3(5.0f, 0.0f, 2.5f)) << "the part's box, source y as scene z";

    // The part's model owns the buffers and the instance the renderable draws with: the draw list that made
    // them is gone, and the style reaches that instance.
    const auto* model = dynamic_cast<const ShapePartModel*>(lines->partRenderable(0));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->asset.vertexBuffers.size(), 1u);
    EXPECT_EQ(model->asset.indexBuffers.size(), 1u);
    ASSERT_EQ(model->asset.materialInstances.size(), 1u);
    // Compared by pointer: an equal but separate instance would leave the drawn one unchanged when
    // the style is set.
    EXPECT_EQ(rm.getMaterialInstanceAt(instance, 0), model->asset.materialInstances[0]);
    EXPECT_EQ(model->asset.materialInstances[0]->getMaterial(), context()->findMaterial("::canvas_line_encode"));
    EXPECT_EQ(model->asset.renderables, std::vector<utils::Entity>{entity});

    // One point: its box is empty, which the renderer refuses with culling on; it still gets a renderable.
    ShapeFileNode* point = make(well);
    ASSERT_EQ(point->renderableCount(), 1u);
    ASSERT_TRUE(rm.hasComponent(point->renderables()[0]));
    EXPECT_EQ(rm.getPrimitiveCount(rm.getInstance(point->renderables()[0])), 1u);
    // A lone point is its own centre: (7, 8) becomes x = 7 and z = -8, with height 0 for the
    // missing z.
    EXPECT_EQ(point->partTranslation(0), double3(7.0, 0.0, -8.0));
}
