// The local client filled and asked in the order its one user, the AR expansion's path finder, keeps.
#include "PathFinderHarness.h"

#include "route/Site.h"

#include <gtest/gtest.h>

using namespace routetest;

namespace {

Uuid uuid(uint8_t k) {
    Uuid u{};
    u.fill(k);
    return u;
}

std::vector<double3> square(double x0, double z0, double x1, double z1) {
    return {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
}

// Three stages: corridors of graph nodes on the ground and the first floor joined by stairs both ways at their
// east ends, an elevator up to the roof from the first floor's west end; a wall with a hole on the ground floor.
struct Building {
    Project project;
    GraphNodeItem* roofEast = nullptr;

    Building() {
        auto node = [&](uint8_t id, float x, int32_t type) {
            project.nodes.push_back(GraphNodeItem{uuid(id), {x, 0, 0}, type, 0.0f, {}, true});
            return &project.nodes.back();
        };
        auto routeLayer = [](std::vector<GraphNodeItem*> nodes) {
            Layer layer{"Route", Layer::kRoute, {}, {}, {}, {}};
            for (GraphNodeItem* n : nodes) {
                layer.nodes.push_back(n);
                layer.itemIsNode.push_back(true);
            }
            for (size_t k = 0; k + 1 < nodes.size(); ++k) {
                layer.edges.push_back({uuid(uint8_t(100 + nodes[k]->uuid[0])), nodes[k], nodes[k + 1], 1, 1});
                layer.itemIsNode.push_back(false);
            }
            return layer;
        };
        GraphNodeItem* g[3] = {node(1, 0, 0), node(2, 10, 0), node(3, 20, 7)};
        GraphNodeItem* f[3] = {node(11, 0, 6), node(12, 10, 0), node(13, 20, 7)};
        GraphNodeItem* r[2] = {node(21, 0, 6), node(22, 10, 0)};
        roofEast = r[1];
        GraphNodeItem* dead = node(31, 0, 0);
        dead->alive = false;
        GraphNodeItem* orphan = node(32, 0, 0); // on no stage
        g[2]->joints = {{f[2], 1}};
        f[2]->joints = {{g[2], 1}};
        f[0]->joints = {{dead, 1}, {orphan, 1}, {r[0], 1}};

        Tulm::Route::RoutePathConfig walls;
        walls.layers = {{"Walls", false, true}};
        project.pathFinderConfig = walls;
        Tulm::Route::RoutePathConfig roof;
        roof.pathSearchRadius = 3;
        Layer wallLayer{"Walls", Layer::kShape, {{uuid(40), {square(30, 5, 34, 9), square(31, 6, 33, 8)}}}, {}, {}, {}};
        Layer decor{"Decor", Layer::kShape, {{uuid(41), {square(0, 5, 1, 6)}}}, {}, {}, {}};
        project.stages = {
            {"Ground", 0, 0, std::nullopt, {routeLayer({g[0], g[1], g[2]}), wallLayer, decor}},
            {"First: Mezzanine", 5, 5, std::nullopt, {routeLayer({f[0], f[1], f[2]})}},
            {"Roof", 12, 12, roof, {routeLayer({r[0], r[1]})}},
        };
    }
};

} // namespace

TEST(RouteLocalClient, FilledInThePathFindersOrder) {
    Building b;
    PathFinderHarness finder(b.project);
    Tulm::Route::RouteLocalClient client;
    finder.buildLocalGraph(client);
    EXPECT_FALSE(client.dirty());

    const Router::Site& site = client.site();
    ASSERT_EQ(site.areas.size(), 3u);
    const Router::Area& ground = *site.areas.at("Ground");
    EXPECT_EQ(ground.nodes.size(), 3u);
    EXPECT_NE(ground.findNode("Ground:" + uuidName(uuid(2))), nullptr);
    EXPECT_EQ(ground.edges.size(), 2u);
    // The shape layer the configuration lists, the outer ring and its hole apart; not the unlisted one.
    ASSERT_EQ(ground.obstacles.size(), 2u);
    EXPECT_EQ(ground.obstacles.at(uuidName(uuid(40))).size(), 4u);
    EXPECT_EQ(ground.obstacles.at(uuidName(uuid(40)) + "/1").size(), 4u);
    EXPECT_TRUE(ground.pathConfig.checkLOS);
    EXPECT_EQ(site.areas.at("Roof")->pathConfig.pathSearchRadius, 3.0f) << "the stage's own configuration";
    EXPECT_EQ(site.areas.at("First: Mezzanine")->pathConfig.pathSearchRadius, 10.0f) << "the project's";
    // Joints to a removed node or to a node of no stage are left out; lengths run between the stages' heights.
    const std::vector<Router::Edge>& first = site.connections.at("First: Mezzanine");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].width, 7.0f) << "the elevator of the west node, which comes first";
    EXPECT_EQ(first[0].linkType, 6);
    EXPECT_EQ(first[1].width, 5.0f);
    EXPECT_EQ(first[1].linkType, 7);
    EXPECT_EQ(site.connections.at("Roof").size(), 0u);

    // A route from the ground to the roof: one segment per stage, at the stages' elevations.
    const std::vector<Segment> path =
        finder.findPath(client, b.project.stages[0], {2.5, 0, 1}, b.project.stages[2], {5, 12, 1});
    ASSERT_EQ(path.size(), 3u);
    const double elevations[3] = {0, 5, 12};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(path[k].stage, &b.project.stages[k]);
        for (const double3& p : path[k].points) {
            EXPECT_EQ(p.y, elevations[k]) << path[k].area;
        }
    }
    EXPECT_EQ(path[2].points.back(), (double3{5, 12, 1}));

    // Filled again after a change: the areas stay, the contents are the new ones.
    b.roofEast->position = {10, 0, 8};
    finder.buildLocalGraph(client);
    EXPECT_EQ(site.areas.size(), 3u);
    EXPECT_EQ(site.areas.at("Roof")->findNode("Roof:" + uuidName(uuid(22)))->pos, (float3{10, 0, 8}));
    EXPECT_EQ(site.areas.at("Roof")->edges.at(0)->width, std::hypot(10.0f, 8.0f));
    const std::vector<Segment> again =
        finder.findPath(client, b.project.stages[0], {2.5, 0, 1}, b.project.stages[2], {5, 12, 5});
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[2].points.back(), (double3{5, 12, 5}));
}
