/*
 * Keeps an editable graph in ordered maps and derives from it the flat index that searches run on.
 * Edits drop the cached index and the next searchIndex() builds a new one, while holders of the
 * old one keep it unchanged. buildPath works the other way: it follows the predecessors in a
 * search result and looks up the lengths in the maps.
 */
#include "route/Route.h"

#include <algorithm>

uint32_t RouteIndex::find(const Router::Node* node) const {
    // The binary search needs ascending handles; searchIndex() already calls this while only
    // `handles` is filled.
    const auto it = std::lower_bound(handles.begin(), handles.end(), node, std::less<>());
    return it != handles.end() && *it == node ? uint32_t(it - handles.begin()) : kNone;
}

RouteNode* Route::routeNode(const Router::Node* node) {
    const auto it = nodes_.find(node);
    if (it == nodes_.end()) {
        return nullptr;
    }
    // Dropped when the pointer is handed out, as later writes go unseen. Fetch the record again
    // for edits after a searchIndex() call, or the index will miss them.
    index_.reset();
    return &it->second;
}

const RouteNode* Route::routeNode(const Router::Node* node) const {
    const auto it = nodes_.find(node);
    return it == nodes_.end() ? nullptr : &it->second;
}

void Route::insertNode(Router::Node* node, RouteNode record) {
    if (nodes_.try_emplace(node, std::move(record)).second) {
        index_.reset();
    }
}

void Route::addNode(Router::Node* node, float weight) {
    if (nodes_.try_emplace(node, RouteNode{node, weight, {}}).second) {
        index_.reset();
    }
}

bool Route::addEdge(Router::Node* from, Router::Node* to, bool bothWays, int32_t transitType, float length,
                    float factor) {
    const auto a = nodes_.find(from);
    if (a == nodes_.end()) {
        return false;
    }
    // Both ends are looked up before anything changes. A one-way edge may lead to a node outside
    // the table; searchIndex() numbers such targets too.
    const auto b = bothWays ? nodes_.find(to) : nodes_.end();
    if (bothWays && b == nodes_.end()) {
        return false;
    }
    index_.reset();
    // Each direction is decided on its own: if from -> to exists, a two-way call can still add to
    // -> from.
    a->second.edges.try_emplace(to, RouteEdge{to, length, factor, transitType});
    if (bothWays) {
        b->second.edges.try_emplace(from, RouteEdge{from, length, factor, transitType});
    }
    return true;
}

bool Route::addEdge(Router::Node* from, Router::Node* to, const RouteEdge& edge, bool bothWays) {
    return addEdge(from, to, bothWays, edge.transitType, edge.length, edge.factor);
}

std::vector<Route::Step> Route::buildPath(Router::Node* start, Router::Node* goal, const Dijkstra::Result& result,
                                          bool reversed) const {
    if (start == goal) {
        return {{start, 0.0f}, {start, 0.0f}};
    }
    // Reads the edge stored at `c` that leads to `p`. Where the graph holds only p -> c, the
    // length is 0.
    auto lengthBack = [this](const Router::Node* c, const Router::Node* p) {
        const RouteNode* record = routeNode(c);
        if (!record) {
            return 0.0f;
        }
        const auto it = record->edges.find(p);
        return it == record->edges.end() ? 0.0f : it->second.length;
    };
    std::vector<Step> steps;
    Router::Node* c = reversed ? start : goal;
    // The walk runs from the far end to the search's root `t`. A reversed search is rooted at the
    // goal, so its steps are collected in path order already.
    Router::Node* const t = reversed ? goal : start;
    while (c && c != t) {
        const std::optional<Dijkstra::Label> label = result.find(c);
        // A node without a label still gets its step, then the null predecessor ends the walk.
        Router::Node* p = label ? label->previous : nullptr;
        steps.push_back({c, lengthBack(c, p)});
        // The root of a result searched from another node than `t`: its own predecessor.
        if (p == c) {
            break;
        }
        c = p;
    }
    if (reversed) {
        steps.push_back({goal, 0.0f});
    } else {
        steps.push_back({start, 0.0f});
        std::reverse(steps.begin(), steps.end());
    }
    return steps;
}

std::shared_ptr<const RouteIndex> Route::searchIndex() const {
    if (index_) {
        return index_;
    }
    auto index = std::make_shared<RouteIndex>();
    size_t edgeCount = 0;
    index->handles.reserve(nodes_.size());
    for (const auto& [handle, record] : nodes_) {
        index->handles.push_back(handle);
        edgeCount += record.edges.size();
    }
    // Edges may lead to nodes the table does not hold; they are numbered among the others so that their labels
    // order by handle too.
    std::vector<Router::Node*> loose;
    for (const auto& [handle, record] : nodes_) {
        for (const auto& [to, edge] : record.edges) {
            if (index->find(to) == RouteIndex::kNone) {
                loose.push_back(to);
            }
        }
    }
    if (!loose.empty()) {
        std::sort(loose.begin(), loose.end(), std::less<>());
        // Several nodes may lead to the same outside target, which must get one number only.
        loose.erase(std::unique(loose.begin(), loose.end()), loose.end());
        std::vector<Router::Node*> all;
        all.reserve(index->handles.size() + loose.size());
        // Both lists are ascending and share no handle, so the merged list stays fit for find().
        std::merge(index->handles.begin(), index->handles.end(), loose.begin(), loose.end(), std::back_inserter(all),
                   std::less<>());
        index->handles = std::move(all);
    }

    index->firstEdge.reserve(index->handles.size() + 1);
    index->arcs.reserve(edgeCount);
    index->edges.reserve(edgeCount);
    // Walks the table in step with `handles`, as both have the same order. A handle that is not
    // the current record's is an outside target and gets an empty edge range.
    auto record = nodes_.begin();
    for (Router::Node* handle : index->handles) {
        index->firstEdge.push_back(uint32_t(index->arcs.size()));
        if (record == nodes_.end() || record->first != handle) {
            continue;
        }
        for (const auto& [to, edge] : record->second.edges) {
            // `arcs` and `edges` grow together, so one edge number serves both. The source's
            // weight is part of the cost, so a new weight needs a new index.
            index->arcs.push_back({index->find(to), Dijkstra::costOf(edge.length, edge.factor, record->second.weight)});
            index->edges.push_back(edge);
        }
        ++record;
    }
    // Closes the last range. With two edges at the first node, one at the second and an outside
    // target third, firstEdge is 0, 2, 3, 3.
    index->firstEdge.push_back(uint32_t(index->arcs.size()));
    index_ = std::move(index);
    return index_;
}
