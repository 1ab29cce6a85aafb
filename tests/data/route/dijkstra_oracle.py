"""Shortest-path oracle: networkx's Dijkstra on a directed graph given as JSON on standard input.

Input: {"weights": [node weight, ...], "edges": [[u, v, length, weight, weight_1], ...], "sources": [s, ...]}, the
raw values of a route area. Each edge runs both ways; going u -> v costs |length x f(weight)| + f(weight of u), and
v -> u likewise with weight_1, where f(w) = w for w > 0, else 1 / (1 - w).
Output: {"s": {"dist": {"v": d}, "paths": {"v": [s, ..., v]}}} where "paths" holds only the targets whose shortest
path is unique (counted over every equal-cost predecessor).
"""
import json
import sys

import networkx as nx

data = json.load(sys.stdin)


def factor(w):
    return w if w > 0 else 1.0 / (1.0 - w)


weights = data["weights"]
graph = nx.DiGraph()
graph.add_nodes_from(range(len(weights)))
for u, v, length, forward, backward in data["edges"]:
    graph.add_edge(u, v, weight=abs(length * factor(forward)) + factor(weights[u]))
    graph.add_edge(v, u, weight=abs(length * factor(backward)) + factor(weights[v]))

out = {}
for s in data["sources"]:
    pred, dist = nx.dijkstra_predecessor_and_distance(graph, s)
    count = {}
    for v in sorted(dist, key=lambda n: dist[n]):
        count[v] = 1 if v == s else sum(count[p] for p in pred[v])
    paths = nx.single_source_dijkstra_path(graph, s)
    out[str(s)] = {
        "dist": {str(v): d for v, d in dist.items()},
        "paths": {str(v): p for v, p in paths.items() if count[v] == 1},
    }
json.dump(out, sys.stdout)
