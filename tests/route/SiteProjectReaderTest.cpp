#include "route/Site.h"

#include "RouteTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;
using filament::math::float3;

namespace {

// Item uuids of the fixture (Base64 of 16 bytes).
const std::string N1 = "bjEuLi4uLi4uLi4uLi4uLg==", N2 = "bjIuLi4uLi4uLi4uLi4uLg==", N3 = "bjMuLi4uLi4uLi4uLi4uLg==",
                  N4 = "bjQuLi4uLi4uLi4uLi4uLg==", E1 = "ZTEuLi4uLi4uLi4uLi4uLg==", BOX = "Ym94Li4uLi4uLi4uLi4uLg==",
                  HALL = "aGFsbC4uLi4uLi4uLi4uLg==", LINE = "bGluZS4uLi4uLi4uLi4uLg==";
const std::string LOBBY = "Level 1: Lobby";

std::string fixture() {
    return routetest::readFile(routetest::dataPath("two-floors.vlproj"));
}

void expectRing(const Router::Polygon& ring, std::vector<std::pair<float, float>> xz) {
    ASSERT_EQ(ring.size(), xz.size());
    for (size_t i = 0; i < xz.size(); ++i) {
        EXPECT_NEAR(ring[i].x, xz[i].first, 1e-5f) << i;
        EXPECT_EQ(ring[i].y, 0.0f) << i;
        EXPECT_NEAR(ring[i].z, xz[i].second, 1e-5f) << i;
    }
}

} // namespace

TEST(Site, ReadsAProjectFile) {
    Router::Site site;
    ASSERT_TRUE(site.readProject(std::string_view(fixture())));
    ASSERT_EQ(site.areas.size(), 2u);
    Router::Area& lobby = *site.areas.at(LOBBY);
    Router::Area& upper = *site.areas.at("Level 2");

    // Node weights -1, 0 and 3 read as 0.5, 0 and 3; ids are the stage name, ":" and the item uuid.
    const struct {
        const std::string& uuid;
        float3 pos;
        float weight;
        int32_t type;
    } nodes[] = {{N1, {0, 0, 0}, 0.5f, 6}, {N2, {3, 0, 4}, 0.0f, 0}, {N3, {6, 0, 4}, 3.0f, 0}};
    for (const auto& n : nodes) {
        const Router::Node* node = lobby.findNode(LOBBY + ":" + n.uuid);
        ASSERT_NE(node, nullptr) << n.uuid;
        EXPECT_EQ(node->pos, n.pos);
        EXPECT_EQ(node->weight, n.weight);
        EXPECT_EQ(node->nodeType, n.type);
    }
    // The first edge item comes before its nodes; the one naming no node of its stage is left out.
    ASSERT_EQ(lobby.edges.size(), 2u);
    const Router::Edge& e1 = *lobby.edges[0];
    EXPECT_EQ(e1.id, LOBBY + ":" + E1);
    EXPECT_EQ(e1.from, lobby.findNode(LOBBY + ":" + N1));
    EXPECT_EQ(e1.to, lobby.findNode(LOBBY + ":" + N2));
    EXPECT_EQ(e1.width, 5.0f);
    EXPECT_EQ(e1.weight, 1.0f);
    EXPECT_EQ(e1.weight_1, -1.0f);
    EXPECT_EQ(e1.linkType, 6);
    EXPECT_EQ(lobby.edges[1]->width, 3.0f);
    EXPECT_EQ(lobby.edges[1]->weight_1, 2.0f);

    // The project's own keys: the lobby takes the default configuration, the upper floor its own.
    const Router::PathConfig& a = lobby.pathConfig;
    EXPECT_TRUE(a.searchAroundStart && a.startPointInObject && a.stepBackOnTransition);
    EXPECT_FALSE(a.searchAroundEnd || a.endPointInObject || a.use4DirectionSearch);
    EXPECT_EQ(a.pathSearchRadius, 5.0f);
    EXPECT_EQ(a.stepBackDist, 0.25f);
    EXPECT_TRUE(a.checkRegion && a.checkLOS) << "from the layer entries' flags";
    const Router::PathConfig& b = upper.pathConfig;
    EXPECT_TRUE(b.searchAroundEnd);
    EXPECT_FALSE(b.searchAroundStart || b.startPointInObject || b.checkRegion || b.checkLOS);
    EXPECT_EQ(b.pathSearchRadius, 10.0f) << "an absent radius takes the project's default";
    EXPECT_EQ(b.stepBackDist, 0.75f);

    // Polygons of the listed layers, grown by 0.01 at every corner.
    ASSERT_EQ(lobby.obstacles.size(), 1u);
    expectRing(lobby.obstacles.at(BOX), {{0.99f, 0.99f}, {2.01f, 0.99f}, {2.01f, 2.01f}, {0.99f, 2.01f}});
    ASSERT_EQ(lobby.regions.size(), 2u);
    expectRing(lobby.regions.at(HALL), {{-10.01f, -10.01f}, {10.01f, -10.01f}, {10.01f, 10.01f}, {-10.01f, 10.01f}});
    expectRing(lobby.regions.at(LINE),
               {{-0.01f, -0.01f}, {1.01f, -0.01f}, {1.01f, 1.01f}, {-0.01f, 1.01f}, {-0.01f, -0.01f}});
    EXPECT_TRUE(upper.obstacles.empty() && upper.regions.empty());

    // Joints are one-way connections from the node that lists them; a joint to an unknown id has no end.
    ASSERT_EQ(site.connections.size(), 1u);
    const std::vector<Router::Edge>& joints = site.connections.at(LOBBY);
    ASSERT_EQ(joints.size(), 2u);
    EXPECT_EQ(joints[0].id, N1);
    EXPECT_EQ(joints[0].from, lobby.findNode(LOBBY + ":" + N1));
    EXPECT_EQ(joints[0].to, upper.findNode("Level 2:" + N4));
    EXPECT_EQ(joints[0].weight, 2.5f);
    EXPECT_EQ(joints[0].weight_1, 0.0f);
    EXPECT_EQ(joints[0].width, 0.0f);
    EXPECT_EQ(joints[0].linkType, 6);
    EXPECT_EQ(joints[1].to, nullptr);

    // The stage name holds a colon; its node is still a portal of its own area.
    site.rebuild();
    EXPECT_EQ(lobby.portals.size(), 1u);
    EXPECT_EQ(upper.portals.size(), 1u);
    const Dijkstra::Result across = site.dijkstra.search(lobby.findNode(LOBBY + ":" + N1));
    EXPECT_EQ(across.find(upper.findNode("Level 2:" + N4))->distance, 0.5f) << "one hop at its node's weight";
}

TEST(Site, ProjectEdgeCases) {
    // Stage S1 appears twice; S2 has no "Route" layer, a duplicate node uuid and a layer listed with both flags.
    const json document = json::parse(R"({
      "appendices": [{"type": "AppendixARProject", "pathFinderConfigs": [
        {"uuid": "c1", "layers": [{"layer": "Shapes", "checkRegion": true, "checkLOS": true}, {"layer": "Gone"}]}]}],
      "stages": [
        {"name": "S1", "layers": [{"name": "Route", "items": [
          {"itemType": 7, "uuid": "a", "position": [0, 0, 0], "joints": [["b", 1.0]]},
          {"itemType": 7, "uuid": "b", "position": [1, 0, 0]}]}]},
        {"name": "S2", "appendices": [{"type": "AppendixARStage", "pathFinderConfig": "c1"}],
         "layers": [{"name": "Shapes", "items": [{"uuid": "empty"}, {"uuid": "tri",
                       "vertices": [[0, 0, 0], [4, 0, 0], [0, 0, 4]]},
                       {"uuid": "frame", "featureType": 3,
                        "vertices": [[0, 0, 0], [9, 0, 0], [9, 0, 9], [0, 0, 9], [3, 0, 3], [3, 0, 6], [6, 0, 6]],
                        "segments": [{"offset": 0, "count": 4, "type": 2, "parent": -1},
                                     {"offset": 4, "count": 3, "type": 2, "parent": 0}]}]},
                    {"name": "Route", "items": [{"itemType": 7, "uuid": "x", "position": [1, 0, 1]},
                                                {"itemType": 7, "uuid": "x", "position": [9, 0, 9]}]}]},
        {"name": "S3", "appendices": [{"type": "AppendixARStage", "pathFinderConfig": "unknown"}],
         "layers": [{"name": "Shapes", "items": [{"uuid": "tri", "vertices": [[0, 0, 0], [4, 0, 0], [0, 0, 4]]}]}]},
        {"name": "S1", "layers": [{"name": "Route", "items": [
          {"itemType": 7, "uuid": "c", "position": [2, 0, 0], "joints": [["a", 2.0], ["c", 3.0]]}]}]}
      ]})");
    Router::Site site;
    ASSERT_TRUE(site.readProject(document));
    ASSERT_EQ(site.areas.size(), 3u);

    // The second S1 replaced the first; the joints of both went to the one list, and a joint to a node of the
    // replaced area has no end rather than a stale one.
    Router::Area& s1 = *site.areas.at("S1");
    EXPECT_EQ(s1.nodes.size(), 1u);
    const std::vector<Router::Edge>& joints = site.connections.at("S1");
    ASSERT_EQ(joints.size(), 3u);
    EXPECT_EQ(joints[0].from, nullptr) << "the first stage's node is gone";
    EXPECT_EQ(joints[0].to, nullptr);
    EXPECT_EQ(joints[1].from, s1.findNode("S1:c"));
    EXPECT_EQ(joints[1].to, nullptr) << "a joint to a node of the replaced area";
    EXPECT_EQ(joints[2].to, s1.findNode("S1:c"));
    site.rebuild();

    // Duplicate uuids: the first node stays. A layer with both flags feeds obstacles and regions; an item without
    // vertices is an empty polygon.
    Router::Area& s2 = *site.areas.at("S2");
    ASSERT_EQ(s2.nodes.size(), 1u);
    EXPECT_EQ(s2.findNode("S2:x")->pos, (float3{1, 0, 1}));
    EXPECT_EQ(s2.obstacles.size(), 4u);
    EXPECT_EQ(s2.regions.size(), 4u);
    EXPECT_TRUE(s2.obstacles.at("empty").empty());
    EXPECT_EQ(s2.regions.at("tri").size(), 3u);
    // A shape with a hole gives its outer ring under its uuid and the hole as a ring of its own.
    EXPECT_EQ(s2.obstacles.at("frame").size(), 4u);
    EXPECT_EQ(s2.obstacles.at("frame/1").size(), 3u);
    EXPECT_TRUE(s2.pathConfig.checkRegion && s2.pathConfig.checkLOS);
    EXPECT_EQ(s2.pathConfig.pathSearchRadius, 10.0f);

    // An unknown configuration id gives a new area's settings and no polygons.
    Router::Area& s3 = *site.areas.at("S3");
    EXPECT_TRUE(s3.obstacles.empty() && s3.regions.empty());
    EXPECT_FALSE(s3.pathConfig.checkRegion || s3.pathConfig.checkLOS);
    EXPECT_EQ(s3.pathConfig.stepBackDist, 0.5f);
    EXPECT_EQ(s3.pathConfig.pathSearchRadius, 32.0f);

    // Without a default configuration, a stage appendix naming none leaves the settings as made.
    json noDefault = document;
    noDefault["stages"][1]["appendices"][0].erase("pathFinderConfig");
    ASSERT_TRUE(site.readProject(noDefault));
    EXPECT_TRUE(site.areas.at("S2")->obstacles.empty());
    EXPECT_EQ(site.areas.at("S2")->pathConfig.pathSearchRadius, 32.0f);
}

TEST(Site, RefusesBadProjects) {
    const json good = json::parse(fixture());
    auto edit = [&](auto change) {
        json copy = good;
        change(copy);
        return copy.dump();
    };
    // Paths into the fixture: stage 0's route layer and its items.
    auto item = [](json& j, int k) -> json& { return j["stages"][0]["layers"][0]["items"][k]; };
    // The edit puts the marker 424242 where the number that no double holds goes.
    auto overflow = [&](auto change, const std::string& number) {
        std::string text = edit(change);
        text.replace(text.find("424242"), 6, number);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"cut JSON", fixture().substr(0, 2000), "malformed JSON"},
        {"no link.weights", edit([&](json& j) { item(j, 4).erase("link.weights"); }),
         "stages[0].layers.Route.items[4].link.weights : required key is missing"},
        {"one weight", edit([&](json& j) { item(j, 0)["link.weights"] = {1.0}; }), "two weights expected, found 1"},
        {"text for a weight", edit([&](json& j) { item(j, 2)["weight"] = "heavy"; }),
         "items[2].weight : type must be number, but is string"},
        {"joint to a number", edit([&](json& j) { item(j, 1)["joints"][0][0] = 5; }),
         "items[1].joints[0][0] : type must be string, but is number"},
        {"short position", edit([&](json& j) {
             item(j, 3)["position"] = {1.0, 2.0};
         }),
         "items[3].position : array of three numbers expected"},
        {"stages not a list", edit([](json& j) { j["stages"] = 3; }), "stages : type must be array, but is number"},
        {"vertex not a list", edit([](json& j) { j["stages"][0]["layers"][1]["items"][0]["vertices"][0] = "corner"; }),
         "stages[0].layers.Object.items[0].vertices[0] : type must be array, but is string"},
        {"ring past the vertices", edit([](json& j) {
             j["stages"][0]["layers"][1]["items"][0]["segments"] = json::parse(R"([{"offset": 2, "count": 9}])");
         }),
         "stages[0].layers.Object.items[0].segments[0] : segment outside the vertices"},
        {"flag of the wrong kind",
         edit([](json& j) { j["appendices"][0]["pathFinderConfigs"][0]["layers"][0]["checkLOS"] = 1; }),
         "pathFinderConfigs[0].layers[0].checkLOS : type must be boolean, but is number"},
        {"item not an object", edit([&](json& j) { item(j, 2) = json::array(); }),
         "items[2] : type must be object, but is array"},
        {"stage appendix list of numbers", edit([](json& j) {
             j["stages"][1]["appendices"] = {1, 2};
         }),
         "stages[1].appendices : every element must be an object"},
        {"weight past a double", overflow([&](json& j) { item(j, 2)["weight"] = 424242; }, "1e400"),
         "malformed JSON : [json.exception.out_of_range.406] number overflow parsing '1e400'"},
        {"position past a double", overflow([&](json& j) { item(j, 3)["position"][0] = 424242; }, "-1e999"),
         "number overflow parsing '-1e999'"},
    };
    for (const auto& c : cases) {
        Router::Site site;
        ASSERT_TRUE(site.readProject(std::string_view(fixture())));
        routetest::LogCapture log;
        EXPECT_FALSE(site.readProject(std::string_view(c.text))) << c.name;
        EXPECT_TRUE(site.areas.empty() && site.connections.empty()) << c.name;
        EXPECT_TRUE(log.contains("Router::Site::readProject() -> ")) << c.name;
        EXPECT_TRUE(log.contains(c.expected)) << c.name << ": " << log.all();
    }
}
