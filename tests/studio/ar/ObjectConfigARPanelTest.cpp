// The AR rows of an object: which geometries the custom range offers (alive, on the owner's stage, in a
// semantic-area layer, containing the owner), and the rows of several selected videos: drawn alone they write
// nothing (a "*" stays a "*"), and a range dragged writes every selected video.
#include "ARFixture.h"
#include "studio/ar/ARItemPanels.h"
#include "studio/ar/ObjectConfigAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Selection.h"

#include "Tulm/Plan/Shape.h"
#include "Tulm/Shape/Feature.h"
#include "Tulm/UI/HeadlessUI.h"

#include <gtest/gtest.h>

using namespace ARTest;

namespace {

// Builds on the shared project fixture and adds a shape whose extent is known, so that a point can
// be placed inside or outside it.
class ObjectConfigRows : public ProjectFixture {
protected:
    // Adds a geometry item covering x 0 to 10 and z 0 to 10 at height 0. The feature is edited in
    // place through a reference, and the ring lists its four corners without repeating the first.
    GeometryItem* square(Layer* layer) {
        auto* g = addItem<GeometryItem>(layer);
        Tulm::Impl::Feature& f = g->shape()->feature;
        const Tulm::Impl::Feature::Vertex ring[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
        Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
        f.setKind(Tulm::Impl::FeatureType::Polygons);
        return g;
    }
};

} // namespace

// The first case is the one accepted; each case after it breaks a single condition, so a failure
// points at the condition that is not checked.
TEST_F(ObjectConfigRows, TheCustomRangeOffersTheOwnersStagesSemanticAreasThatHoldIt) {
    Stage* ground = addStage(nullptr, "Ground");
    Stage* first = addStage(nullptr, "First");
    Layer* areas = addLayer(ground, LayerType::Shape, "Areas");
    // This value marks the layer's shapes as semantic areas. The "Plain" layer leaves it unset,
    // which is why its square is refused.
    areas->usage = 1;
    Layer* plain = addLayer(ground, LayerType::Shape, "Plain");
    // Has the same name and usage as the ground floor's layer, so only the stage can tell the two
    // apart.
    Layer* upstairs = addLayer(first, LayerType::Shape, "Areas");
    upstairs->usage = 1;
    GeometryItem* area = square(areas);
    GeometryItem* removed = square(areas);
    GeometryItem* unmarked = square(plain);
    GeometryItem* otherFloor = square(upstairs);
    ModelItem* notAShape = addItem<ModelItem>(addLayer(ground, LayerType::Object, "Object"));
    frame();
    // Removed after the frame, so this square has been through the same frame as the accepted one
    // and differs from it by the removal alone.
    removed->setRemoved(true);

    const double3 inside(5, 0, 5);
    // Five units beyond the square's edge at x = 10, with z still within its span.
    const double3 outside(15, 0, 5);
    const struct {
        const char* what;
        const Identifiable* candidate;
        const Stage* stage;
        double3 at;
        bool offered;
    } cases[] = {
        {"a semantic area holding the owner", area, ground, inside, true},
        {"one beside the owner", area, ground, outside, false},
        {"a removed area", removed, ground, inside, false},
        {"a shape of a layer that is no semantic area", unmarked, ground, inside, false},
        {"an area of another stage", otherFloor, ground, inside, false},
        {"an owner on no stage", area, nullptr, inside, false},
        {"a model", notAShape, ground, inside, false},
        {"nothing", nullptr, ground, inside, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCustomRangeCandidate(c.candidate, c.stage, c.at), c.offered) << c.what;
    }
}

// The first half draws the panel without touching it and expects no write; the second drags one
// row and expects that value in every selected video.
TEST_F(ObjectConfigRows, SelectedVideosKeepTheirValuesUntilARowIsSetAndARangeDragWritesEveryOne) {
    Layer* objects = addLayer(addStage(nullptr, "Ground"), LayerType::Object, "Object");
    std::vector<VideoARItem*> videos;
    // The values differ in every row checked: ranges 10, 20 and 30, volumes 0.25, 0.5 and 0.75,
    // and the backface switch on for the middle video only. Were they equal, a panel that copied
    // one video's value to the rest would go unnoticed.
    for (int i = 0; i < 3; ++i) {
        videos.push_back(addItem<VideoARItem>(objects));
        videos.back()->useBackface = i == 1;
        videos.back()->objectConfig.renderingRange = 10.0f * float(i + 1);
        videos.back()->audioConfig.volume = 0.25f * float(i + 1);
    }
    frame();
    project->selection().Assign(std::vector<Identifiable*>(videos.begin(), videos.end()));
    // Cleared after the frame and the selection, so any bit found later was set by the panel.
    for (VideoARItem* video : videos) {
        video->pendingFlags = 0;
    }
    HeadlessUI ui;
    ui.io().DisplaySize = ImVec2(420, 1400);
    EditableVideoARItemMultiple panel;
    const auto body = HeadlessUI::inWindow("Videos", ImVec2(420, 1400), [&] { panel.render(project, false); });
    // Several frames, since a widget may write its value back later than in the first one.
    ui.frames(3, body);
    ASSERT_EQ(panel.targets.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(videos[size_t(i)]->useBackface, i == 1);
        EXPECT_EQ(videos[size_t(i)]->objectConfig.renderingRange, 10.0f * float(i + 1));
        EXPECT_EQ(videos[size_t(i)]->audioConfig.volume, 0.25f * float(i + 1));
        EXPECT_EQ(videos[size_t(i)]->pendingFlags, 0u) << "drawing the mixed rows wrote nothing";
    }

    unsigned id = 0;
    ui.frame([&] {
        ImGui::Begin("Videos");
        // ImGui hashes a label together with the ID stack of the current window, so the ID is
        // taken inside the same window the panel draws in. Only the part from "###" on counts,
        // whatever text the row shows before it.
        id = ImGui::GetID("###Rendering Range");
        ImGui::End();
    });
    const ImVec2 range = ui.locate(id, ImVec2(0, 0), ImVec2(240, 1400), body, 5.0f);
    // A negative x means the row was not found, and the drag below would then hit some other
    // place.
    ASSERT_GE(range.x, 0.0f) << "no Rendering Range row";
    ui.drag(range, ImVec2(range.x + 40.0f, range.y), 8, body);
    // The first video stands for all. Its value is compared with the three starting ranges at the
    // end, because copying one old range to every video would also make them equal.
    const float written = videos[0]->objectConfig.renderingRange;
    for (VideoARItem* video : videos) {
        EXPECT_EQ(video->objectConfig.renderingRange, written);
        // The value alone is not enough: each video needs its own bit raised for the change to be
        // picked up.
        EXPECT_NE(video->pendingFlags & EditableVideoARItemMultiple::ObjectConfigChanged, 0u);
    }
    EXPECT_FALSE(written == 10.0f || written == 20.0f || written == 30.0f) << "the drag set a new range";
}
