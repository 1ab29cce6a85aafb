// The street-view node's shots, picking and selection protocol, with rays aimed through real screens' cameras at
// the markers (on Filament's no-op back end): taps select and stand only when the pick handler confirms them,
// hovers keep the selection, presses keep the hover, the whole drawn arrow takes the pointer, the active tag
// filters, the later shot wins, the height range hides, and the checksum follows the selection. Also the image
// cache's eviction rule.
#include "studio/streetview/StreetView.h"

#include "studio/streetview/StreetViewGeometry.h"
#include "studio/streetview/StreetViewObject.h"

#include "studio/document/SharedContext.h"

#include "Tulm/Draw/DrawListBuffer.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickEvent.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

using namespace filament::math;
using Tulm::PickEvent;

namespace {

using Node = Tulm::Studio::StreetView;
using Shot = Node::Object;

class StreetView : public ::testing::Test {
protected:
    void SetUp() override {
        screen = new Tulm::Screen(context);
        screen->setViewport(0, 0, 1000, 500);
        // Straight down from 20 units onto the ground, north up.
        screen->getCamera()->setCustomProjection(mat4::perspective(60.0, 2.0, 0.5, 1000.0), 0.5, 1000.0);
        screen->getCamera()->setModelMatrix(mat4::lookAt(double3(0, 20, 0), double3(0, 0, 0), double3(0, 0, -1)));
        view = Node::create(context);
        view->screens.insert(screen);
    }
    void TearDown() override {
        context->destroy(view);
        context->destroy(screen);
    }

    // A shot at P looking along F (unit) with S its right.
    Shot* addShot(const double3& P, const double3& F = double3(0, 0, -1), int32_t timestamp = 0) {
        Shot* shot = view->createShot();
        Node::buildArrow(*shot, P, cross(F, double3(0, 1, 0)), F);
        shot->timestampIndex = timestamp;
        shot->flags |= Shot::ARROW_CHANGED;
        return shot;
    }
    // A pick context aimed at a point in the arrow's head as its marker shows in the screen.
    Tulm::PickContext aimAt(const Shot& shot) {
        Tulm::PickRay ray;
        ray.setCamera(screen);
        const Node::Placement placement = view->placeMarker(shot, ray.view, ray.projection);
        const double3* v = shot.outline();
        const double3 P = shot.anchor();
        const double3 F = shot.forward();
        const double3 S = normalize(v[1] - v[2]);
        const double3 inside = P + 0.9 * F + (0.2 * S + 0.5 * F) / 3.0;
        return aimAtPoint((view->getWorldTransform() * placement.marker * double4(inside, 1.0)).xyz);
    }
    // A pick context aimed at a world point through the screen.
    Tulm::PickContext aimAtPoint(const double3& p) {
        Tulm::PickRay ray;
        ray.setCamera(screen);
        const double4 w = ray.windowFromWorld * double4(p, 1.0);
        Tulm::PickContext aimed;
        Tulm::PickVisitor::aim(aimed, screen, float(w.x / w.w), float(w.y / w.w));
        return aimed;
    }
    Tulm::PickContext aimAtNothing() {
        Tulm::PickContext aimed;
        Tulm::PickVisitor::aim(aimed, screen, 999.0f, 499.0f);
        return aimed;
    }
    // The node's pick as the pick handler asks it; `told` then notifies the node as the handler does with a hit.
    bool pick(Tulm::PickContext aimed, uint32_t kind, bool told, float* distance = nullptr) {
        Tulm::PickQuery query;
        query.context = &aimed;
        query.eventBits = kind;
        float d = -1.0f;
        const bool hit = view->pick(query, nullptr, &d);
        if (distance) {
            *distance = d;
        }
        if (hit && told) {
            view->handleEvent(kind & PickEvent::TAP ? PickEvent::TAP : PickEvent::HOVER_ENTER, aimed);
        }
        return hit;
    }
    std::vector<Shot*> selected() const { return view->selectedShots().shots; }

    Tulm::Context* context = sharedContext();
    Tulm::Screen* screen = nullptr;
    Node* view = nullptr;
};

} // namespace

TEST_F(StreetView, ShotsArrowsAndTheTimestampTable) {
    Shot* first = addShot(double3(0.0));
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(first->tag, -1);
    EXPECT_EQ(first->fx, -1.0) << "a shot no reader filled";
    const double3* v = first->outline();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[3], double3(0, 0, -1.4)) << "the tip";
    EXPECT_EQ(first->anchor(), double3(0.0));
    EXPECT_EQ(addShot(double3(5, 0, 0))->id, 2);

    EXPECT_EQ(view->findFrame(0), nullptr) << "no table before it is built";
    view->rebuildTimestampTable();
    ASSERT_NE(view->findFrame(0), nullptr);
    EXPECT_EQ(view->findFrame(0)->size(), 2u);
    EXPECT_EQ(view->findFrame(1), nullptr);
    EXPECT_FALSE(view->removeShot(nullptr));

    view->reset();
    EXPECT_EQ(view->shotCount(), 0u);
    EXPECT_EQ(addShot(double3(0.0))->id, 1) << "numbered from 1 after a reset";
    EXPECT_EQ(view->screens.size(), 1u) << "the screens stay";
}

TEST_F(StreetView, ATapSelectsTheShotAndStandsOnceTheHandlerConfirms) {
    Shot* a = addShot(double3(-4, 0, 0));
    Shot* b = addShot(double3(4, 0, 0));
    view->updatePickables();
    ASSERT_TRUE(pick(aimAt(*b), PickEvent::TAP, true));
    view->update();
    ASSERT_EQ(selected(), std::vector<Shot*>{b});

    const uint32_t before = view->contentChecksum(7);
    float distance = -1.0f;
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::TAP, true, &distance));
    EXPECT_EQ(distance, 0.0f) << "a marker under the pointer wins over what lies around it";
    EXPECT_EQ(selected(), std::vector<Shot*>{a}) << "exactly the tapped shot";
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{a});
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(view->dataset(), a);
    EXPECT_NE(view->contentChecksum(7), before) << "the selection changes the checksum";
}

TEST_F(StreetView, AnUnconfirmedTapIsRolledBack) {
    Shot* a = addShot(double3(-4, 0, 0));
    Shot* b = addShot(double3(4, 0, 0));
    view->updatePickables();
    ASSERT_TRUE(pick(aimAt(*b), PickEvent::TAP, true));
    view->update();
    ASSERT_TRUE(pick(aimAt(*a), PickEvent::TAP, false));
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{b});
    EXPECT_FALSE(a->isSelected());
}

TEST_F(StreetView, AHoverLightsTheShotAndKeepsTheSelection) {
    Shot* a = addShot(double3(-4, 0, 0));
    Shot* b = addShot(double3(4, 0, 0));
    view->updatePickables();
    ASSERT_TRUE(pick(aimAt(*b), PickEvent::TAP, true));
    view->update();
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::HOVER_GROUP, true));
    EXPECT_EQ(selected(), std::vector<Shot*>{b});
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{b}) << "hovering selects nothing";
    EXPECT_TRUE(a->flags & Shot::HOVERED);
    // The pointer moves off: the light goes with it.
    EXPECT_FALSE(pick(aimAtNothing(), PickEvent::HOVER_GROUP, true));
    view->update();
    EXPECT_FALSE(a->flags & Shot::HOVERED);
    // A hover that another node took does not light the shot, and an update without any pick leaves none lit.
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::HOVER_GROUP, false));
    view->update();
    EXPECT_FALSE(a->flags & Shot::HOVERED);
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::HOVER_GROUP, true));
    view->update();
    ASSERT_TRUE(a->flags & Shot::HOVERED);
    view->update();
    EXPECT_FALSE(a->flags & Shot::HOVERED);
}

// A click on a hovered arrow: the frames of its press, hold and release pick the node too (and are answered by
// nothing), after the hover pick of the same frame. The arrow stays lit through them, and a tap after a hover in
// one frame, followed by a release, stands.
TEST_F(StreetView, APressOnAHoveredArrowKeepsItLit) {
    Shot* a = addShot(double3(0.0));
    view->updatePickables();
    ASSERT_TRUE(pick(aimAt(*a), PickEvent::HOVER_GROUP, true));
    view->update();
    ASSERT_TRUE(a->flags & Shot::HOVERED);
    const struct {
        uint32_t kind;
        const char* name;
    } presses[] = {{PickEvent::PRESS, "press"},       {PickEvent::HOLD, "hold"},
                   {PickEvent::DRAG, "drag"},         {PickEvent::RELEASE, "release"},
                   {PickEvent::LONG_PRESS, "long press"}};
    for (const auto& press : presses) {
        EXPECT_TRUE(pick(aimAt(*a), PickEvent::HOVER_GROUP, true));
        EXPECT_FALSE(pick(aimAt(*a), press.kind, false));
        view->update();
        EXPECT_TRUE(a->flags & Shot::HOVERED) << "the arrow stays lit through a " << press.name;
    }
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::HOVER_GROUP, true));
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::TAP, true));
    EXPECT_FALSE(pick(aimAt(*a), PickEvent::RELEASE, false));
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{a}) << "the tap stands";
    EXPECT_TRUE(a->flags & Shot::HOVERED);
}

TEST_F(StreetView, PicksOtherThanHoverAndTapAnswerNothing) {
    Shot* a = addShot(double3(0.0));
    view->updatePickables();
    EXPECT_FALSE(pick(aimAt(*a), PickEvent::PRESS, true));
    EXPECT_FALSE(pick(aimAt(*a), PickEvent::LONG_PRESS, true));
    EXPECT_FALSE(pick(aimAtNothing(), PickEvent::TAP, true)) << "a miss";
    EXPECT_EQ(view->allShots().size(), 1u) << "a pick that ends without a hit rebuilds the lists";
}

TEST_F(StreetView, TheActiveTagFilters) {
    Shot* a = addShot(double3(0.0));
    view->tagCallback = [](Node*) { return 7; };
    view->activeTagCallback = [](Node*) { return 5; };
    view->updatePickables();
    EXPECT_EQ(a->tag, 7);
    EXPECT_FALSE(pick(aimAt(*a), PickEvent::TAP, true)) << "another layer is active";
    view->activeTagCallback = [](Node*) { return -1; };
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::TAP, true)) << "no active layer: every shot";
    view->activeTagCallback = [](Node*) { return 7; };
    EXPECT_TRUE(pick(aimAt(*a), PickEvent::TAP, true)) << "its own layer";
}

TEST_F(StreetView, TheLaterOfTwoOverlappingShotsWins) {
    Shot* first = addShot(double3(0.0));
    Shot* later = addShot(double3(0.0));
    view->updatePickables();
    ASSERT_TRUE(pick(aimAt(*first), PickEvent::TAP, true));
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{later});
}

TEST_F(StreetView, AMarkerAboveTheHeightRangeCannotBePicked) {
    Shot* high = addShot(double3(0, 5, 0));
    view->updatePickables();
    view->heightRange = float2(-1.0f, 4.9f);
    EXPECT_FALSE(pick(aimAt(*high), PickEvent::TAP, true)) << "5 lies above 4.9 by more than its flat marker";
    view->heightRange = float2(-1.0f, 5.0f);
    EXPECT_TRUE(pick(aimAt(*high), PickEvent::TAP, true));
}

// The protocol the navigation keys rely on: `selectFrames` stands only when `pickPending` follows it.
TEST_F(StreetView, SelectFramesStandsOnlyWhenConfirmed) {
    Shot* a = addShot(double3(-4, 0, 0));
    Shot* b = addShot(double3(4, 0, 0));
    auto selectB = [&] {
        view->selectFrames(&b, 1);
        view->updatePickables();
        view->stateFlags |= Node::PICK_PENDING;
        view->update();
    };

    selectB();
    view->selectFrames(&a, 1);
    view->updatePickables();
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{b}) << "without pickPending B comes back";
    EXPECT_FALSE(a->isSelected());

    view->selectFrames(&a, 1);
    view->updatePickables();
    view->stateFlags |= Node::PICK_PENDING;
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{a}) << "with it A alone";

    selectB();
    view->selectFrames(&a, 1);
    view->update();
    EXPECT_EQ(selected(), std::vector<Shot*>{b}) << "the lists were never rebuilt";
    EXPECT_TRUE(a->isSelected()) << "yet A keeps its bit";
    view->updatePickables();
    EXPECT_EQ(selected(), (std::vector<Shot*>{a, b})) << "so the next rebuild selects both";

    view->selectFrames(nullptr, 0);
    view->updatePickables();
    view->stateFlags |= Node::PICK_PENDING;
    view->update();
    EXPECT_TRUE(selected().empty()) << "null clears the selection";
    EXPECT_EQ(view->contentChecksum(11), 11u) << "the seed when nothing is selected";
}

TEST_F(StreetView, TheImageCacheHoldsEightAndKeepsSelectedShots) {
    std::vector<Shot*> shots;
    for (int i = 0; i < 10; ++i) {
        Shot* shot = addShot(double3(i, 0, 0));
        shot->imageWidth = 2;
        shot->imageHeight = 2;
        shot->pixels = Node::allocatePixels(16);
        std::memset(shot->pixels.get(), 0, 16);
        shot->pixelsLoaded = true;
        shot->prepareTexture();
        ASSERT_NE(shot->texture, nullptr);
        shots.push_back(shot);
    }
    for (int i = 0; i < 8; ++i) {
        view->touchImageCache(*shots[i]);
    }
    EXPECT_EQ(view->imageCacheSize(), 8u);
    view->touchImageCache(*shots[0]);
    EXPECT_EQ(view->imageCacheSize(), 8u) << "touching a cached shot moves it to the back";
    view->touchImageCache(*shots[8]);
    EXPECT_NE(shots[0]->texture, nullptr) << "moved to the back, the first is no longer the oldest";
    EXPECT_EQ(shots[1]->texture, nullptr) << "the least recently touched one gave its texture up";
    EXPECT_EQ(view->imageCacheSize(), 8u);

    // Every cached shot selected: the cache grows instead of dropping one.
    for (Shot* shot : shots) {
        shot->setSelected();
    }
    view->touchImageCache(*shots[9]);
    EXPECT_EQ(view->imageCacheCapacity(), 16u);
    EXPECT_EQ(view->imageCacheSize(), 9u);
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9}) {
        EXPECT_NE(shots[size_t(i)]->texture, nullptr) << i;
    }
}

namespace {

using Tulm::DrawList;

// What the node drew into the screen's draw list in one update, over every batch.
struct Drawn {
    std::vector<DrawList::TriangleVertex> triangles;
    std::vector<uint32_t> triangleIndices;
    std::vector<DrawList::LineVertex> lines;
    std::vector<DrawList::ImageVertex> overlays;
};

Drawn drawnBy(Tulm::Screen* screen, Node* view) {
    auto* list = static_cast<DrawList*>(screen->getScene()->getDrawList());
    list->endFrame();
    view->update();
    Drawn out;
    for (int b = 0; b < DrawList::BATCH_COUNT; ++b) {
        const DrawList::Buffer& t = list->batchBuffer(b, DrawList::TRIANGLES);
        const auto* tv = reinterpret_cast<const DrawList::TriangleVertex*>(t.vertexBytes());
        out.triangles.insert(out.triangles.end(), tv, tv + t.vertices.count);
        out.triangleIndices.insert(out.triangleIndices.end(), t.indices.data, t.indices.data + t.indices.count);
        const DrawList::Buffer& l = list->batchBuffer(b, DrawList::LINES);
        const auto* lv = reinterpret_cast<const DrawList::LineVertex*>(l.vertexBytes());
        out.lines.insert(out.lines.end(), lv, lv + l.vertices.count);
        const DrawList::Buffer& o = list->batchBuffer(b, DrawList::OVERLAY_IMAGES);
        const auto* ov = reinterpret_cast<const DrawList::ImageVertex*>(o.vertexBytes());
        out.overlays.insert(out.overlays.end(), ov, ov + o.vertices.count);
    }
    return out;
}

double3 at(const DrawList::TriangleVertex& v) {
    return double3(v.position[0], v.position[1], v.position[2]);
}

} // namespace

// One unit spanning 1 % of the viewport width is drawn twice as large (the 2 % floor), at 10 % half as large
// (the 5 % ceiling), scaled about the arrow's anchor.
TEST_F(StreetView, MarkersKeepTheirSizeOnScreen) {
    Shot* shot = addShot(double3(0.0));
    shot->setSelected();
    view->updatePickables();
    const double3 tail = (shot->outline()[0] + shot->outline()[6]) * 0.5;
    const double length = distance(tail, shot->tip());
    struct Width {
        double units;
        double scale;
    };
    for (const Width w : {Width{100.0, 2.0}, Width{10.0, 0.5}, Width{40.0, 1.0}}) {
        screen->getCamera()->setCustomProjection(
            mat4::ortho(-w.units / 2, w.units / 2, -w.units / 4, w.units / 4, 0.5, 1000.0), 0.5, 1000.0);
        Tulm::PickRay ray;
        ray.setCamera(screen);
        EXPECT_NEAR(view->placeMarker(*shot, ray.view, ray.projection).scale, w.scale, 1e-6) << w.units;
        const Drawn drawn = drawnBy(screen, view);
        ASSERT_GE(drawn.triangles.size(), 7u);
        // The fill's first seven vertices are the arrow's outline, placed.
        const double3 drawnTail = (at(drawn.triangles[0]) + at(drawn.triangles[6])) * 0.5;
        EXPECT_NEAR(distance(drawnTail, at(drawn.triangles[3])), w.scale * length, 1e-4) << w.units;
    }
}

TEST_F(StreetView, SelectedMarkersAreFilledFromBothSidesAtHalfTheirAlpha) {
    Shot* shot = addShot(double3(0.0));
    view->updatePickables();
    Drawn drawn = drawnBy(screen, view);
    EXPECT_TRUE(drawn.triangles.empty()) << "an unselected marker is outline only";
    EXPECT_FALSE(drawn.lines.empty());

    shot->setSelected();
    drawn = drawnBy(screen, view);
    ASSERT_EQ(drawn.triangles.size(), 14u) << "the outline's vertices once per winding";
    const size_t n = drawn.triangleIndices.size();
    ASSERT_EQ(n % 6, 0u);
    for (size_t k = 0; k < n / 2; k += 3) {
        const uint32_t* front = &drawn.triangleIndices[k];
        const uint32_t* back = &drawn.triangleIndices[n / 2 + k];
        EXPECT_EQ(front[0] + 7, back[0]);
        EXPECT_EQ(front[1] + 7, back[2]) << "the second pass turns every triangle over";
        EXPECT_EQ(front[2] + 7, back[1]);
    }
    EXPECT_EQ(drawn.triangles[0].color >> 24, 127u) << "half of the point colour's alpha";
    EXPECT_EQ(drawn.lines.front().color >> 24, 255u);
}

TEST_F(StreetView, MarkersOutsideTheActiveLayerStepBack) {
    addShot(double3(0.0));
    view->styleCallback = [](int, Tulm::DrawListStyle& style) {
        style.values[Tulm::DrawListStyle::POINT_COLOR].c = Tulm::DrawListStyle::rgba(10, 200, 30, 255);
    };
    view->tagCallback = [](Node*) { return 7; };
    view->activeTagCallback = [](Node*) { return 5; };
    view->updatePickables();
    Drawn drawn = drawnBy(screen, view);
    ASSERT_FALSE(drawn.lines.empty());
    EXPECT_EQ(drawn.lines.front().color >> 24, 63u) << "a quarter of the alpha";
    view->activeTagCallback = [](Node*) { return -1; };
    drawn = drawnBy(screen, view);
    ASSERT_FALSE(drawn.lines.empty());
    EXPECT_EQ(drawn.lines.front().color >> 24, 255u) << "no active layer: at full alpha";
    const uint32_t c = drawn.lines.front().color;
    EXPECT_GT((c >> 8) & 0xFF, c & 0xFF) << "in the layer's colour";
}

TEST_F(StreetView, MarkersOutOfViewOrRangeAreNotDrawn) {
    addShot(double3(500, 0, 0));
    addShot(double3(0, 50, 0)); // above the camera
    view->updatePickables();
    EXPECT_TRUE(drawnBy(screen, view).lines.empty());
}

// The preview of a hovered shot's image hangs beyond the tip, on the side away from the arrow: 0.3 wide, and for
// a 200 x 100 image on a 1000 x 500 view 0.3 high.
TEST_F(StreetView, TheHoverPreviewHangsOnTheFarSide) {
    for (const double direction : {1.0, -1.0}) {
        view->reset();
        Shot* shot = addShot(double3(0.0), double3(direction, 0, 0));
        shot->imageWidth = 200;
        shot->imageHeight = 100;
        shot->pixels = Node::allocatePixels(200 * 100 * 4);
        std::memset(shot->pixels.get(), 0, 200 * 100 * 4);
        shot->pixelsLoaded = true;
        shot->flags |= Shot::HOVERED;
        view->updatePickables();
        const Drawn drawn = drawnBy(screen, view);
        ASSERT_EQ(drawn.overlays.size(), 4u) << direction;
        ASSERT_NE(shot->texture, nullptr);
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const DrawList::ImageVertex& v : drawn.overlays) {
            x0 = std::min(x0, v.position[0]), x1 = std::max(x1, v.position[0]);
            y0 = std::min(y0, v.position[1]), y1 = std::max(y1, v.position[1]);
        }
        EXPECT_NEAR(x1 - x0, 0.3f, 1e-5f);
        EXPECT_NEAR(y1 - y0, 0.3f, 1e-5f);
        // The tip in device coordinates: the preview lies wholly beyond it.
        Tulm::PickRay ray;
        ray.setCamera(screen);
        const Node::Placement p = view->placeMarker(*shot, ray.view, ray.projection);
        const double4 tip = ray.projectionView * (p.marker * double4(shot->tip(), 1.0));
        const double tipX = tip.x / tip.w;
        if (direction > 0) {
            EXPECT_GT(x0, tipX) << "an arrow to the right: to the right";
        } else {
            EXPECT_LT(x1, tipX) << "an arrow to the left: to the left";
        }
    }
}

// The pointer finds a marker wherever it is drawn: inside every triangle of the drawn fill (the shaft near the
// tail as much as the head), and nowhere just outside its outline. The drawn geometry is read back from the draw
// list, camera-relative, and aimed at through the same screen.
TEST_F(StreetView, TheWholeDrawnArrowTakesThePointer) {
    Shot* shot = addShot(double3(0.0));
    shot->setSelected();
    view->updatePickables();
    const Drawn drawn = drawnBy(screen, view);
    ASSERT_GE(drawn.triangles.size(), Shot::ARROW_VERTICES);
    const double3 eye = screen->getCamera()->getModelMatrix()[3].xyz;
    std::vector<double3> outline;
    for (size_t k = 0; k < Shot::ARROW_VERTICES; ++k) {
        outline.push_back(at(drawn.triangles[k]) + eye);
    }
    Tulm::PickRay ray;
    ray.setCamera(screen);
    const Node::Placement placement = view->placeMarker(*shot, ray.view, ray.projection);
    ASSERT_LT(distance(outline[3], (placement.marker * double4(shot->tip(), 1.0)).xyz), 1e-4)
        << "the drawn tip is the marker's tip";

    struct Probe {
        double3 point;
        bool inside;
        const char* where;
    };
    std::vector<Probe> probes;
    // Each drawn triangle's middle and its corners moved a fifth of the way in: the tail's corners among them.
    const size_t fill = drawn.triangleIndices.size() / 2;
    ASSERT_GT(fill, 0u) << "a selected arrow is filled";
    for (size_t k = 0; k + 2 < fill; k += 3) {
        const double3 a = at(drawn.triangles[drawn.triangleIndices[k]]) + eye;
        const double3 b = at(drawn.triangles[drawn.triangleIndices[k + 1]]) + eye;
        const double3 c = at(drawn.triangles[drawn.triangleIndices[k + 2]]) + eye;
        const double3 middle = (a + b + c) / 3.0;
        probes.push_back({middle, true, "a drawn triangle's middle"});
        for (const double3& corner : {a, b, c}) {
            probes.push_back({corner + 0.2 * (middle - corner), true, "near a drawn triangle's corner"});
        }
    }
    // Either side of the middle of every outline edge, a twentieth of the shaft's width away.
    const double3 normal = cross(outline[1] - outline[0], outline[6] - outline[0]);
    const double step = 0.05 * distance(outline[0], outline[6]);
    for (size_t k = 0; k < outline.size(); ++k) {
        const double3 from = outline[k];
        const double3 to = outline[(k + 1) % outline.size()];
        const double3 out = normalize(cross(to - from, normal)) * step;
        probes.push_back({(from + to) * 0.5 - out, true, "just inside an edge"});
        probes.push_back({(from + to) * 0.5 + out, false, "just outside an edge"});
    }
    for (const Probe& probe : probes) {
        EXPECT_EQ(pick(aimAtPoint(probe.point), PickEvent::HOVER_GROUP, true), probe.inside)
            << probe.where << " at " << probe.point.x << ", " << probe.point.z;
    }
}

TEST(StreetViewGeometry, ShotProjectionFromIntrinsics) {
    using namespace Tulm::Studio::StreetViewGeometry;
    const ShotFrustum f = shotFrustum(1000, 1000, 960, 540, 1920, 1080, 0.01);
    EXPECT_DOUBLE_EQ(f.left, -0.0096);
    EXPECT_DOUBLE_EQ(f.right, 0.0096);
    EXPECT_DOUBLE_EQ(f.top, 0.0054);
    EXPECT_DOUBLE_EQ(f.bottom, -0.0054);
    // The projection maps the image's corners to the corners of clip space.
    const mat4 p = shotProjection(f, 0.01, 100.0);
    const double4 corner = p * double4(0.0096, 0.0054, -0.01, 1.0);
    EXPECT_NEAR(corner.x / corner.w, 1.0, 1e-12);
    EXPECT_NEAR(corner.y / corner.w, 1.0, 1e-12);
    EXPECT_NEAR(corner.z / corner.w, -1.0, 1e-12);
    const double4 far = p * double4(0.0, 0.0, -100.0, 1.0);
    EXPECT_NEAR(far.z / far.w, 1.0, 1e-9);

    EXPECT_DOUBLE_EQ(markerScale(0.01, float2(0.02f, 0.05f)), double(0.02f) / 0.01);
    EXPECT_DOUBLE_EQ(markerScale(0.1, float2(0.02f, 0.05f)), double(0.05f) / 0.1);
    EXPECT_EQ(markerScale(0.0, float2(0.02f, 0.05f)), 0.0) << "no size: no marker";
    EXPECT_EQ(markerScale(std::nan(""), float2(0.02f, 0.05f)), 0.0);
}
