#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Tulm {

class Node;

// What a walk of the node hierarchy (`Node::visit`) calls for every node it reaches. The walk offers a node only
// when the node's visibility mask shares a bit with `mask | extraMask` in each of its three fields (bits 0-15 screen
// group, 16-23 view, 24-31 layers); `visit` then decides whether the walk enters the node's children.
class SceneGraphVisitor {
public:
    virtual ~SceneGraphVisitor() = default;

    // True: the walk goes on into the node's children.
    virtual bool visit(Node* node) = 0;

    uint32_t mask = 0xFFFFFFFFu;
    uint32_t extraMask = 0;
    // Written by the walk before each `visit`; the walk's root has depth 0.
    uint32_t depth = 0;
    // Written with `depth`: the visited node's row in the node manager.
    uint32_t row = 0;

    // The walk's (row, depth) stack, kept here so that it keeps its capacity from one walk to the next.
    std::vector<std::pair<uint32_t, uint32_t>> walkStack;
};

} // namespace Tulm
