// The path finder of a project: its local graph filled from the project (outer rings of the listed shape layers,
// graph nodes, edges and joints; areas by stage uuid), rebuilt only when what it is built from changed or a
// configuration was re-pointed; routes across three stages from the local client and from the stand-in routing
// service on loopback, grouped by stage at the stages' elevations; and what an answer naming no stage leaves.
#include "ARFixture.h"
#include "TestServer.h"
#include "route/Site.h"
#include "route/stand-in/RouteStandIn.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "Tulm/Plan/Shape.h"
#include "studio/document/ProjectFile.h"

#include "Tulm/Shape/Feature.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace ARTest;

namespace {

// Three floors at elevations 0, 5 and 12 (their heights the same), each a corridor of three nodes along x, with
// stairs (transit type 5) between the east ends of the ground and first floors and an elevator (6) from the first floor's west end to
// the roof.
class PathFinder : public ProjectFixture {
protected:
    // Builds the floors, their corridors and the joints, then runs a frame and a first update.
    // That update has to come before any ends are set, because a context that meets another
    // project drops them.
    PathFinder() {
        appendix = static_cast<AppendixARProject*>(project->appendix(typeid(AppendixARProject)));
        global = project->create<PathFinderConfigAR>("global");
        appendix->pathFinderConfig = global;
        const char* names[3] = {"Ground", "First", "Roof"};
        const float levels[3] = {0.0f, 5.0f, 12.0f};
        for (int s = 0; s < 3; ++s) {
            stages[s] = addStage(nullptr, names[s]);
            // Elevation and height are set alike but serve different checks: the elevation is the
            // y expected of a route's points, the heights give the length of a connection between
            // floors.
            stages[s]->setElevation(levels[s]);
            stages[s]->setHeight(levels[s]);
            routes[s] = addLayer(stages[s], LayerType::Route, "Route");
            for (int n = 0; n < 3; ++n) {
                nodes[s][n] = addItem<GraphNodeItem>(routes[s]);
                // The nodes of a floor stand at x 0, 10 and 20, and two edges join them in a row.
                nodes[s][n]->setPosition(double3(10.0 * n, 0.0, 0.0));
            }
            for (int n = 0; n < 2; ++n) {
                auto* edge = addItem<GraphEdgeItem>(routes[s]);
                edge->from = nodes[s][n];
                edge->to = nodes[s][n + 1];
            }
        }
        // Each joint is entered at both of its ends. The stairs are at x = 20 and the elevator at
        // x = 0, so a route from the ground to the roof has to walk the whole first floor.
        nodes[0][2]->joints[nodes[1][2]] = 1.0f;
        nodes[1][2]->joints[nodes[0][2]] = 1.0f;
        nodes[1][0]->joints[nodes[2][0]] = 1.0f;
        nodes[2][0]->joints[nodes[1][0]] = 1.0f;
        // Both ends of a joint carry the same transit type; a joint whose ends differ is dropped
        // from the graph, as a later test checks.
        nodes[0][2]->transitType = 5;
        nodes[1][2]->transitType = 5;
        nodes[1][0]->transitType = 6;
        nodes[2][0]->transitType = 6;
        frame();
        context = appendix->pathFinder.get();
        context->update(project);
    }

    // Adds a polygon with an optional hole. The outer ring goes in first and so becomes segment 0.
    GeometryItem* polygon(Layer* layer, std::vector<Tulm::Impl::Feature::Vertex> outer,
                          std::vector<Tulm::Impl::Feature::Vertex> hole = {}) {
        auto* g = addItem<GeometryItem>(layer);
        Tulm::Impl::Feature& f = g->shape()->feature;
        f.setKind(Tulm::Impl::FeatureType::Polygons);
        Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, outer.data(), int32_t(outer.size()));
        if (!hole.empty()) {
            Tulm::Impl::Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, hole.data(), int32_t(hole.size()));
            // Ties the second ring to segment 0, which makes it a hole in the outer ring and not a
            // polygon of its own.
            f.segments.back().parent = 0;
        }
        return g;
    }
    // at() throws when the stage has no area, so a missing stage fails the test instead of adding
    // an empty area.
    const Router::Area& areaOf(const Stage* stage) const {
        return *context->localClient->site().areas.at(PathFinderContext::areaName(*stage));
    }
    // A look at the project as a frame takes it.
    bool staleAfterUpdate() {
        context->update(project);
        return context->localGraphDirty;
    }
    // Both ends lie at z = 1, beside the corridor and not on it, and at their own stage's
    // elevation.
    void route(int fromStage, int toStage) {
        context->setStart({2.5, levels(fromStage), 1.0, stages[fromStage]});
        context->setEnd({5.0, levels(toStage), 1.0, stages[toStage]});
    }
    double levels(int s) const { return stages[s]->elevation; }
    // An ASSERT in a helper leaves only the helper, so the test that called it goes on. The
    // segments must come in the order of the floors, each point at exactly its floor's elevation:
    // 0, 5 or 12.
    void expectAcrossThree() {
        ASSERT_EQ(context->results.size(), 3u);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(context->results[size_t(s)].stage, stages[s]);
            ASSERT_FALSE(context->results[size_t(s)].points.empty());
            for (const double3& p : context->results[size_t(s)].points) {
                EXPECT_EQ(p.y, levels(s)) << "segment " << s;
            }
        }
    }

    AppendixARProject* appendix = nullptr;
    PathFinderConfigAR* global = nullptr;
    PathFinderContext* context = nullptr;
    Stage* stages[3] = {};
    Layer* routes[3] = {};
    GraphNodeItem* nodes[3][3] = {};
};

} // namespace

// Finding the path builds the local graph on demand, which is why the dirty flag is down
// afterwards.
TEST_F(PathFinder, ALocalRouteAcrossThreeStagesHasASegmentPerStageAtItsElevation) {
    route(0, 2);
    ASSERT_TRUE(context->findPath());
    expectAcrossThree();
    EXPECT_FALSE(context->localGraphDirty);
    // The ends are where the taps were; moving one drops the route.
    EXPECT_EQ(context->results.back().points.back(), (double3{5.0, 12.0, 1.0}));
    context->setEnd({6.0, 12.0, 1.0, stages[2]});
    EXPECT_TRUE(context->results.empty());
}

TEST_F(PathFinder, TheGraphTakesTheOuterRingsOfTheListedLayersAndKeepsStagesOfOneNameApart) {
    // Only "Walls" is listed, so the triangle in "Decor" must not turn up as an obstacle.
    global->config.layers = {{"Walls", false, true}};
    Layer* walls = addLayer(stages[0], LayerType::Shape, "Walls");
    Layer* decor = addLayer(stages[0], LayerType::Shape, "Decor");
    // A 4 by 4 square with a 2 by 2 hole. The obstacle should have 4 points; taking the hole along
    // would add 4 more or a second obstacle.
    GeometryItem* wall = polygon(walls, {{30, 0, 5}, {34, 0, 5}, {34, 0, 9}, {30, 0, 9}},
                                 {{31, 0, 6}, {33, 0, 6}, {33, 0, 8}, {31, 0, 8}});
    polygon(decor, {{0, 0, 5}, {1, 0, 5}, {1, 0, 6}});
    // Gives the roof the ground floor's name. Areas keyed by stage name would now merge into two.
    stages[2]->name = "Ground";
    frame();
    context->update(project);
    // Called directly, since no ends are set here and findPath() would stop before building.
    context->buildLocalGraph();

    const Router::Site& site = context->localClient->site();
    EXPECT_EQ(site.areas.size(), 3u) << "two stages named Ground stay two areas";
    const Router::Area& ground = areaOf(stages[0]);
    ASSERT_EQ(ground.obstacles.size(), 1u);
    EXPECT_EQ(ground.obstacles.begin()->second.size(), 4u) << "the outer ring only, not its hole";
    EXPECT_EQ(ground.obstacles.begin()->first, uuidToBase64(wall->uuid));
    EXPECT_EQ(ground.nodes.size(), 3u);
    EXPECT_EQ(ground.edges.size(), 2u);
    // The stairs join floors of heights 0 and 5 straight above each other: 5 long.
    const std::vector<Router::Edge>& up = site.connections.at(PathFinderContext::areaName(*stages[0]));
    ASSERT_EQ(up.size(), 1u);
    // The width of a connection holds its length, |5 - 0| = 5, and not the 1.0 stored with the
    // joint.
    EXPECT_FLOAT_EQ(up[0].width, 5.0f);

    // A joint the project file drops (ends of two transit types) is no way up either.
    nodes[1][2]->transitType = 6;
    nodes[1][2]->touch();
    context->update(project);
    context->buildLocalGraph();
    const auto& after = context->localClient->site().connections;
    const auto joined = after.find(PathFinderContext::areaName(*stages[0]));
    // Either outcome is right: no entry for the ground floor, or an entry with nothing in it.
    EXPECT_TRUE(joined == after.end() || joined->second.empty());
}

// Each step makes one change and expects the next update to raise the flag. The findPath() between
// steps rebuilds the graph and lowers it again, so a flag left over from one step cannot pass for
// the next.
TEST_F(PathFinder, TheGraphIsRebuiltOnlyWhenWhatItIsBuiltFromChanged) {
    route(0, 2);
    ASSERT_TRUE(context->findPath());
    EXPECT_FALSE(staleAfterUpdate()) << "nothing changed";

    nodes[1][1]->setPosition(double3(10.0, 0.0, 1.0));
    nodes[1][1]->touch();
    EXPECT_TRUE(staleAfterUpdate()) << "a graph node moved";
    ASSERT_TRUE(context->findPath());

    // This node is at x = 20 on the roof, past the route's end at x = 5, so a path is still found
    // without it.
    nodes[2][2]->setRemoved(true);
    EXPECT_TRUE(staleAfterUpdate()) << "a graph node removed";
    ASSERT_TRUE(context->findPath());

    global->pendingFlags |= PathFinderConfigAR::ConfigChanged;
    EXPECT_TRUE(staleAfterUpdate()) << "the configuration was edited";
    // The update consumes the bit. If it stayed set, every later update would call the graph stale
    // again.
    EXPECT_EQ(global->pendingFlags & PathFinderConfigAR::ConfigChanged, 0u);
    ASSERT_TRUE(context->findPath());

    // Pointing a stage, then the project, at another configuration changes no counter of the graph's classes.
    auto* other = project->create<PathFinderConfigAR>("other");
    auto* own = static_cast<AppendixARStage*>(stages[1]->appendix(typeid(AppendixARStage)));
    // Takes in the newly created configuration first and then lowers the flag by hand, so that
    // only the re-pointing can raise it.
    context->update(project);
    context->localGraphDirty = false;
    own->pathFinderConfig.set(other);
    EXPECT_TRUE(staleAfterUpdate()) << "a stage re-pointed";
    context->localGraphDirty = false;
    // Null means the stage falls back to the project's configuration, which is a change too, as
    // the stage used another one until now.
    own->pathFinderConfig.set(nullptr);
    EXPECT_TRUE(staleAfterUpdate()) << "a stage back on the project's configuration";
    context->localGraphDirty = false;
    appendix->pathFinderConfig = other;
    EXPECT_TRUE(staleAfterUpdate()) << "the project re-pointed";
}

// Covers an end that was never set and an end whose stage was removed after it was set; neither
// may leave a result.
TEST_F(PathFinder, EndsOffALiveStageFindNothing) {
    context->setStart({0, 0, 0, stages[0]});
    EXPECT_FALSE(context->findPath()) << "no end";
    route(0, 2);
    stages[2]->setRemoved(true);
    EXPECT_FALSE(context->hasValidEndpoints());
    EXPECT_FALSE(context->findPath());
    EXPECT_TRUE(context->results.empty());
}

// Setting the type passes it on to the remote client only if the local type changes: 2 reaches
// both, then 3 is put on the remote alone and a second 2 leaves it there.
TEST_F(PathFinder, TheRemoteClientFollowsTheLocalConnectionTypeOnlyWhenItChanged) {
    context->setConnectionType(2);
    EXPECT_EQ(context->localClient->connectionType(), 2);
    EXPECT_EQ(context->remoteClient->connectionType, 2);
    context->remoteClient->connectionType = 3;
    context->setConnectionType(2);
    EXPECT_EQ(context->remoteClient->connectionType, 3) << "the local type did not change";
    context->setRemoteTolerance(0.25);
    // Only stored here; no path is looked for, so nothing is sent to this address.
    context->setRemoteUrl("http://127.0.0.1:1/route");
    EXPECT_EQ(context->remoteClient->tolerance, 0.25);
    EXPECT_EQ(context->remoteClient->url, "http://127.0.0.1:1/route");
}

// The service is loaded from this project's own text, so it routes over the same floors and must
// give the same three segments as the local client.
TEST_F(PathFinder, ARemoteRouteThroughTheStandInHasTheSameSegments) {
    Tulm::Route::RouteStandIn standIn;
    ASSERT_TRUE(standIn.loadProject(ProjectFile::toText(*project)));
    velmoratest::TestServer server;
    standIn.attach(server.server);
    ASSERT_TRUE(server.start());
    context->clientType = PathFinderContext::Remote;
    context->setRemoteUrl(server.url("/route"));
    route(0, 2);
    ASSERT_TRUE(context->findPath());
    expectAcrossThree();
    // The whole route across three stages takes a single request.
    EXPECT_EQ(server.host.requestCount(), 1u);
}

// The answer is fixed and ignores the request, so the test sees only how areas are matched to
// stages. "Ground" is found by the stage's name; the empty name and "Attic" match none.
TEST_F(PathFinder, AnAreaNamingNoStageKeepsItsPointsAndDrawsNothing) {
    velmoratest::TestServer server;
    server.server.Post("/route", [](const httplib::Request&, httplib::Response& response) {
        // Each "v" holds x, y and z. The heights 1, 7 and 9 are none of the floors' elevations, so
        // it shows which were kept: 7 becomes 0 on the ground floor, while 1 and 9 stay.
        response.set_content(R"({"paths": [{"area": "", "v": [0, 1, 0]}, {"area": "Ground", "v": [1, 7, 0]},
                                           {"area": "Attic", "v": [2, 9, 0]}], "distance": 2})",
                             "application/json");
    });
    ASSERT_TRUE(server.start());
    context->clientType = PathFinderContext::Remote;
    context->setRemoteUrl(server.url("/route"));
    // Valid ends are still needed, as findPath() gives up without them.
    route(0, 1);
    ASSERT_TRUE(context->findPath());
    ASSERT_EQ(context->results.size(), 3u);
    EXPECT_EQ(context->results[0].stage, nullptr);
    EXPECT_EQ(context->results[0].points[0].y, 1.0) << "an empty first area: the service's height";
    EXPECT_EQ(context->results[1].stage, stages[0]);
    EXPECT_EQ(context->results[1].points[0].y, 0.0) << "on the floor of its stage";
    EXPECT_EQ(context->results[2].stage, nullptr);
    EXPECT_EQ(context->results[2].points[0].y, 9.0);
}

// The ends point at stages of the old project, so they must be cleared when the context is given
// another one.
TEST_F(PathFinder, AnotherProjectClearsTheEnds) {
    route(0, 2);
    auto* other = new Project();
    context->update(other);
    EXPECT_EQ(context->start.stage, nullptr);
    EXPECT_EQ(context->end.stage, nullptr);
    EXPECT_TRUE(context->localGraphDirty);
    // Returns the context to the fixture's project before the other is disposed of, so that it is
    // not left on a deleted project.
    context->update(project);
    Project::dispose(other);
}
