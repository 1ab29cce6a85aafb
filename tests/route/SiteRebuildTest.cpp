#include "route/Site.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Two areas: a corridor a - b - c in "Level 1: Lobby" and a single node d in "Upper", with connections b -> d
// (weight 2) and c -> d (weight 0).
struct TwoAreas {
    Router::Site site;
    Router::Area* lobby = site.area("Level 1: Lobby", true);
    Router::Area* upper = site.area("Upper", true);
    Router::Node* a = lobby->addNode("Level 1: Lobby:a", 0, 0, 0, 0, 0.0f);
    Router::Node* b = lobby->addNode("Level 1: Lobby:b", 0, 4, 0, 0, -1.0f);
    Router::Node* c = lobby->addNode("Level 1: Lobby:c", 6, 9, 0, 0, 3.0f);
    Router::Node* d = upper->addNode("Upper:d", 6, 9, 4, 0, -2.0f);

    TwoAreas() {
        lobby->addEdge(a->id, b->id, 7, 4.0f, 2.0f, 0.0f);
        lobby->addEdge(b->id, c->id, 0, 5.0f, -1.0f, 1.0f);
        site.connections["Level 1: Lobby"] = {Router::Edge{"j1", b, d, 6, 2.0f, 1.0f, 4.0f},
                                              Router::Edge{"j2", c, d, 6, 0.0f, 1.0f, 4.0f}};
    }
};

} // namespace

TEST(Site, RebuildTurnsWeightsIntoFactors) {
    TwoAreas t;
    t.site.rebuild();
    const Route& local = *t.lobby->localGraph;
    ASSERT_EQ(local.nodeCount(), 3u);
    // Node weights 0, -1 and 3 become 1, 0.5 and 3; edge weights 2, 0 and -1 become factors 2, 1 and 0.5.
    EXPECT_EQ(local.routeNode(t.a)->weight, 1.0f);
    EXPECT_EQ(local.routeNode(t.b)->weight, 0.5f);
    EXPECT_EQ(local.routeNode(t.c)->weight, 3.0f);
    const RouteEdge& ab = local.routeNode(t.a)->edges.at(t.b);
    EXPECT_EQ(ab.factor, 2.0f);
    EXPECT_EQ(ab.length, 4.0f);
    EXPECT_EQ(ab.transitType, 7);
    EXPECT_EQ(local.routeNode(t.b)->edges.at(t.a).factor, 1.0f);
    EXPECT_EQ(local.routeNode(t.b)->edges.at(t.c).factor, 0.5f);
    EXPECT_EQ(local.routeNode(t.c)->edges.at(t.b).factor, 1.0f);
    // A node weight of 0 adds 1 to every edge leaving the node.
    EXPECT_EQ(t.lobby->search(t.a).find(t.c)->distance, (4 * 2 + 1) + (5 * 0.5f + 0.5f));
}

TEST(Site, RebuildMakesPortalsAndShortcuts) {
    TwoAreas t;
    // A second portal in the lobby: a connection of weight 0 makes portals, but no edge.
    t.site.rebuild();
    const Route& global = *t.site.globalGraph;
    EXPECT_EQ(t.lobby->portals.size(), 2u) << "the area of a node id is the text before its last colon";
    EXPECT_EQ(t.upper->portals.size(), 1u);
    EXPECT_EQ(global.nodeCount(), 3u);
    EXPECT_EQ(global.routeNode(t.d)->weight, -2.0f) << "node weights as stored";
    const RouteEdge& bd = global.routeNode(t.b)->edges.at(t.d);
    EXPECT_EQ(bd.factor, 2.0f);
    EXPECT_EQ(bd.length, 4.0f);
    EXPECT_EQ(bd.transitType, 6);
    EXPECT_EQ(global.routeNode(t.c)->edges.count(t.d), 0u) << "weight 0: no edge";
    EXPECT_TRUE(global.routeNode(t.d)->edges.empty()) << "connections are one-way; a single portal has no shortcut";

    // Portal shortcuts carry the local distance, negated.
    const float bc = 5 * 0.5f + 0.5f, cb = 5 * 1.0f + 3.0f;
    EXPECT_EQ(global.routeNode(t.b)->edges.at(t.c).length, -bc);
    EXPECT_EQ(global.routeNode(t.c)->edges.at(t.b).length, -cb);
    EXPECT_EQ(global.routeNode(t.b)->edges.at(t.c).transitType, 0);
    Dijkstra& search = t.site.dijkstra;
    EXPECT_EQ(search.search(t.c).find(t.d)->distance, (cb + 3.0f) + (4 * 2 - 1.0f));

    // A connection into an area the site does not have is skipped.
    Router::Node stray;
    stray.id = "Nowhere:x";
    t.site.connections["Upper"] = {Router::Edge{"j3", t.d, &stray, 0, 1.0f, 1.0f, 1.0f}};
    t.site.rebuild();
    EXPECT_EQ(t.site.globalGraph->routeNode(&stray), nullptr);
    EXPECT_EQ(t.upper->portals.size(), 1u);
}

TEST(Site, RebuildUsesNoOldCacheOrPortal) {
    TwoAreas t;
    t.site.rebuild();
    ASSERT_EQ(t.lobby->search(t.b).find(t.c)->distance, 3.0f);
    ASSERT_FALSE(t.lobby->searchCache.empty());

    // Edit the model and rebuild: the cached result and the old shortcut must not survive.
    t.lobby->edges[1]->width = 7.0f;
    t.site.connections["Level 1: Lobby"].pop_back();
    t.site.rebuild();
    EXPECT_EQ(t.lobby->search(t.b).find(t.c)->distance, 7 * 0.5f + 0.5f);
    EXPECT_EQ(t.lobby->portals.size(), 1u);
    EXPECT_EQ(t.site.globalGraph->routeNode(t.c), nullptr);

    // The client's clear deletes nodes: nothing may keep their addresses.
    t.lobby->clearGraph();
    EXPECT_TRUE(t.lobby->searchCache.empty() && t.lobby->portals.empty() && !t.lobby->localGraph);
    t.site.connections.clear();
    Router::Node* fresh = t.lobby->addNode("Level 1: Lobby:e", 0, 0, 0, 0, 0.0f);
    t.site.rebuild();
    EXPECT_EQ(t.lobby->search(fresh).size(), 1u);
    EXPECT_EQ(t.lobby->searchCache.size(), 1u);
    EXPECT_EQ(t.site.globalGraph->nodeCount(), 0u);
}
