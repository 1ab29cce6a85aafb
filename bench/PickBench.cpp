// The per-frame pick pass of each view on the no-op back end: candidate collection over the scene and a hover
// query at the viewport centre, for 1,000 to 100,000 pickable nodes seen by one or four views of one tree.
// Compared with its floor, a flat ray-box cast over every node's world box once per view (what a pick without any
// broad phase costs), timed in the same iteration: `ratio` is pick pass / floor. Compare with the frame budget
// (16.7 ms). `moving`: 0, nothing moves between frames; 1, every view's camera moves each frame (every rectangle
// is projected again); 2, one node in a hundred moves each frame (its box is placed again).
#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputState.h"
#include "Tulm/Runtime/ContextFactory.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/InteractableNode.h"
#include "Tulm/Scene/IntersectRayOBB.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <benchmark/benchmark.h>
#include <filament/Camera.h>

#include <chrono>
#include <vector>

namespace {

using filament::math::double3;
using filament::math::mat4;

struct Box : Tulm::InteractableNode {
    Box(Tulm::Context* context, double3 at) : InteractableNode(context) { setTransform(mat4::translation(at)); }
    Bounds localBounds() const override { return {{0, 0, 0}, {0.5, 0.5, 0.5}}; }
};

struct World {
    World(int nodes, int views) : context(nullptr, 4) {
        Tulm::ContextFactory::install(context);
        screens.push_back(new Tulm::Screen(&context));
        for (int v = 1; v < views; ++v) {
            screens.push_back(screens.front()->createShared());
        }
        for (Tulm::Screen* s : screens) {
            s->setViewport(0, 0, 800, 600);
            s->getCamera()->getCamera()->setProjection(60.0, 800.0 / 600.0, 0.5, 5000.0,
                                                       filament::Camera::Fov::VERTICAL);
            s->getPickHandler()->flags |= Tulm::PickHandler::ENABLED | Tulm::PickHandler::HOVER_PICKING;
        }
        // A grid of boxes in front of the camera, groups of 100 under the root, all on screen.
        Tulm::Node* root = screens.front()->getScene()->getRoot();
        Tulm::Node* group = nullptr;
        for (int i = 0; i < nodes; ++i) {
            const double x = (i % 400) - 200.0, y = ((i / 400) % 300) - 150.0, z = -300.0 - (i / 120000);
            Box* box = new Box(&context, double3{x, y, z});
            if (i % 100 == 0) {
                box->setParent(root);
                group = box;
            } else {
                box->setParent(group);
            }
            all.push_back(box);
        }
        state.position = {400.0f, 300.0f};
    }

    // Moves what `moving` names before a frame.
    void move(int moving, int frame) {
        if (moving == 1) {
            for (Tulm::Screen* s : screens) {
                s->getCamera()->setModelMatrix(mat4::translation(double3{0.0, 0.0, 0.01 * (frame % 2)}));
            }
        } else if (moving == 2) {
            // Never a group head: those would carry their whole group along.
            for (size_t i = size_t(1 + frame % 99); i < all.size(); i += 100) {
                Box* box = all[i];
                mat4 m = box->getTransform();
                m[3].z += frame % 2 ? 0.01 : -0.01;
                box->setTransform(m);
            }
        }
    }

    void pickFrame() {
        for (Tulm::Screen* s : screens) {
            s->InputHandler::flags = Tulm::Screen::POINTER_OVER;
            s->getPickHandler()->receive(*s, state, 0.0f);
        }
    }

    Tulm::Context context;
    std::vector<Tulm::Screen*> screens;
    std::vector<Box*> all;
    Tulm::InputState state;
};

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor: the ray of the centre against every node's world box (placed beforehand), once per view, without
// any broad phase.
double flatRayCast(World& world, const std::vector<mat4>& boxes) {
    const auto start = std::chrono::steady_clock::now();
    const Tulm::PickRay& ray = world.screens.front()->getPickHandler()->getHoverContext().ray();
    int hits = 0;
    for (size_t v = 0; v < world.screens.size(); ++v) {
        for (const mat4& b : boxes) {
            float t = 0;
            hits += Tulm::Impl::intersectRayOBB(b, ray.relativeNear, ray.relativeDirection, &t, &ray.cameraPosition);
        }
    }
    benchmark::DoNotOptimize(hits);
    return seconds(start);
}

void PickPass(benchmark::State& st) {
    World world(int(st.range(0)), int(st.range(1)));
    const int moving = int(st.range(2));
    world.pickFrame();
    std::vector<mat4> boxes;
    for (Box* box : world.all) {
        boxes.push_back(box->boundsMatrix(box->getWorldTransform()));
    }
    double ours = 0.0;
    double floor = 0.0;
    int frame = 0;
    for (auto _ : st) {
        world.move(moving, ++frame);
        const auto start = std::chrono::steady_clock::now();
        world.pickFrame();
        ours += seconds(start);
        floor += flatRayCast(world, boxes);
    }
    st.counters["ratio"] = ours / floor;
    st.counters["us_floor"] = floor * 1e6 / double(st.iterations());
    st.counters["candidates"] = double(world.screens.front()->getPickHandler()->getVisitor().candidates.size());
}
BENCHMARK(PickPass)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 4}, {0, 1, 2}})
    ->ArgNames({"nodes", "views", "moving"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
