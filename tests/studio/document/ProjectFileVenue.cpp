// A venue far larger than the engine has entities for nodes, made at test time, saved and opened again: every
// item with a node of its own has it under its layer with the right world transform, reached by the view's walk
// and picked where it is; the POIs, drawn by the plan and not by nodes of their own, all come back too.
#include "ProjectFileTestSupport.h"

#include "Tulm/Input/InputState.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <gtest/gtest.h>
#include <math/mat4.h>
#include <tsl/robin_set.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ProjectFileTest;

namespace {

constexpr int Stages = 4;
constexpr int PerStage = 25000; // 100,000 annotations and 100,000 POIs

// Annotations on a 2 m grid of each stage and a POI beside each: the annotations' nodes alone are more than the
// 65,535 nodes the engine's entities once allowed.
ProjectPointer makeVenue(Tulm::Context* context) {
    ProjectPointer project(new Project());
    // The annotations keep their transforms on their nodes.
    project->context = context;
    project->root = project->create<StageGroup>("Root");
    project->stageGroups.push_back(project->root);
    for (int s = 0; s < Stages; ++s) {
        auto* stage = project->create<Stage>("Floor " + std::to_string(s));
        stage->setGroup(project->root);
        stage->elevation = 4.5f * float(s);
        project->root->members.push_back(stage);
        project->stages.push_back(stage);
        auto* marks = project->create<Layer>("Marks");
        auto* pois = project->create<Layer>("POI");
        for (Layer* layer : {marks, pois}) {
            layer->stage = stage;
            stage->layers.push_back(layer);
        }
        for (int i = 0; i < PerStage; ++i) {
            const double x = 2.0 * (i % 250) - 249.0, z = -2.0 * (i / 250) + 99.0;
            auto* mark = project->create<AnnotationItem>("");
            mark->classId = "door";
            mark->setTransform(mat4::translation(double3(x, 0.0, z)));
            mark->setLayer(marks);
            marks->items.push_back(mark);
            auto* poi = project->create<POIItem>("");
            poi->displayText.texts[0] = "Shop " + std::to_string(i);
            poi->category = 4020 + i % 7;
            poi->setPosition(double3(x + 0.5, 0.0, z));
            poi->setLayer(pois);
            pois->items.push_back(poi);
        }
    }
    return project;
}

} // namespace

TEST(ProjectFile, ALargeVenueOpensWithEveryItemNodeWorking) {
    Tulm::Context* context = sharedContext();
    const std::string text = ProjectFile::toText(*makeVenue(context));
    ProjectPointer venue = ProjectFile::read(std::string_view(text), context);
    ASSERT_TRUE(venue);
    ASSERT_EQ(venue->stages.size(), size_t(Stages));

    // A view from above the venue's middle, looking down.
    auto* screen = new Tulm::Screen(context);
    screen->setViewport(0, 0, 400, 400);
    screen->getCamera()->getCamera()->setProjection(60.0, 1.0, 1.0, 5000.0, filament::Camera::Fov::VERTICAL);
    screen->getCamera()->setModelMatrix(mat4::lookAt(double3(0, 900, 0), double3(0, 0, 0), double3(0, 0, -1)));
    Tulm::PickHandler* picks = screen->getPickHandler();
    picks->flags |= Tulm::PickHandler::ENABLED | Tulm::PickHandler::HOVER_PICKING;
    venue->scene = screen->getScene();
    venue->update();

    std::vector<ItemNode*> nodes;
    size_t unplaced = 0, pois = 0;
    double worst = 0.0;
    for (Stage* stage : venue->stages) {
        EXPECT_NEAR(stage->getNode()->getWorldTransform()[3].y, stage->elevation, 1e-6);
        for (Layer* layer : stage->layers) {
            unplaced += layer->getNode()->getParent() != stage->getNode() ? 1 : 0;
            for (Item* item : layer->items) {
                if (item->isPOIItem()) {
                    ++pois;
                    continue;
                }
                ItemNode* node = item->getNode();
                ASSERT_NE(node, nullptr);
                nodes.push_back(node);
                unplaced += node->getParent() != layer->getNode() ? 1 : 0;
                const mat4 expected = layer->getNode()->getWorldTransform() * node->getTransform();
                const mat4 world = node->getWorldTransform();
                for (int c = 0; c < 4; ++c) {
                    for (int r = 0; r < 4; ++r) {
                        worst = std::max(worst, std::abs(world[c][r] - expected[c][r]));
                    }
                }
            }
        }
    }
    EXPECT_EQ(nodes.size(), size_t(Stages * PerStage));
    EXPECT_EQ(pois, size_t(Stages * PerStage));
    EXPECT_EQ(unplaced, 0u) << "every node under its layer, every layer under its stage";
    EXPECT_LE(worst, 1e-9) << "world transforms in doubles along the stage, the layer and the item";

    screen->prepare();
    const std::vector<Tulm::Node*>& visited = screen->getScene()->getVisitor()->visited;
    const tsl::robin_set<const Tulm::Node*> reached(visited.begin(), visited.end());
    size_t missed = 0;
    for (const ItemNode* node : nodes) {
        missed += reached.count(node) ? 0 : 1;
    }
    EXPECT_EQ(missed, 0u) << "the view's walk reaches every annotation, which draws its overlay there";

    // The last annotation opened, under the pointer at its box's centre.
    ItemNode* last = nodes.back();
    const mat4 toScreen = mat4(screen->viewportMatrix()) * screen->getCamera()->getProjection() *
                          Tulm::viewFromModel(screen->getCamera()->getModelMatrix());
    const double4 p = toScreen * double4(last->worldBox()[3].xyz, 1.0);
    screen->InputHandler::flags = Tulm::Screen::POINTER_OVER;
    Tulm::InputState state;
    state.position = {float(p.x / p.w), float(p.y / p.w)};
    picks->receive(*screen, state, 0.0f);
    EXPECT_GE(picks->getVisitor().candidates.size(), nodes.size()) << "every annotation's box is a candidate";
    EXPECT_EQ(picks->getHovered(), last);

    venue->scene = nullptr;
    venue.reset();
    context->destroy(screen);
}
