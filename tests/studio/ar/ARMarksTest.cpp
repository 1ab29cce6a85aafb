// What the AR items and appendices draw and answer beside their main work: the audio item's marks and picking,
// the video's rectangle, and the custom ranges of models, graph nodes and POIs.
#include "ARFixture.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/VideoARItem.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "Tulm/Plan/Shape.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Shape/Feature.h"
#include "Tulm/Text/FontRegistry.h"

#include <gtest/gtest.h>

using namespace ARTest;

namespace {

// Gives the tests a stage with an object layer and a shape layer, and a view whose draw list they
// read directly. Items draw into that list through the visitor, and the tests then count vertices
// by batch and kind.
class ARMarks : public ProjectFixture {
protected:
    ARMarks() {
        stage = addStage();
        objects = addLayer(stage, LayerType::Object);
        shapes = addLayer(stage, LayerType::Shape);
        shapes->color = float3(0.5f, 0.5f, 1.0f);
        screen = makeView();
        visitor = screen->getScene()->getVisitor();
        // The visitor is begun on the screen before its draw list is fetched; every test draws
        // through this one begun visitor.
        visitor->begin(screen);
        list = static_cast<Tulm::DrawList*>(visitor->drawList());
        // The marks draw with the icon font the studio loads when its windows come up.
        if (!Tulm::FontRegistry::findFont(*project->context, "::remixicon")) {
            Tulm::FontRegistry::remixIconFont(*project->context);
        }
    }
    // The order matters. The context pointer is copied while the project still exists, the project
    // is disposed and its pointer cleared so that nothing later reaches it, and the screen is
    // destroyed last through the context. The interaction mode belongs to the global context, so
    // it goes back to 0 for the tests that follow.
    ~ARMarks() override {
        Tulm::Studio::GlobalContext::Instance()->interactionMode = 0;
        Tulm::Context* context = project->context;
        Project::dispose(project);
        project = nullptr;
        context->destroy(screen);
    }
    // A ring of four corners, 4 by 4 on the floor, which gives the outline tests exactly four
    // sides to count.
    GeometryItem* square(Layer* layer) {
        auto* g = addItem<GeometryItem>(layer);
        const Tulm::Impl::Feature::Vertex ring[] = {{0, 0, 0}, {4, 0, 0}, {4, 0, -4}, {0, 0, -4}};
        Tulm::Impl::Feature::appendSegment(g->shape()->feature, Tulm::Impl::SegmentType::Ring, ring, 4);
        return g;
    }
    // Counts vertices, not lines or marks: one line takes four vertices, as the expected numbers
    // below show.
    uint64_t count(int batch, int kind) const { return list->batchBuffer(batch, kind).vertices.count; }

    Stage* stage = nullptr;
    Layer* objects = nullptr;
    Layer* shapes = nullptr;
    Tulm::Screen* screen = nullptr;
    Tulm::SceneVisitor* visitor = nullptr;
    Tulm::DrawList* list = nullptr;
};

} // namespace

TEST_F(ARMarks, AnAudioItemDropsALineToTheFloorOnlyWhenRaisedAndSelected) {
    auto* audio = addItem<AudioARItem>(objects);
    struct Case {
        double height;
        bool selected;
        bool line;
    } cases[] = {{1.0, true, true}, {0.2, true, false}, {1.0, false, false}, {-1.0, true, true}};
    // The rows give the rule: at height 1.0 the line needs the selection, at 0.2 the item is too
    // close to the floor even when selected, and at -1.0 the line is drawn although the item is
    // below the floor.
    for (const Case& c : cases) {
        audio->setPosition(double3(3.0, c.height, -2.0));
        c.selected ? audio->select() : audio->deselect();
        // Empties the list, so that the counts below belong to this case alone and a case that
        // draws nothing really reads 0.
        list->endFrame();
        // For a drawn case this gives 68 line vertices: 17 lines, 16 of the ring and one drop
        // line, at four each.
        audio->renderOverlay(visitor, 0.0f);
        // The ring (16 segments) and the drop line in batch 1; the floor point.
        EXPECT_EQ(count(1, Tulm::DrawList::LINES), c.line ? 4u * 17u : 0u) << c.height << c.selected;
        EXPECT_EQ(count(1, Tulm::DrawList::POINTS) > 0, c.line) << c.height << c.selected;
        if (count(1, Tulm::DrawList::POINTS) > 0) {
            // The buffer holds plain bytes, so they are read as the vertex type of their kind; the
            // count checked above makes the first one present.
            const auto* floor = reinterpret_cast<const Tulm::DrawList::PointVertex*>(
                list->batchBuffer(1, Tulm::DrawList::POINTS).vertices.data);
            EXPECT_EQ(floor->position[1], 0.0f) << "the ring and point at floor height";
        }
        EXPECT_EQ(list->popStyle(1), 0u);
    }
    // Its box is a small square about the projected position; picks are screen-space around it.
    const Tulm::Node::ScreenRect r = audio->screenBounds(mat4(1.0), nullptr);
    // With an identity matrix the projected position is the item's own, x = 3.0, so a box 0.1 wide
    // starts at 2.95.
    EXPECT_DOUBLE_EQ(r.width, 0.1);
    EXPECT_DOUBLE_EQ(r.x, 3.0 - 0.05);
    Tulm::PickContext context;
    Tulm::PickRay& ray = context.record.rayD;
    ray.cameraPosition = double3(0.0);
    // Identity again, with the camera at the origin, so window coordinates equal world coordinates
    // and the distance to the item can be read straight from x.
    ray.windowFromRelative = mat4(1.0);
    ray.relativeNear = double3(0.0, 0.0, 10.0);
    ray.relativeDirection = double3(0.0, 0.0, -1.0);
    audio->setPosition(double3(0.0, 0.0, 0.0));
    Tulm::PickQuery query;
    query.context = &context;
    // The item stands at 0, so these two rays pass on either side of a pick radius of 16: 15.5
    // hits and 16.5 misses.
    for (double x : {15.5, 16.5}) {
        ray.x = x;
        // The ray's start moves along with its window position, so both describe the same point.
        ray.relativeNear = double3(x, 0.0, 10.0);
        float distance = 0.0f;
        EXPECT_EQ(audio->pick(query, nullptr, &distance), x < 16.0) << x;
    }
}

TEST_F(ARMarks, AVideoFillsItsBoxsFrontAndMarksItsFoot) {
    auto* video = addItem<VideoARItem>(objects);
    video->setPosition(double3(0.0, 0.0, 0.0));
    list->endFrame();
    video->renderOverlay(visitor, 0.0f);
    const Tulm::DrawList::Buffer& fill = list->batchBuffer(1, Tulm::DrawList::TRIANGLES);
    ASSERT_EQ(fill.vertices.count, 4u);
    // The rectangle stands on the item's origin: 2 x 2 from the floor up.
    float low = 1e9f, high = -1e9f;
    const auto* v = reinterpret_cast<const Tulm::DrawList::TriangleVertex*>(fill.vertices.data);
    // Takes the lowest and highest corner instead of fixed indices, so the check does not depend
    // on the order of the corners.
    for (int k = 0; k < 4; ++k) {
        low = std::min(low, v[k].position[1]);
        high = std::max(high, v[k].position[1]);
    }
    EXPECT_FLOAT_EQ(low, 0.0f);
    EXPECT_FLOAT_EQ(high, 2.0f);
    // Four sides at four vertices each make 16.
    EXPECT_EQ(count(1, Tulm::DrawList::LINES), 4u * 4u) << "its outline";
    EXPECT_GT(count(1, Tulm::DrawList::TEXT), 0u) << "the video mark";
}

TEST_F(ARMarks, ACustomRangeIsOutlinedInSelectModeWhileItsOwnerIsSelected) {
    GeometryItem* range = square(shapes);
    auto* model = addItem<ModelItem>(objects);
    auto* appendix = static_cast<AppendixARModel*>(model->appendix(typeid(AppendixARModel)));
    ASSERT_NE(appendix, nullptr);
    appendix->objectConfig.customRange.set(range);
    struct Case {
        int32_t tool;
        bool selected;
        bool drawn;
    } cases[] = {{0, true, true}, {0, false, false}, {9, true, false}};
    for (const Case& c : cases) {
        Tulm::Studio::GlobalContext::Instance()->interactionMode = c.tool;
        c.selected ? model->select() : model->deselect();
        list->endFrame();
        // A drawn outline is 32 vertices in batch 3: the four sides twice are eight lines, at four
        // vertices each.
        appendix->renderOverlay(visitor, 0.0f);
        // Twice the square's four sides.
        EXPECT_EQ(count(3, Tulm::DrawList::LINES), c.drawn ? 4u * 8u : 0u) << c.tool << c.selected;
        // The outline goes to batch 3, but the list has to be back at batch 1 when the call
        // returns, since the next item draws into whichever batch is current.
        EXPECT_EQ(list->batch(), 1) << "batch restored";
    }
    // The last case left the model selected, so with mode 0 the conditions are those of the first
    // case, which drew. The range's removal is then the only reason for the empty count.
    Tulm::Studio::GlobalContext::Instance()->interactionMode = 0;
    range->setRemoved(true);
    list->endFrame();
    appendix->renderOverlay(visitor, 0.0f);
    EXPECT_EQ(count(3, Tulm::DrawList::LINES), 0u) << "a removed range is not followed";
}

TEST_F(ARMarks, AGraphNodeWithATransitTypeNeedsALiveRange) {
    Layer* route = addLayer(stage, LayerType::Route);
    auto* node = addItem<GraphNodeItem>(route);
    auto* appendix = static_cast<AppendixARCustomRange*>(node->appendix(typeid(AppendixARCustomRange)));
    auto* poi = addItem<POIItem>(addLayer(stage, LayerType::Symbol));
    auto* poiRange = static_cast<AppendixARCustomRange*>(poi->appendix(typeid(AppendixARCustomRange)));
    // With no transit type set, a node may lack a range without being broken.
    EXPECT_FALSE(appendix->isBroken());
    EXPECT_FALSE(appendix->isSerializable()) << "nothing to write without a range";
    // A transit type makes the range compulsory for the node; the POI, with the same class of
    // appendix, stays unaffected.
    node->transitType = 6;
    EXPECT_TRUE(appendix->isBroken());
    EXPECT_FALSE(poiRange->isBroken()) << "a POI needs none";
    GeometryItem* range = square(shapes);
    // A live range settles both questions at once: the node is whole again and the appendix has
    // something to write.
    appendix->customRange.set(range);
    EXPECT_FALSE(appendix->isBroken());
    EXPECT_TRUE(appendix->isSerializable());
    // The geometry deleted: not written, and the node is broken again.
    range->setRemoved(true);
    EXPECT_FALSE(appendix->isSerializable());
    EXPECT_TRUE(appendix->isBroken());
    appendix->update();
    EXPECT_EQ(appendix->customRange.target(), range) << "removed, not gone: an undo brings it back";
    // The transit type goes back to 0, which by itself needs no range, so what the last check sees
    // is the appendix's own removal.
    appendix->setRemoved(true);
    node->transitType = 0;
    EXPECT_TRUE(appendix->isBroken()) << "a removed appendix is broken";
}
