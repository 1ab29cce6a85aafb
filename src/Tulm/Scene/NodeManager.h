#pragma once

#include "Tulm/Core/ContextService.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <vector>

namespace Tulm {

class Context;
class Node;

// One row per node instance, keyed by the node's entity: the node pointer and its parent, first-child and sibling
// links as instance numbers. Instance 0 is a reserved null row, so 0 means "none" in every link. Rows are removed
// by moving the last row into the hole: instance numbers change, entities stay.
//
// An engine entity's index bits are its own among the live entities, so the row of an entity is found in a table
// by those bits; an entity whose place another entity holds (not one the engine made) goes to a map beside it.
//
// Main thread only.
class NodeManager : public ContextService {
public:
    static constexpr Slot contextSlot = NODE_MANAGER_SLOT;
    // The node manager of `context`, made and installed when it has none.
    static NodeManager* install(Context& context);

    NodeManager();

    // The row of `entity`, made when it has none; the null entity (0) gives 0.
    uint32_t create(uint32_t entity);
    void destroy(uint32_t entity);

    // 0 when the entity has no row.
    uint32_t getInstance(uint32_t entity) const;
    // The number of rows, the reserved row 0 included.
    uint32_t getInstanceCount() const { return static_cast<uint32_t>(nodes.size()); }

    Node* getNode(uint32_t instance) const { return instance < nodes.size() ? nodes[instance] : nullptr; }
    void setNode(uint32_t instance, Node* node);
    // Unlinks `row` from its parent and siblings and, when `parent` is not 0, makes it the parent's first child.
    void link(uint32_t row, uint32_t parent);
    uint32_t getParent(uint32_t instance) const { return at(parents, instance); }
    uint32_t getFirstChild(uint32_t instance) const { return at(firstChildren, instance); }
    uint32_t getNext(uint32_t instance) const { return at(nexts, instance); }
    uint32_t getPrevious(uint32_t instance) const { return at(previouses, instance); }

private:
    static uint32_t at(const std::vector<uint32_t>& column, uint32_t i) { return i < column.size() ? column[i] : 0; }
    void unlink(uint32_t row);
    void reserveRows(size_t n);
    // Points the entity's key at `row`.
    void setRow(uint32_t entity, uint32_t row);
    void eraseRow(uint32_t entity, uint32_t row);

    std::vector<Node*> nodes;
    std::vector<uint32_t> parents;
    std::vector<uint32_t> firstChildren;
    std::vector<uint32_t> nexts;
    std::vector<uint32_t> previouses;
    std::vector<uint32_t> entities;
    // Rows by the entity's index bits (0: none), and the entities whose place in it another one holds.
    std::vector<uint32_t> rowsByIndex;
    tsl::robin_map<uint32_t, uint32_t> overflow;
};

} // namespace Tulm
