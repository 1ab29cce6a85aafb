#include "route/Dijkstra.h"

#include "route/RadixQueue.h"
#include "route/Route.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// A queue key: the distance's bits above the node number. Distances are never negative, and the bits of
// non-negative floats order as the floats do, so one integer comparison orders by distance, then by number,
// which is handle order.
uint64_t heapKey(float distance, uint32_t number) {
    return (uint64_t(std::bit_cast<uint32_t>(distance)) << 32) | number;
}

} // namespace

std::optional<Dijkstra::Label> Dijkstra::Result::find(const Router::Node* node) const {
    if (loose_) {
        if (node == loose_) {
            return Label{0.0f, loose_};
        }
        return std::nullopt;
    }
    if (!index_) {
        return std::nullopt;
    }
    const uint32_t k = index_->find(node);
    if (k == RouteIndex::kNone || slots_[k].previous == RouteIndex::kNone) {
        return std::nullopt;
    }
    return Label{slots_[k].distance, index_->handles[slots_[k].previous]};
}

std::vector<std::pair<Router::Node*, Dijkstra::Label>> Dijkstra::Result::labels() const {
    std::vector<std::pair<Router::Node*, Label>> out;
    out.reserve(count_);
    if (loose_) {
        out.push_back({loose_, Label{0.0f, loose_}});
        return out;
    }
    for (size_t k = 0; k < slots_.size(); ++k) {
        if (slots_[k].previous != RouteIndex::kNone) {
            out.push_back({index_->handles[k], Label{slots_[k].distance, index_->handles[slots_[k].previous]}});
        }
    }
    return out;
}

bool Dijkstra::Result::searchedOn(const Route& graph) const {
    return index_ && index_ == graph.searchIndex();
}

void Dijkstra::bind(const Route* graph) {
    graph_ = graph;
    memo.clear();
}

float Dijkstra::costOf(float length, float factor, float weight) {
    const float cost = std::fabs(length * factor) + weight;
    return cost > 0.0f ? cost : 0.0f;
}

float Dijkstra::edgeCost(const Router::Node* from, const Router::Node* to) const {
    const RouteNode* record = graph_ ? graph_->routeNode(from) : nullptr;
    if (!record) {
        return FLT_MAX;
    }
    const auto it = record->edges.find(to);
    return it == record->edges.end() ? FLT_MAX : costOf(it->second.length, it->second.factor, record->weight);
}

bool Dijkstra::isExpandable(const Router::Node* node) const {
    return node && graph_ && graph_->routeNode(node);
}

Dijkstra::Result Dijkstra::search(Router::Node* start, const Filter& filter) {
    if (memoEnabled) {
        if (const auto it = memo.find(start); it != memo.end()) {
            return it->second;
        }
    }
    Result result = run(start, filter);
    if (memoEnabled) {
        memo.insert_or_assign(start, result);
    }
    return result;
}

Dijkstra::Result Dijkstra::run(Router::Node* start, const Filter& filter) {
    Result result;
    std::shared_ptr<const RouteIndex> index = graph_ ? graph_->searchIndex() : nullptr;
    const uint32_t s = index ? index->find(start) : RouteIndex::kNone;
    if (s == RouteIndex::kNone) {
        result.loose_ = start;
        result.count_ = 1;
        return result;
    }
    const size_t n = index->handles.size();
    // Unlabelled distances are NaN, so "a label no greater than nd" is false for them without a second test.
    result.slots_.assign(n, Result::Slot{std::numeric_limits<float>::quiet_NaN(), RouteIndex::kNone});
    Result::Slot* const slots = result.slots_.data();
    const uint32_t* const first = index->firstEdge.data();
    const RouteIndex::Arc* const arcs = index->arcs.data();
    const bool filtered = bool(filter);
    size_t count = 1;

    queue_.clear();
    slots[s] = {0.0f, s};
    queue_.push(heapKey(0.0f, s));
    while (!queue_.empty()) {
        const uint64_t top = queue_.pop();
        const uint32_t u = uint32_t(top);
        const float du = std::bit_cast<float>(uint32_t(top >> 32));
        // A stale pair: u was improved after this push and has been expanded with that distance already, so
        // expanding it again could not change a label.
        if (du != slots[u].distance) {
            continue;
        }
        for (uint32_t e = first[u], end = first[u + 1]; e < end; ++e) {
            if (filtered && !filter(index->edges[e])) {
                continue;
            }
            const float nd = du + arcs[e].cost; // the heuristic is 0
            const uint32_t v = arcs[e].target;
            if (slots[v].distance <= nd) {
                continue;
            }
            count += slots[v].previous == RouteIndex::kNone;
            slots[v] = {nd, u};
            queue_.push(heapKey(nd, v));
        }
    }
    result.index_ = std::move(index);
    result.count_ = count;
    return result;
}
