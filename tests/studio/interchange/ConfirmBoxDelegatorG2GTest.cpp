// The "3D Format" export: the layer table a stage gives, and the GLB written through the converter.
#include "studio/interchange/ConfirmBoxDelegatorG2G.h"
#include "FileSizeLimit.h"
#include "StudioProjectFixture.h"
#include "gltf-converter/GltfOracle.h"
#include "studio/document/ProjectFileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Tulm::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

// The stage has one layer for each case of the export table: Rooms, a plain shape layer with one
// polygon; Area, a shape layer whose usage is 1; and Scans, a reference layer. The tests address
// them as indices 0, 1 and 2.
class StageExportG2G : public StudioProjectFixture {
protected:
    void SetUp() override {
        StudioProjectFixture::SetUp();
        global->project = new Project();
        project()->context = sharedContext();
        project()->root = project()->create<StageGroup>("Root");
        project()->stageGroups.push_back(project()->root);
        ProjectFileTest::Builder build{*project()};
        stage = build.stage(project()->root, "Ground");
        Layer* rooms = build.layer(stage, LayerType::Shape, "Rooms");
        rooms->color = float3(1.0f, 0.5f, 0.0f);
        Layer* area = build.layer(stage, LayerType::Shape, "Area");
        area->usage = 1;
        build.layer(stage, LayerType::Reference, "Scans");
        auto* room = build.item<GeometryItem>(rooms, "Room");
        Tulm::Impl::Feature& f = room->shape()->feature;
        f.setKind(Tulm::Impl::FeatureType::Polygons);
        // A rectangle of 4 by 3 on the plane y = 0. The four corners are given once each, without
        // repeating the first to close the ring. It gives the export something to build a mesh
        // from.
        const Tulm::Impl::Feature::Vertex ring[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, -3}, {0, 0, -3}};
        Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
        // Order numbers repeat the creation order, 0 to 2, so the rows of the table line up with
        // stage->layers.
        for (size_t i = 0; i < stage->layers.size(); ++i) {
            stage->layers[i]->orderNumber = int32_t(i);
        }
    }
    // The settings come from a box in which the stage was chosen, so the exporter works with the
    // default ticks: Rooms only.
    G2GExporter exporterFor(Stage* chosen) {
        ConfirmBoxDelegatorG2G box(0, 0);
        box.chooseStage(chosen);
        G2GExporter exporter;
        exporter.stage = chosen;
        exporter.settings = box.settings;
        return exporter;
    }
    Stage* stage = nullptr;
};

} // namespace

TEST_F(StageExportG2G, TheTableTicksShapeLayersOutsideSemanticAreas) {
    ConfirmBoxDelegatorG2G box(0, 0);
    EXPECT_FALSE(box.isConfirmable()) << "no stage yet";
    box.chooseStage(stage);
    ASSERT_EQ(box.settings.layers.size(), 3u);
    EXPECT_TRUE(box.settings.layers[0].enabled);
    EXPECT_FALSE(box.settings.layers[1].enabled) << "a semantic-area layer is listed but not chosen";
    // Being a shape layer depends on the layer type alone, while the tick also looks at usage.
    // That is why Area is a shape layer and still unticked.
    EXPECT_TRUE(box.settings.layers[1].isShapeLayer);
    EXPECT_FALSE(box.settings.layers[2].isShapeLayer);
    EXPECT_TRUE(box.isConfirmable());
    EXPECT_FLOAT_EQ(box.settings.layers[0].color[0], 1.0f);
    // From the upper branch of the sRGB curve: ((0.5 + 0.055) / 1.055) to the power 2.4 is about
    // 0.21404. The ends 0 and 1 map to themselves.
    EXPECT_NEAR(box.settings.layers[0].color[1], 0.2140411f, 1e-6) << "sRGB 0.5 in linear light";
    EXPECT_FLOAT_EQ(box.settings.layers[0].color[2], 0.0f);
    // 0.04 lies just under the curve's threshold of 0.04045, so the straight part applies, a plain
    // division by 12.92.
    EXPECT_FLOAT_EQ(ConfirmBoxDelegatorG2G::LinearFromSRGB(0.04f), 0.04f / 12.92f);
    // Rooms was the only ticked layer, so without it nothing is left to export and the box cannot
    // be confirmed.
    box.settings.layers[0].enabled = false;
    EXPECT_FALSE(box.isConfirmable());
    EXPECT_STREQ(box.title(), "Export A Stage As 3D Format");
}

TEST_F(StageExportG2G, TheOutputIsAGlbBesideTheChosenName) {
    G2GExporter exporter = exporterFor(stage);
    // The first argument is the button: 2 cancels and writes nothing, 1 exports.
    EXPECT_FALSE(exporter.exportFile(2, {(folder / "cancelled.json").string()}));
    EXPECT_FALSE(fs::exists(folder / "cancelled.glb"));
    ASSERT_TRUE(exporter.exportFile(1, {(folder / "name.json").string()}));
    const fs::path glb = folder / "name.glb";
    ASSERT_TRUE(fs::exists(glb)) << "name.json becomes name.glb";
    EXPECT_FALSE(fs::exists(folder / "name.json"));
    // A name without an extension gets .glb added, where name.json had its own replaced.
    ASSERT_TRUE(exporter.exportFile(1, {(folder / "plain").string()}));
    EXPECT_TRUE(fs::exists(folder / "plain.glb"));

    std::ifstream in(glb, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    tinygltf::Model model;
    std::string error;
    ASSERT_TRUE(GltfTest::loadWithTinygltf(bytes, model, error)) << error;
    EXPECT_FALSE(model.meshes.empty());
}

TEST_F(StageExportG2G, TheGlbPassesTheValidator) {
    G2GExporter exporter = exporterFor(stage);
    ASSERT_TRUE(exporter.exportFile(1, {(folder / "valid.glb").string()}));
    std::ifstream in(folder / "valid.glb", std::ios::binary);
    GltfTest::expectValid({{"valid.glb", std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})}});
}

TEST_F(StageExportG2G, NamesThatAreNotUtf8AreWrittenWithReplacements) {
    // Latin-1 names, as projects of other tools bring them.
    stage->name = "Gr\xfcn";
    // Neither name is valid UTF-8: the byte fc cannot occur in it, and e4 would need two
    // continuation bytes where "um" follows. Such names must not stop the export.
    stage->layers[0]->name = "R\xe4ume";
    G2GExporter exporter = exporterFor(stage);
    EXPECT_TRUE(exporter.exportFile(1, {(folder / "latin1.glb").string()}));
    EXPECT_TRUE(fs::exists(folder / "latin1.glb"));
}

TEST_F(StageExportG2G, AnUnwritableTargetSaysSoAndLeavesNoFile) {
    G2GExporter exporter = exporterFor(stage);
    CapturedLog log;
    // A folder stands where taken.json would be written as taken.glb, so the check has to look at
    // the changed name, not the chosen one.
    fs::create_directories(folder / "taken.glb");
    EXPECT_FALSE(exporter.exportFile(1, {(folder / "taken.json").string()}));
    EXPECT_TRUE(log.saw("G2GExporter::export() -> is_directory() == true"));
    // Missing parent folders are not created for an export.
    EXPECT_FALSE(exporter.exportFile(1, {(folder / "no" / "such" / "x.glb").string()}));
    EXPECT_FALSE(fs::exists(folder / "no"));
    {
        // A GLB begins with a 12-byte header and an 8-byte chunk header, so a limit of 16 bytes
        // cuts the write off before the first chunk has begun.
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(exporter.exportFile(1, {(folder / "full.glb").string()}));
    }
    EXPECT_FALSE(fs::exists(folder / "full.glb"));
    EXPECT_TRUE(log.saw("G2GExporter::export() -> not written"));
    // Every entry counts, whatever its name, so a partial file left under a temporary name would
    // show up too.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "nothing but the folder in the way is left";
}
