// The layer, geometry, asset and asset-item panels as a user meets them: the texts they show, what a click on
// refresh reads from disk (zlib's crc32 as the oracle), what the model panel's asset list offers, and which models
// a tick of the multiple panel touches.
#include "studio/interchange/AssetImport.h"
#include "studio/panels/AssetPanelRegistration.h"
#include "studio/panels/EditableBase.h"
#include "studio/panels/EditableGeometryItem.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/TypeTables.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Asset.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Project.h"
#include "studio/document/TypeFactoryBase.h"

#include "ScratchFolder.h"
#include "studio/core/ScriptedFileBrowser.h"
#include "Tulm/UI/HeadlessUI.h"
#include "studio/document/DocumentTreeObjects.h"

#include "Tulm/Resource/Resource.h"
#include "Tulm/Shape/Feature.h"
#include "Tulm/UI/Icons.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace DocumentTree;
using Tulm::Studio::GlobalContext;
using Tulm::Studio::IntegrationUI::GeometryFeatureTypeName;
using Tulm::Studio::IntegrationUI::RenderEditable;
namespace AssetAction = Tulm::Studio::IntegrationUI::AssetAction;
namespace fs = std::filesystem;
using Feature = Tulm::Impl::Feature;

namespace {

// The tests that read from this folder skip themselves when it is missing, so a machine without
// the models still runs the rest.
const fs::path kModels = "/usr/share/assimp/models";

// Computes the expected checksum with zlib, so the asset's own checksum is compared with a
// separate implementation. The file is read in binary and whole, because one altered byte would
// change the result. A file that cannot be opened reads as no bytes and gives 0, not an error, so
// call this while the file exists.
uint32_t zlibCrc(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Draws a panel in a headless window called "inspector" and lets a test read its text or click its
// labels. panel() and inspector() build a draw function, which shown(), idOf() and clickLabel()
// then run for as many frames as they need.
class AssetPanels : public TreeFixture {
protected:
    AssetPanels() {
        Tulm::Studio::IntegrationUI::RegisterAssetTypes();
        Tulm::Studio::IntegrationUI::RegisterLayerTypes();
        Tulm::Studio::IntegrationUI::RegisterAssetPanels();
        GlobalContext::Instance()->SetProject(project);
        stage = addStage(nullptr, "stage");
        objects = addLayer(stage, LayerType::Object, "objects");
        frame();
        project->selection().setCurrentStage(stage);
    }
    // The command manager and the GlobalContext outlive a test, so both are emptied here. This
    // body runs before the TreeFixture's destructor, so neither carries this test's state into the
    // next one.
    ~AssetPanels() override {
        Tulm::Studio::IntegrationUI::CommandContext::Instance().manager.clear();
        GlobalContext::Instance()->SetProject(nullptr);
    }
    // The panel of `object` in a window at the origin.
    std::function<void()> panel(TypeBase* object) {
        // The pointer is captured by value, so the object must stay alive as long as the returned
        // function is used.
        return inspector([object] { RenderEditable(object, false); });
    }
    std::function<void()> inspector(std::function<void()> contents) {
        return HeadlessUI::inWindow("inspector", ImVec2(420, 700), [this, contents] {
            // The flag is read when the frame is drawn, not when the function is built, so one
            // draw function serves both for clicking and for reading text.
            if (logging) {
                ImGui::LogToBuffer();
            }
            contents();
            if (logging) {
                // LogFinish() clears the buffer, so the text has to be copied out before it.
                logged = ui.context->LogBuffer.c_str();
                ImGui::LogFinish();
            }
        });
    }
    // Every text the panel window drew, one frame with the UI's text log on.
    std::string shown(const std::function<void()>& draw) {
        // The draw function must come from panel() or inspector(): only their wrapper fills the
        // logged text, and with another one the text of an earlier call would be returned.
        logging = true;
        ui.frame(draw);
        logging = false;
        return logged;
    }
    // The id of a label in the panel window.
    ImGuiID idOf(const char* label, const std::function<void()>& draw) {
        ImGuiID id = 0;
        ui.frame([&] {
            draw();
            // Beginning the same window again in the same frame appends to it, so the label is
            // hashed with that window's id as its seed. The name must match the one in
            // inspector(). A label drawn inside a pushed id would hash differently and not be
            // found this way.
            ImGui::Begin("inspector");
            id = ImGui::GetID(label);
            ImGui::End();
        });
        return id;
    }
    // Clicks the item with the label, found along a line a little right of the window's left edge.
    bool clickLabel(const char* label, const std::function<void()>& draw, float x = 30.0f) {
        // With the default x of 30 the search runs from 27 to 33 across and from 0 to 700 down,
        // the window's full height. A caller passes another x when its item does not cross that
        // strip.
        const ImVec2 at = ui.locate(idOf(label, draw), ImVec2(x - 3, 0), ImVec2(x + 3, 700), draw, 3.0f);
        // A negative x means that no position hit the item; the caller's ASSERT_TRUE then stops
        // the test before anything is clicked.
        if (at.x < 0) {
            return false;
        }
        ui.click(at, draw);
        return true;
    }

    HeadlessUI ui;
    bool logging = false;
    std::string logged;
    Stage* stage = nullptr;
    Layer* objects = nullptr;
};

// Adds one segment for each entry of `parents`. Only the type, the vertex count and the parents
// are set, and the rest keeps its defaults, so the cases below differ in those three alone.
Feature featureOf(uint32_t type, size_t vertices, std::vector<int32_t> parents) {
    Feature feature;
    feature.featureType = type;
    feature.vertices.resize(vertices);
    for (int32_t parent : parents) {
        Feature::Segment segment;
        segment.parent = parent;
        feature.segments.push_back(segment);
    }
    return feature;
}

TEST(GeometryFeatureType, NamesEveryShape) {
    using namespace Tulm::Impl::FeatureType;
    // A parent of -1 is a segment that belongs to no other; another value is the index of the
    // segment it lies in. So {-1, 0} is one outline with a hole and a Polygon, while {-1, -1, 1}
    // is two outlines, the second with a hole, and a MultiPolygon. The lone {0} has no outline at
    // all and is Unknown. For points the vertex count decides, for lines the number of segments.
    const struct {
        Feature feature;
        const char* name;
    } cases[] = {
        {featureOf(Points, 1, {-1}), "Point"},
        {featureOf(Points, 2, {-1}), "MultiPoint"},
        {featureOf(Lines, 2, {-1}), "LineString"},
        {featureOf(Lines, 4, {-1, -1}), "MultiLineString"},
        {featureOf(Polygons, 8, {-1, 0}), "Polygon"},
        {featureOf(Polygons, 12, {-1, -1, 1}), "MultiPolygon"},
        {featureOf(Points, 0, {}), "Unknown"},
        {featureOf(Lines, 0, {}), "Unknown"},
        {featureOf(Polygons, 3, {0}), "Unknown"},
        {featureOf(0, 3, {-1}), "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GeometryFeatureTypeName(c.feature), c.name)
            << c.feature.featureType << " " << c.feature.vertices.size() << " " << c.feature.segments.size();
    }
}

TEST_F(AssetPanels, LayerShowsItsTypeNameAndAnExpansionTypeNone) {
    EXPECT_NE(shown(panel(objects)).find(Tulm::Studio::IntegrationUI::GetLayerTypeName(LayerType::Object)),
              std::string::npos);
    // 1000 stands for a type the studio has no name for. Its name is empty, so the row's caption
    // is looked for instead.
    Layer* foreign = addLayer(stage, 1000, "foreign");
    frame();
    EXPECT_STREQ(Tulm::Studio::IntegrationUI::GetLayerTypeName(1000), "");
    EXPECT_NE(shown(panel(foreign)).find("Layer Type"), std::string::npos);
}

TEST_F(AssetPanels, RefreshReadsTheFileAndAGoneFileWarns) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    // The test appends to the file and deletes it, so it works on a copy and leaves the installed
    // model alone.
    ScratchFolder scratch;
    const fs::path file = scratch / "box.obj";
    fs::copy_file(kModels / "OBJ/box.obj", file);
    Asset* asset = AssetAction::AddAsset(project, file.string(), 0);
    ASSERT_NE(asset, nullptr);
    frame();
    const uint32_t crc = zlibCrc(file);
    ASSERT_EQ(asset->checksum(), crc);
    // An empty resource takes the place of a loaded file, so the test can see that a refresh
    // without a change keeps it.
    asset->setResource(std::make_unique<Tulm::Resource>());
    const auto draw = panel(asset);
    EXPECT_NE(shown(draw).find(std::to_string(crc)), std::string::npos);

    // Unchanged: the same checksum, nothing to reload.
    ASSERT_TRUE(clickLabel((std::string(Tulm::Icons::Refresh) + "###button.refresh").c_str(), draw));
    EXPECT_EQ(asset->checksum(), crc);
    EXPECT_FALSE(asset->state & Asset::ReloadRequested);
    EXPECT_NE(asset->resource(), nullptr);
    EXPECT_EQ(shown(draw).find("Unable to load file"), std::string::npos);

    // Changed on disk: the new checksum, and the loaded file goes at the asset's next update.
    std::ofstream(file, std::ios::app) << "# one more line\n";
    // The temporary stream above closed at the end of its statement, so the added line is on disk
    // before the click reads the file.
    ASSERT_TRUE(clickLabel((std::string(Tulm::Icons::Refresh) + "###button.refresh").c_str(), draw));
    EXPECT_EQ(asset->checksum(), zlibCrc(file));
    EXPECT_TRUE(asset->state & Asset::ReloadRequested);

    // Gone: the warning; the checksum stays the last one read.
    const uint32_t last = asset->checksum();
    fs::remove(file);
    ASSERT_TRUE(clickLabel((std::string(Tulm::Icons::Refresh) + "###button.refresh").c_str(), draw));
    // This draws a new frame after the click, so the warning has to last beyond the frame that
    // raised it.
    EXPECT_NE(shown(draw).find("Unable to load file"), std::string::npos);
    EXPECT_EQ(asset->checksum(), last);
}

TEST_F(AssetPanels, ModifyAsksForAFileOfTheSameKind) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    const fs::path glb = kModels / "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
    const fs::path other = kModels / "glTF2/BoxBadNormals-glTF-Binary/BoxBadNormals.glb";
    Asset* asset = AssetAction::AddAsset(project, glb.string(), 0);
    ASSERT_NE(asset, nullptr);
    frame();
    const auto draw = panel(asset);
    ScriptedFileBrowser dialog({NFD::FileBrowser::ACCEPTED, {other.string()}});
    // The click only asks for a file; the scripted answer arrives in dialog.run(). The button is
    // searched for at 9 to 15, closer to the window's edge than the default strip.
    ASSERT_TRUE(clickLabel((std::string(Tulm::Icons::FolderOpen) + "###button.modify").c_str(), draw, 12.0f));
    EXPECT_EQ(dialog.run(), 1);
    ASSERT_EQ(dialog.kinds, std::vector<uint32_t>{NFD::FileBrowser::OPEN});
    EXPECT_EQ(dialog.options.message, "Modify Filepath");
    // The filter is the extension of the asset's present file, which keeps the replacement to the
    // same kind.
    EXPECT_EQ(dialog.options.filterList, "glb");
    EXPECT_EQ(asset->filePath(), other.string());

    // An answer that arrives after its project was closed changes nothing.
    ASSERT_TRUE(clickLabel((std::string(Tulm::Icons::FolderOpen) + "###button.modify").c_str(), draw, 12.0f));
    GlobalContext::Instance()->SetProject(nullptr);
    dialog.run();
    EXPECT_EQ(asset->filePath(), other.string());
}

TEST_F(AssetPanels, ModelAssetListHoldsModelsOnly) {
    if (!fs::exists(kModels)) {
        GTEST_SKIP() << "assimp-testmodels is not installed";
    }
    Asset* model = AssetAction::AddAsset(project, (kModels / "OBJ/box.obj").string(), 0);
    Asset* cloud = AssetAction::AddAsset(project, (kModels / "PLY/cube.ply").string(), 0);
    Asset* texture = AssetAction::AddAsset(project, (kModels / "3DS/test.png").string(), 0);
    ASSERT_TRUE(model && cloud && texture);
    auto* item = addItem<ModelItem>(objects, "model");
    frame();
    const auto draw = panel(item);
    ASSERT_TRUE(clickLabel("Asset###Asset", draw, 200.0f));
    // ImGui takes a window's content size from its previous frame, so the popup is drawn more than
    // once before it is measured.
    ui.frames(2, draw);
    ASSERT_FALSE(ui.context->OpenPopupStack.empty());
    // The popup's rows are one frame height apart: the none row and the one model.
    ImGuiWindow* popup = ui.context->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // Adding 0.5 rounds to the nearest whole row, so a little spacing does not matter: a content
    // 2.2 rows high counts as 2, and one more asset in the list would give 3.
    EXPECT_EQ(int(popup->ContentSize.y / ImGui::GetFrameHeight() + 0.5f), 2);
    // One and a half rows below the popup's top is the middle of the second row, the model; the
    // first is the none row.
    ui.click(ImVec2(popup->Pos.x + 30, popup->Pos.y + ImGui::GetFrameHeight() * 1.5f), draw);
    EXPECT_EQ(item->asset.target(), model);
}

TEST_F(AssetPanels, MultipleModelTicksTouchOnlyModelsThatDiffer) {
    std::vector<ModelItem*> models;
    for (const char* name : {"a", "b", "c"}) {
        models.push_back(addItem<ModelItem>(objects, name));
    }
    frame();
    // Two models cast shadows and one does not, so the first click has a mixed selection to bring
    // to one value.
    models[0]->isShadowCaster = true;
    models[1]->isShadowCaster = true;
    models[2]->isShadowCaster = false;
    for (ModelItem* model : models) {
        project->selection().Add(model);
    }
    frame();
    auto* factory = models[0]->typeFactory();
    ASSERT_NE(factory->editableMultiple(), nullptr);
    // The panel is given the project and no models, so the selection made above decides which ones
    // it edits.
    const auto draw = inspector([&] { factory->editableMultiple()->render(project, false); });
    ui.frame(draw);
    for (ModelItem* model : models) {
        // Cleared after the setup and a first drawing, so that a flag found later comes from a
        // click.
        model->pendingFlags = 0;
    }
    // Ticked: only the model that did not cast shadows changes.
    ASSERT_TRUE(clickLabel("IsShadowCaster###IsShadowCaster", draw));
    EXPECT_TRUE(models[2]->isShadowCaster);
    EXPECT_EQ(models[0]->pendingFlags & ModelItem::ShadowCasterChanged, 0u);
    EXPECT_EQ(models[1]->pendingFlags & ModelItem::ShadowCasterChanged, 0u);
    EXPECT_NE(models[2]->pendingFlags & ModelItem::ShadowCasterChanged, 0u);
    // Unticked: every model stops casting.
    ASSERT_TRUE(clickLabel("IsShadowCaster###IsShadowCaster", draw));
    for (ModelItem* model : models) {
        EXPECT_FALSE(model->isShadowCaster) << model->name;
        EXPECT_NE(model->pendingFlags & ModelItem::ShadowCasterChanged, 0u) << model->name;
        // The flags are not reset between the two clicks, so this covers both: neither may mark
        // the shadow receiver setting as changed.
        EXPECT_EQ(model->pendingFlags & ModelItem::ShadowReceiverChanged, 0u) << model->name;
    }
}

} // namespace
