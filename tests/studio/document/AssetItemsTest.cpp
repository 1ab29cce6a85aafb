// The asset-backed items over fakes of the engine's models, pictures, point clouds and street views, and the
// vector map over the real shape-file node.
#include "studio/document/ModelItem.h"

#include "DocumentTreeObjects.h"
#include "ItemContentFakes.h"
#include "ScratchFolder.h"
#include "studio/document/Asset.h"
#include "studio/document/CoordinateSystem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/VectorMapItem.h"

#include "Tulm/Format/ShapeFileNode.h"
#include "Tulm/Format/ShapePartRenderer.h"

#include <filament/RenderableManager.h>
#include <filament/TransformManager.h>
#include <gtest/gtest.h>
#include <shapefil.h>

#include <cmath>
#include <vector>

using namespace DocumentTree;
using namespace ItemFakes;

namespace {

// Runs asset-backed items through the document tree, with fake makers standing in for models,
// figures, point clouds and street views, and with real shapefiles for vector maps. A test writes
// a file, wraps it in an asset, shows it through an item on the shared layer and calls frame(),
// which loads the asset and updates the items. Later changes set a field, raise the matching bit
// in pendingFlags and need another frame() to take effect. The fakes record what they were asked
// to do, so tests can check that work is neither repeated nor lost. Coordinate transforms and the
// street view focus are checked as plain functions.
class AssetItems : public TreeFixture {
protected:
    AssetItems() {
        // Zeroed so that tests can compare the load count with absolute numbers.
        loader().loads = 0;
        ModelNodeMaker::install(&models);
        FigureMaker::install(&figures);
        PointCloudMaker::install(&clouds);
        StreetViewMaker::install(&views);
        stage = addStage();
        layer = addLayer(stage);
    }
    // The makers were installed as plain pointers to members of this fixture. This body runs
    // before those members are destroyed, so no maker stays installed past its lifetime.
    ~AssetItems() override {
        ModelNodeMaker::install(nullptr);
        FigureMaker::install(nullptr);
        PointCloudMaker::install(nullptr);
        StreetViewMaker::install(nullptr);
    }

    // The content matters as much as the name: the fakes accept "MODEL" as a model and "IMAGE 2048
    // 1024" as a picture of that size, while other text makes the load fail. The asset must also
    // join the project's list.
    Asset* addAsset(const std::string& name, const std::string& content) {
        const std::string path = (folder / name).string();
        writeFile(path, content);
        auto* asset = project->create<Asset>(name);
        asset->setFilePath(path, true);
        project->assets.push_back(asset);
        return asset;
    }
    // Only links the item to the asset; the file is loaded by a later frame().
    template <typename T> T* show(Asset* asset) {
        T* item = addItem<T>(layer);
        item->asset.set(asset);
        return item;
    }

    ScratchFolder folder;
    FakeModelMaker models;
    FakeFigureMaker figures;
    FakePointCloudMaker clouds;
    FakeStreetViewMaker views;
    Stage* stage = nullptr;
    Layer* layer = nullptr;
};

// Indexes are column first, then row, as in the math library's matrices. The small tolerance
// absorbs rounding from the trigonometry behind the turns.
void expectMatrix(const mat4& actual, const mat4& expected, const char* label) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-12) << label << " [" << c << "][" << r << "]";
        }
    }
}

} // namespace

TEST_F(AssetItems, TwoModelItemsOnOneAssetLoadItOnce) {
    Asset* asset = addAsset("tower.glb", "MODEL");
    ModelItem* a = show<ModelItem>(asset);
    ModelItem* b = show<ModelItem>(asset);
    frame();
    EXPECT_EQ(loader().loads, 1);
    ASSERT_NE(asset->resource(), nullptr);
    ASSERT_NE(a->model, nullptr);
    ASSERT_NE(b->model, nullptr);
    EXPECT_NE(a->model, b->model);
    EXPECT_EQ(a->model->getParent(), a->getNode());
    // Remembered to tell an instance that was kept from one that was dropped and built again.
    Tulm::Node* first = a->model;
    // The revision step of the load reaches the first item at its next update: it keeps its instance.
    frame();
    frame();
    EXPECT_EQ(loader().loads, 1);
    EXPECT_EQ(models.instances, 2);
    EXPECT_EQ(a->model, first);
    EXPECT_EQ(a->contentBounds().halfExtent, double3(1.0));
    // A new instance gets both shadow switches, once.
    EXPECT_EQ(models.calls, (std::vector<std::string>{"cast on", "receive on", "cast on", "receive on"}));
    // Compared with the whole mask, because a nonzero result would also pass with just one of the
    // two bits set.
    EXPECT_EQ(a->getNode()->flags & 0xa0000, 0xa0000u);
}

TEST_F(AssetItems, ABrokenModelFileIsMarkedAndNotRetried) {
    Asset* asset = addAsset("broken.glb", "glTF? not really");
    ModelItem* item = show<ModelItem>(asset);
    frame();
    EXPECT_EQ(loader().loads, 1);
    EXPECT_NE(asset->state & Asset::LoadFailed, 0u);
    EXPECT_EQ(item->model, nullptr);
    EXPECT_TRUE(item->isBroken());
    EXPECT_FALSE(item->canFocus());
    frame();
    frame();
    // Two further frames leave the count at 1: the failed state stays on the asset and stops
    // another attempt.
    EXPECT_EQ(loader().loads, 1);
}

TEST_F(AssetItems, EachShadowSwitchChangesOnlyItself) {
    ModelItem* item = show<ModelItem>(addAsset("tower.glb", "MODEL"));
    frame();
    // Drops the two calls made for the new instance, so that the lists below hold just the
    // changes.
    models.calls.clear();
    item->isShadowReceiver = false;
    item->pendingFlags |= ModelItem::ShadowReceiverChanged;
    frame();
    EXPECT_EQ(models.calls, (std::vector<std::string>{"receive off"}));
    item->isShadowCaster = false;
    item->pendingFlags |= ModelItem::ShadowCasterChanged;
    frame();
    // The list is cumulative: the second change adds "cast off" and does not send the receiver
    // switch again.
    EXPECT_EQ(models.calls, (std::vector<std::string>{"receive off", "cast off"}));
}

TEST_F(AssetItems, AnImageIsOneCentimetrePerPixel) {
    ImageItem* item = show<ImageItem>(addAsset("plan.png", "IMAGE 2048 1024"));
    // Set before the figure exists, so the first frame has to pass it on when it creates the
    // figure.
    item->opacity = 0.25f;
    frame();
    ASSERT_NE(item->figure, nullptr);
    EXPECT_EQ(item->figure->getParent(), item->getNode());
    const Box box = item->contentBounds();
    // 2048 pixels at 0.01 m give 20.48 m along x, and 1024 give 10.24 m along z, so the picture
    // lies flat. Bounds hold half extents, hence the doubling.
    EXPECT_NEAR(box.halfExtent.x * 2.0, 20.48, 1e-9);
    EXPECT_NEAR(box.halfExtent.z * 2.0, 10.24, 1e-9);
    EXPECT_EQ(figures.opacity[item->figure], 0.25f);

    // A file that is no picture leaves the figure detached and the asset failed.
    ImageItem* other = show<ImageItem>(addAsset("fake.png", "MODEL"));
    frame();
    ASSERT_NE(other->figure, nullptr);
    EXPECT_EQ(other->figure->getParent(), nullptr);
}

TEST_F(AssetItems, APointCloudTakesItsRangesFromTheLoadedCloud) {
    // A box is a centre and half extents. In y these are 1.225 and 2.485, so the cloud reaches
    // from -1.26 to 3.71, which the item widens outwards to -1.5 and 4.0.
    clouds.box = {{0, (3.71 + -1.26) / 2, 0}, {2, (3.71 - -1.26) / 2, 2}};
    clouds.colored = true;
    PointCloudItem* item = show<PointCloudItem>(addAsset("scan.pcd", "points"));
    frame();
    for (const PointCloudPreference* p : {&item->mainPreference, &item->blueprintPreference}) {
        EXPECT_EQ(p->clipRangeY, float2(-1.5f, 4.0f));
        EXPECT_EQ(p->colormapRange, float2(-1.5f, 4.0f));
        EXPECT_EQ(p->pointSize, 2.0f);
        EXPECT_TRUE(p->useDepthTest);
    }
    ASSERT_EQ(clouds.made.size(), 4u);
    // One bit for each of the four clouds, found in bits 16 to 23 of its visibility mask.
    const uint32_t selectors[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(item->clouds[size_t(i)], clouds.made[size_t(i)]);
        EXPECT_EQ((item->clouds[size_t(i)]->visibilityMask >> 16) & 0xFF, selectors[i]);
        EXPECT_EQ(item->clouds[size_t(i)]->getParent(), item->cloudRoot);
    }
    FakeCloud& main = *clouds.made[0];
    // The first cloud's budget is 2097152 points and the second's is twice that, 4194304.
    EXPECT_EQ(main.display.pointBudget, 1048576u << 1);
    EXPECT_EQ(clouds.made[1]->display.pointBudget, 1048576u << 2);
    // Without an override the stage's clip range applies, offset by its elevation.
    EXPECT_EQ(main.display.clipRangeY, float2(-300.0f, 300.0f));
    EXPECT_EQ(main.materials, 1);

    // Applying again writes only what changed.
    const auto writes = main.writes;
    stage->elevation = 3.0f;
    item->mainPreference.useOverrideClipRangeY = true;
    item->pendingFlags |= PointCloudItem::MainPreferenceChanged;
    frame();
    EXPECT_EQ(main.display.clipOffset, float3(0.0f, 3.0f, 0.0f));
    // The override selects the item's own range. The elevation is not added to its numbers; it
    // travels separately in the clip offset.
    EXPECT_EQ(main.display.clipRangeY, float2(-1.5f, 4.0f));
    EXPECT_EQ(main.writes[PointCloudDisplay::PointSize], writes.at(PointCloudDisplay::PointSize));
    // A total of 1 means the first application, with the stage at elevation 0, did not write the
    // offset at all.
    EXPECT_EQ(main.writes[PointCloudDisplay::ClipOffset], 1);
    EXPECT_EQ(main.materials, 2);
}

TEST_F(AssetItems, CentralizingPutsTheBottomCentreOfTheCloudAtTheOrigin) {
    // The cloud spans x 4..6, y 0..4 and z 4..6. Its bottom centre is (5, 0, 5), so centring moves
    // it by (-5, 0, -5) and leaves the height alone.
    clouds.box = {{5, 2, 5}, {1, 2, 1}};
    PointCloudItem* item = show<PointCloudItem>(addAsset("scan.pcd", "points"));
    frame();
    item->centralize = true;
    item->pendingFlags |= PointCloudItem::CentralizeChanged;
    frame();
    EXPECT_EQ(item->cloudRoot->getTransform()[3].xyz, double3(-5.0, 0.0, -5.0));
    // A Z-up file: the up axis is z, turned into the scene's y by the coordinate transform.
    item->coordinate = CoordinateSystem::RightHandedZUp;
    // With z as the up axis, the bottom centre becomes (5, 2, 4) in the file's axes, so centring
    // has to be worked out again and not just turned.
    item->pendingFlags |= PointCloudItem::CoordinateChanged;
    frame();
    const Box box = item->contentBounds();
    // The file's z runs 0..2 after centring and becomes the scene's height.
    EXPECT_NEAR(box.center.y - box.halfExtent.y, 0.0, 1e-12);
    EXPECT_NEAR(box.center.y + box.halfExtent.y, 2.0, 1e-12);
}

TEST(CoordinateSystem, TransformsIntoTheScenesConvention) {
    // Matrices start as the identity, so only the differing entries are set. Each index picks a
    // column, the image of one axis: column 1 sends y to -z and column 2 sends z to y.
    mat4 quarter; // -pi/2 about x: y <- z, z <- -y
    quarter[1] = double4(0, 0, -1, 0);
    quarter[2] = double4(0, 1, 0, 0);
    mat4 half; // pi about x
    half[1][1] = -1.0;
    half[2][2] = -1.0;
    mat4 mirror;
    mirror[0][0] = -1.0;
    const struct {
        int32_t from;
        mat4 expected;
        const char* label;
    } cases[] = {
        {4, mat4(), "(4, 4) identity"},       {6, quarter, "(6, 4) Z-up"}, {0, mirror, "(0, 4) left-handed"},
        {7, half * quarter, "(7, 4) Z-down"}, {5, half, "(5, 4) Y-down"},
    };
    for (const auto& c : cases) {
        expectMatrix(coordinateSystemTransform(c.from, CoordinateSystem::RightHandedYUp), c.expected, c.label);
    }
    EXPECT_STREQ(CoordinateSystem::name(4), "Right-handed, Y-Up (Tulm/Maya)");

    // A box through a turn: the centre moves, the half extents swap axes and stay positive.
    const Box turned = transformBox(Box{double3(1, 2, 3), double3(0.5, 1, 2)}, quarter);
    // The turn maps (x, y, z) to (x, z, -y), so the centre (1, 2, 3) becomes (1, 3, -2). A half
    // extent is a size, so its sign is dropped: (0.5, 1, 2) gives (0.5, 2, 1).
    EXPECT_EQ(turned.center, double3(1, 3, -2));
    EXPECT_EQ(turned.halfExtent, double3(0.5, 2, 1));
}

TEST_F(AssetItems, AStreetViewTakesTheStagesClipRangeAndClaimsPicks) {
    StreetViewItem* item = show<StreetViewItem>(addAsset("walk.sv", "capture"));
    // No frame has run yet: the view is made along with the item, before its file is loaded.
    ASSERT_NE(item->streetView, nullptr);
    EXPECT_TRUE(item->getNode()->claimsPick);
    // Held by reference, so the checks after the next frame see what the item has sent since.
    const FakeStreetViewMaker::View& view = views.state[item->streetView];
    EXPECT_EQ(view.parent, item->viewRoot);
    EXPECT_EQ(item->streetView->getParent(), item->viewRoot);
    EXPECT_EQ(view.views, (std::vector<int>{0, 1}));
    EXPECT_EQ(view.callbacks.layerId(), layer->id);

    stage->elevation = 3.0f;
    stage->clipRangeY = float2(-1.0f, 4.0f);
    item->pendingFlags |= StreetViewItem::ClipRangeChanged | StreetViewItem::ArrowSizeChanged;
    frame();
    EXPECT_TRUE(view.loaded);
    // The elevation is added to both ends here: -1 + 3 = 2 and 4 + 3 = 7.
    EXPECT_EQ(view.clip, float2(2.0f, 7.0f));
    EXPECT_EQ(view.arrows, float2(0.0001f, 0.05f));
    EXPECT_TRUE(item->canFocus());
    EXPECT_EQ(item->getCenterAccurate(), double3(1.0, 2.0, 3.0));

    // Without a stage the clip range waits.
    auto* loose = project->create<StreetViewItem>("loose");
    loose->pendingFlags |= StreetViewItem::ClipRangeChanged;
    // Updated by hand, as the item belongs to no layer. The flag must stay raised so that the
    // range can still be applied once a stage is there.
    loose->update();
    EXPECT_NE(loose->pendingFlags & StreetViewItem::ClipRangeChanged, 0u);
}

TEST(StreetViewFocus, LooksAlongThePoseAndCentresShortPoses) {
    const std::vector<double3> pose = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const StreetViewFocus focus = streetViewFocus(mat4(), double3(0.0), &pose);
    EXPECT_FALSE(focus.centerOnly);
    // m = (0, 0, 0), d = (0, 0, -1): eye (0, 0, 0.4), target 8 m ahead and 1 m up, camera 8 m behind and 2 m up.
    EXPECT_EQ(focus.target, double3(0.0, 1.0, -7.6));
    EXPECT_EQ(focus.eye, double3(0.0, 2.0, 8.4));
    EXPECT_GT(focus.up.y, 0.9);
    const mat4 model = lookAtModel(focus.eye, focus.target, focus.up);
    EXPECT_EQ(model[3].xyz, focus.eye);
    // From target to eye is (0, 1, 16), whose length is the root of 257.
    EXPECT_NEAR(model[2].z, 16.0 / std::sqrt(257.0), 1e-12); // the camera's back axis points away from the target

    // Fewer than seven points: only the centre.
    const std::vector<double3> shortPose(pose.begin(), pose.begin() + 4);
    mat4 moved;
    moved[3] = double4(10, 0, 0, 1);
    const StreetViewFocus centred = streetViewFocus(moved, double3(1, 2, 3), &shortPose);
    EXPECT_TRUE(centred.centerOnly);
    // The centre is moved into world space by the item's matrix: (1, 2, 3) plus (10, 0, 0).
    EXPECT_EQ(centred.target, double3(11, 2, 3));
}

namespace {

// A shapefile of one polyline, written with shapelib itself.
bool writePolyline(const std::string& path, const std::vector<double>& xs, const std::vector<double>& ys) {
    SHPHandle out = SHPCreate(path.c_str(), SHPT_ARC);
    if (!out) {
        return false;
    }
    SHPObject* line = SHPCreateSimpleObject(SHPT_ARC, int(xs.size()), xs.data(), ys.data(), nullptr);
    // An index of -1 appends a new shape. The call returns the shape's number, or a negative value
    // on failure.
    const bool written = SHPWriteObject(out, -1, line) >= 0;
    SHPDestroyObject(line);
    SHPClose(out);
    return written;
}

// Keeps the styles the shape-file node's parts were given.
class StyleRecorder : public Tulm::Format::ShapePartRenderer {
public:
    struct Part : Tulm::Format::ShapePartRenderable {
        explicit Part(std::vector<float4>* styles) : styles(styles) {}
        void setStyle(const float4& rgba) override { styles->push_back(rgba); }
        std::vector<float4>* styles;
    };
    std::unique_ptr<Tulm::Format::ShapePartRenderable> build(Tulm::Context&, utils::Entity,
                                                             const Tulm::Format::ShapePartGeometry&) override {
        return std::make_unique<Part>(&styles);
    }
    std::vector<float4> styles;
};

} // namespace

TEST_F(AssetItems, AVectorMapFollowsItsAsset) {
    // A small polyline shapefile written with shapelib itself.
    const std::string path = (folder / "roads.shp").string();
    ASSERT_TRUE(writePolyline(path, {10, 20, 30}, {5, 6, 5}));

    StyleRecorder recorder;
    // The renderer is a static setting holding a pointer to a local object, so the test puts back
    // the default before it ends.
    Tulm::Format::ShapeFileNode::setPartRenderer(&recorder);
    auto* asset = project->create<Asset>("roads");
    asset->setFilePath(path, true);
    project->assets.push_back(asset);
    VectorMapItem* item = show<VectorMapItem>(asset);
    item->color = float4(0.0f, 1.0f, 0.0f, 0.5f);
    frame();
    ASSERT_NE(item->shapeNode, nullptr);
    EXPECT_EQ(item->shapeNode->getParent(), item->getNode());
    EXPECT_EQ(recorder.styles, (std::vector<float4>{float4(0.0f, 1.0f, 0.0f, 0.5f)}));
    const Box box = item->contentBounds();
    // The file's y becomes the scene's -z: y 5..6 gives z -6..-5, centred at -5.5 with half extent
    // 0.5. x 10..30 gives centre 20 and half extent 10.
    EXPECT_EQ(box.center, double3(20.0, 0.0, -5.5));
    EXPECT_EQ(box.halfExtent, double3(10.0, 0.0, 0.5));

    // Removing the asset moves its revision: the next update drops the node and builds none.
    asset->setRemoved(true);
    frame();
    EXPECT_EQ(item->shapeNode, nullptr);
    EXPECT_TRUE(item->contentBounds().isEmpty());
    Tulm::Format::ShapeFileNode::setPartRenderer(nullptr);
}

// With no recorder installed, the default renderer builds real entities, so this test can look at
// them through the engine's managers.
TEST_F(AssetItems, AVectorMapDrawsItsFileThroughTheShapeNodesParts) {
    const std::string path = (folder / "paths.shp").string();
    ASSERT_TRUE(writePolyline(path, {0, 40, 40}, {0, 0, 30}));

    auto* asset = project->create<Asset>("paths");
    asset->setFilePath(path, true);
    project->assets.push_back(asset);
    VectorMapItem* item = show<VectorMapItem>(asset);
    frame();
    ASSERT_NE(item->shapeNode, nullptr);
    ASSERT_EQ(item->shapeNode->renderableCount(), 1u);
    // The part's renderable is the node's content, placed at the part's centre below the node.
    filament::RenderableManager& rm = *project->context->getRenderableManager();
    const utils::Entity part = item->shapeNode->renderables()[0];
    ASSERT_TRUE(rm.hasComponent(part));
    EXPECT_EQ(rm.getPrimitiveCount(rm.getInstance(part)), 1u);
    filament::TransformManager& tm = *project->context->getTransformManager();
    EXPECT_EQ(tm.getParent(tm.getInstance(part)), item->shapeNode->getEntity());
    // The centre of x 0..40 and y 0..30, with y turned into -z.
    EXPECT_EQ(item->shapeNode->partTranslation(0), double3(20.0, 0.0, -15.0));
    // The cast confirms that the part came from the default renderer before its material instances
    // are counted.
    const auto* model = dynamic_cast<const Tulm::Format::ShapePartModel*>(item->shapeNode->partRenderable(0));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->asset.materialInstances.size(), 1u);
}
