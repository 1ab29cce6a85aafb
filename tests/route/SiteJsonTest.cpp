/*
 * Tests how site JSON, given as text or as a parsed document, becomes areas, nodes, edges,
 * polygons and connections. The kSite fixture feeds both the reading test, which checks the
 * resulting values, and the refusal test, which damages a copy of it in one place for most cases.
 * A refused read has to answer false, leave the site empty and log a message, and the test matches
 * a fragment of that message. The look-up test needs no JSON and shows what an area holds before
 * anything is read into it.
 */
#include "route/Site.h"

#include "RouteTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Two areas, one with a colon in its name; member lists as objects and as arrays.
const char* kSite = R"({
  "layers": {
    "Level 1: Lobby": {
      "pathConfig": {"checkLOS": false, "pathSearchRadius": 12, "stepBackDist": true},
      "nodes": {
        "Level 1: Lobby:a": {"pos": [0, 1, 0], "nodeType": 6, "weight": 2},
        "Level 1: Lobby:b": {"pos": [3, 0, 4]}
      },
      "edges": [
        {"snode": "Level 1: Lobby:a", "enode": "Level 1: Lobby:b", "weight": 1, "weight_1": 0.5, "width": 5,
         "linkType": 7.9},
        {"snode": "Level 1: Lobby:b", "enode": "Level 1: Lobby:a"}
      ],
      "obstacles": {"box": [[0, 0, 0], [1, 0, 0], [1, 0, 1]], "box2": {"p": [5, 0, 5]}},
      "regions": [[[0, 0, 0], [9, 0, 0], [9, 0, 9]]]
    },
    "Garden": {"pathConfig": null, "nodes": {"Garden:c": {}}, "edges": null, "obstacles": null, "regions": {}}
  },
  "connections": [
    {"id": "Level 1: Lobby", "edges": {
      "x": {"snode": "Level 1: Lobby:a", "enode": "Garden:c", "link_id": "j1", "weight": 3, "width": 7},
      "y": {"snode": "Nowhere:z", "enode": "Garden:c"}
    }},
    {"edges": [{"snode": "Garden:c", "enode": "Level 1: Lobby:b"}]}
  ]
})";

} // namespace

TEST(Site, AreaLookUpAndCreation) {
    Router::Site site;
    // Without the create flag a miss answers null and must not leave an empty area behind.
    EXPECT_EQ(site.area("Hall", false), nullptr);
    EXPECT_TRUE(site.areas.empty());
    Router::Area* hall = site.area("Hall", true);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(site.area("Hall", true), hall);
    EXPECT_EQ(site.area("Hall", false), hall);
    // A new area's settings.
    EXPECT_FALSE(hall->pathConfig.checkRegion || hall->pathConfig.checkLOS || hall->pathConfig.searchAroundStart);
    // These values hold only while no pathConfig has been read; the Garden area in the next test
    // shows a null one replacing them.
    EXPECT_EQ(hall->pathConfig.stepBackDist, 0.5f);
    EXPECT_EQ(hall->pathConfig.pathSearchRadius, 32.0f);

    ASSERT_NE(hall->addNode("Hall:a", 3, 1, 2, 3, 0.5f), nullptr);
    // A second node with a taken id is refused with null, and the first keeps its type 3 instead
    // of 9.
    EXPECT_EQ(hall->addNode("Hall:a", 9, 0, 0, 0, 9.0f), nullptr);
    EXPECT_EQ(hall->findNode("Hall:a")->nodeType, 3);
    EXPECT_EQ(hall->addEdge("Hall:a", "Hall:nowhere", 0, 1, 1, 1), nullptr) << "an edge needs both ends";
    EXPECT_TRUE(hall->edges.empty());
}

TEST(Site, ReadsTheSiteJson) {
    Router::Site site;
    ASSERT_TRUE(site.read(std::string_view(kSite)));
    ASSERT_EQ(site.areas.size(), 2u);
    Router::Area& lobby = *site.areas.at("Level 1: Lobby");
    const Router::PathConfig& config = lobby.pathConfig;
    EXPECT_FALSE(config.checkLOS);
    EXPECT_TRUE(config.checkRegion && config.use4DirectionSearch && config.searchAroundEnd &&
                config.stepBackOnTransition)
        << "absent flags read as true";
    EXPECT_EQ(config.pathSearchRadius, 12.0f);
    EXPECT_EQ(config.stepBackDist, 1.0f) << "a boolean reads as a number";

    Router::Node* a = lobby.findNode("Level 1: Lobby:a");
    Router::Node* b = lobby.findNode("Level 1: Lobby:b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pos, (filament::math::float3{0, 1, 0}));
    EXPECT_EQ(a->nodeType, 6);
    EXPECT_EQ(a->weight, 2.0f);
    EXPECT_EQ(b->weight, 0.0f);

    ASSERT_EQ(lobby.edges.size(), 2u);
    const Router::Edge& ab = *lobby.edges[0];
    // Edges of an area are named by their position in the array, as the fixture gives them no id.
    EXPECT_EQ(ab.id, "0");
    EXPECT_EQ(ab.linkType, 7) << "a floating number is truncated";
    EXPECT_EQ(ab.width, 5.0f);
    const Router::Edge& ba = *lobby.edges[1];
    EXPECT_EQ(ba.id, "1");
    EXPECT_EQ(ba.weight, 0.0f) << "absent weights read as 0";
    // "weight_1" 0.5 puts the edge in both nodes' lists; 0 or absent in its from node's only.
    EXPECT_EQ(a->edges, (std::vector<Router::Edge*>{lobby.edges[0].get()}));
    // Node b lists edge 0 because of its weight_1 and edge 1 because it starts there, in the order
    // they were read.
    EXPECT_EQ(b->edges, (std::vector<Router::Edge*>{lobby.edges[0].get(), lobby.edges[1].get()}));

    EXPECT_EQ(lobby.obstacles.size(), 2u);
    EXPECT_EQ(lobby.obstacles.at("box").size(), 3u);
    // An object of points is accepted like an array of points; the member name "p" does not appear
    // in the polygon.
    EXPECT_EQ(lobby.obstacles.at("box2"), (Router::Polygon{{5, 0, 5}}));
    ASSERT_EQ(lobby.regions.count("0"), 1u) << "array members are named by their index";

    const Router::PathConfig& garden = site.areas.at("Garden")->pathConfig;
    EXPECT_TRUE(garden.checkRegion && garden.checkLOS && garden.startPointInObject && garden.searchAroundStart)
        << "a bare pathConfig reads every flag as true";
    // Absent numbers read as 0 here, so they overwrite a new area's 0.5 and 32.
    EXPECT_EQ(garden.stepBackDist, 0.0f);
    EXPECT_EQ(garden.pathSearchRadius, 0.0f);

    // Connections: ends looked up in the area before the id's last colon; unknown ends dropped.
    const std::vector<Router::Edge>& out = site.connections.at("Level 1: Lobby");
    // The group lists x and y, but y starts at Nowhere:z, whose area does not exist, so one edge
    // is left.
    ASSERT_EQ(out.size(), 1u);
    // The id comes from link_id and not from the member name "x".
    EXPECT_EQ(out[0].id, "j1");
    EXPECT_EQ(out[0].from, a);
    EXPECT_EQ(out[0].to, site.areas.at("Garden")->findNode("Garden:c"));
    EXPECT_EQ(out[0].weight, 3.0f);
    ASSERT_EQ(site.connections.at("").size(), 1u) << "a group without id is stored under the empty name";

    // "layers" as an array names its areas by index.
    nlohmann::json asArray = nlohmann::json::parse(kSite);
    asArray["layers"] = {asArray["layers"]["Garden"], asArray["layers"]["Garden"]};
    // With no connections in the new document, whatever remained after the read could only come
    // from the earlier one.
    asArray["connections"] = nlohmann::json::array();
    // The first area is now called "0", so its node gets an id with that prefix. The second keeps
    // Garden:c inside area "1", which the read accepts as well.
    asArray["layers"][0]["nodes"] = {{"0:c", nlohmann::json::object()}};
    ASSERT_TRUE(site.read(asArray));
    EXPECT_EQ(site.areas.size(), 2u);
    EXPECT_TRUE(site.areas.count("0") && site.areas.count("1"));
    EXPECT_TRUE(site.connections.empty()) << "a new read releases the connections of the old areas";
}

TEST(Site, RefusesBadSiteJson) {
    nlohmann::json good = nlohmann::json::parse(kSite);
    // Applies one change to a fresh copy of the good document and answers it as text, so that the
    // cases cannot affect each other.
    auto edit = [&](auto change) {
        nlohmann::json copy = good;
        change(copy);
        return copy.dump();
    };
    using json = nlohmann::json;
    // Works on the text because a json value stores a double, which cannot hold 1e400. The
    // searched piece must occur in kSite: otherwise find gives npos and replace throws. Only its
    // first occurrence is replaced.
    auto overflow = [](const std::string& from, const std::string& to) {
        std::string text = kSite;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each expected text is a fragment of the logged message. Where the fault lies in one member,
    // it usually includes the path to it, with array positions in brackets.
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"cut JSON", std::string(kSite).substr(0, 300), "malformed JSON"},
        {"not an object", "[1, 2]", "type must be object, but is array"},
        {"no layers", edit([](json& j) { j.erase("layers"); }), "layers : required key is missing"},
        {"no edges in a group", edit([](json& j) { j["connections"][1].erase("edges"); }),
         "connections[1].edges : required key is missing"},
        {"unknown snode",
         edit([](json& j) { j["layers"]["Level 1: Lobby"]["edges"][1]["snode"] = "Level 1: Lobby:q"; }),
         "layers.Level 1: Lobby.edges[1].snode : names no node of the area"},
        {"missing enode", edit([](json& j) { j["layers"]["Level 1: Lobby"]["edges"][0].erase("enode"); }),
         "edges[0].enode : required key is missing"},
        {"flag of the wrong kind", edit([](json& j) {
             // The braces build an object with one member. A number is refused for a flag,
             // although a boolean is accepted for a number such as stepBackDist.
             j["layers"]["Garden"]["pathConfig"] = {{"checkLOS", 1}};
         }),
         "layers.Garden.pathConfig.checkLOS : type must be boolean, but is number"},
        {"text for a number",
         edit([](json& j) { j["layers"]["Level 1: Lobby"]["nodes"]["Level 1: Lobby:a"]["weight"] = "heavy"; }),
         "type must be number, but is string"},
        {"short point", edit([](json& j) {
             // The braces build an array of two numbers, one short of a point, at index 1 of the
             // polygon.
             j["layers"]["Level 1: Lobby"]["obstacles"]["box"][1] = {1, 0};
         }),
         "obstacles.box[1] : array of three numbers expected"},
        {"point not an array", edit([](json& j) { j["layers"]["Level 1: Lobby"]["regions"][0][0] = 4; }),
         "regions[0][0] : type must be array, but is number"},
        {"id not a string", edit([](json& j) { j["connections"][0]["id"] = 5; }),
         "connections[0].id : type must be string"},
        // Numbers beyond a double are refused by the parser with an error of their own kind.
        {"number past a double", overflow("\"weight\": 2}", "\"weight\": 1e400}"),
         "malformed JSON : [json.exception.out_of_range.406] number overflow parsing '1e400'"},
        {"negative number past a double", overflow("[3, 0, 4]", "[3, -1e999, 4]"), "number overflow parsing '-1e999'"},
    };
    for (const auto& c : cases) {
        Router::Site site;
        // The good site is loaded and rebuilt first, so that the checks below prove old content is
        // cleared and not merely that nothing was added.
        ASSERT_TRUE(site.read(std::string_view(kSite)));
        site.rebuild();
        // Capturing starts after the good read, so the lines found below come from the refused
        // one.
        routetest::LogCapture log;
        EXPECT_FALSE(site.read(std::string_view(c.text))) << c.name;
        // A failed read does not fall back to the previous site: areas, connections and the global
        // graph are all gone.
        EXPECT_TRUE(site.areas.empty() && site.connections.empty() && !site.globalGraph) << c.name;
        EXPECT_TRUE(log.contains("Router::Site::read() -> ")) << c.name;
        EXPECT_TRUE(log.contains(c.expected)) << c.name << ": " << log.all();
    }
}
