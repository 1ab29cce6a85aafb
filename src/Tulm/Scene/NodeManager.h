#pragma once

#include "Tulm/Core/ContextService.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Tulm {

class Context;
class Node;

// One row per node: the node pointer and its parent, first-child and sibling links as instance numbers. Instance
// 0 is a reserved null row, so 0 means "none" in every link. Rows are removed by moving the last row into the
// hole: instance numbers change, and the moved node is told its new one.
//
// Rows belong to nodes, not to their engine entities: a node takes entities only when it draws or carries
// something that does (Node::getEntity), and the engine has far fewer entities than a venue has nodes. The
// manager also counts the nodes the engine refused entities, and tells its shortage handler when the first of
// them is refused, so that running out is said once.
//
// Main thread only.
class NodeManager : public ContextService {
public:
    static constexpr Slot contextSlot = NODE_MANAGER_SLOT;
    // The node manager of `context`, made and installed when it has none.
    static NodeManager* install(Context& context);

    NodeManager();

    // A new row for `node`, which learns its number; null gives 0.
    uint32_t create(Node* node);
    void destroy(uint32_t instance);

    // The number of rows, the reserved row 0 included.
    uint32_t getInstanceCount() const { return static_cast<uint32_t>(nodes.size()); }

    Node* getNode(uint32_t instance) const { return instance < nodes.size() ? nodes[instance] : nullptr; }
    // Unlinks `row` from its parent and siblings and, when `parent` is not 0, makes it the parent's first child.
    void link(uint32_t row, uint32_t parent);
    uint32_t getParent(uint32_t instance) const { return at(parents, instance); }
    uint32_t getFirstChild(uint32_t instance) const { return at(firstChildren, instance); }
    uint32_t getNext(uint32_t instance) const { return at(nexts, instance); }
    uint32_t getPrevious(uint32_t instance) const { return at(previouses, instance); }

    // A node the engine refused entities; true when no other live node was refused before it (a shortage
    // begins), after the shortage handler ran.
    bool noteRefused();
    // A refused node took its entities after all, or went.
    void noteRecovered();
    // Live nodes that wanted entities and have none.
    uint32_t refusedCount() const { return refused; }
    // Called once when a shortage begins; again only after every refused node recovered or went.
    void setShortageHandler(std::function<void()> handler) { shortageHandler = std::move(handler); }

private:
    static uint32_t at(const std::vector<uint32_t>& column, uint32_t i) { return i < column.size() ? column[i] : 0; }
    void unlink(uint32_t row);
    void reserveRows(size_t n);

    std::vector<Node*> nodes;
    std::vector<uint32_t> parents;
    std::vector<uint32_t> firstChildren;
    std::vector<uint32_t> nexts;
    std::vector<uint32_t> previouses;
    uint32_t refused = 0;
    std::function<void()> shortageHandler;
};

} // namespace Tulm
