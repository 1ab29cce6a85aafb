/*
 * Stores the node tree in five parallel arrays, where one row number names the same node in each
 * of them. Linking pushes a child in at the head of its parent's list, so siblings read newest
 * first. Destroying a row unlinks it, fills the hole with the last row and then repairs the links
 * that named the moved row. A separate count of refused nodes decides when the shortage handler
 * runs.
 */
#include "Tulm/Scene/NodeManager.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Node.h"

namespace Tulm {

NodeManager* NodeManager::install(Context& context) {
    if (NodeManager* present = context.getNodeManager()) {
        return present;
    }
    return context.install(std::make_unique<NodeManager>());
}

NodeManager::NodeManager() {
    reserveRows(1);
    nodes.push_back(nullptr);
    parents.push_back(0);
    firstChildren.push_back(0);
    nexts.push_back(0);
    previouses.push_back(0);
}

void NodeManager::reserveRows(size_t n) {
    if (n <= nodes.capacity()) {
        return;
    }
    // Half as much again is reserved, 15 rows for n = 10, and before a row is appended, so the
    // pushes that follow cannot reallocate and leave the columns unequal.
    const size_t capacity = (3 * n + 1) / 2;
    nodes.reserve(capacity);
    parents.reserve(capacity);
    firstChildren.reserve(capacity);
    nexts.reserve(capacity);
    previouses.reserve(capacity);
}

uint32_t NodeManager::create(Node* node) {
    if (!node) {
        return 0;
    }
    const auto row = static_cast<uint32_t>(nodes.size());
    reserveRows(nodes.size() + 1);
    nodes.push_back(node);
    parents.push_back(0);
    firstChildren.push_back(0);
    nexts.push_back(0);
    previouses.push_back(0);
    node->row = row;
    return row;
}

void NodeManager::unlink(uint32_t r) {
    if (previouses[r]) {
        nexts[previouses[r]] = nexts[r];
    } else if (parents[r]) {
        firstChildren[parents[r]] = nexts[r];
    }
    if (nexts[r]) {
        previouses[nexts[r]] = previouses[r];
    }
    parents[r] = previouses[r] = nexts[r] = 0;
}

void NodeManager::link(uint32_t r, uint32_t p) {
    if (r == 0 || r >= nodes.size() || p >= nodes.size()) {
        return;
    }
    unlink(r);
    parents[r] = p;
    if (p != 0) {
        const uint32_t head = firstChildren[p];
        nexts[r] = head;
        firstChildren[p] = r;
        if (head) {
            previouses[head] = r;
        }
    }
}

void NodeManager::destroy(uint32_t r) {
    if (r == 0 || r >= nodes.size()) {
        return;
    }
    unlink(r);
    // Done before the last row is copied: were that row a child of `r`, the copy would otherwise
    // name itself as its parent.
    for (uint32_t c = firstChildren[r]; c; c = nexts[c]) {
        parents[c] = 0;
    }
    const auto last = static_cast<uint32_t>(nodes.size() - 1);
    if (last != r) {
        nodes[r] = nodes[last];
        parents[r] = parents[last];
        firstChildren[r] = firstChildren[last];
        nexts[r] = nexts[last];
        previouses[r] = previouses[last];
        if (nodes[r]) {
            nodes[r]->row = r;
        }
    }
    nodes.pop_back();
    parents.pop_back();
    firstChildren.pop_back();
    nexts.pop_back();
    previouses.pop_back();
    // With `r` = 2 and `last` = 5, the neighbors, parent and children that still say 5 are made to
    // say 2.
    if (last != r) {
        if (previouses[r]) {
            nexts[previouses[r]] = r;
        } else if (parents[r]) {
            firstChildren[parents[r]] = r;
        }
        if (nexts[r]) {
            previouses[nexts[r]] = r;
        }
        for (uint32_t c = firstChildren[r]; c; c = nexts[c]) {
            parents[c] = r;
        }
    }
}

bool NodeManager::noteRefused() {
    // Counted before the handler runs, so the handler already sees a refusedCount of 1.
    if (refused++ != 0) {
        return false;
    }
    if (shortageHandler) {
        shortageHandler();
    }
    return true;
}

void NodeManager::noteRecovered() {
    if (refused > 0) {
        --refused;
    }
}

} // namespace Tulm
