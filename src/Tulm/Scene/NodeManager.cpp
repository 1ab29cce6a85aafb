#include "Tulm/Scene/NodeManager.h"

#include "Tulm/Core/Context.h"

#include <algorithm>

namespace Tulm {

NodeManager* NodeManager::install(Context& context) {
    if (NodeManager* present = context.getNodeManager()) {
        return present;
    }
    return context.install(std::make_unique<NodeManager>());
}

namespace {

// The index bits of an engine entity (utils::EntityManager's generation shift).
constexpr uint32_t kIndexMask = (1u << 17) - 1u;

} // namespace

NodeManager::NodeManager() {
    reserveRows(1);
    nodes.push_back(nullptr);
    parents.push_back(0);
    firstChildren.push_back(0);
    nexts.push_back(0);
    previouses.push_back(0);
    entities.push_back(0);
}

void NodeManager::reserveRows(size_t n) {
    if (n <= nodes.capacity()) {
        return;
    }
    const size_t capacity = (3 * n + 1) / 2;
    nodes.reserve(capacity);
    parents.reserve(capacity);
    firstChildren.reserve(capacity);
    nexts.reserve(capacity);
    previouses.reserve(capacity);
    entities.reserve(capacity);
}

void NodeManager::setRow(uint32_t entity, uint32_t row) {
    const uint32_t index = entity & kIndexMask;
    if (index >= rowsByIndex.size()) {
        rowsByIndex.resize(std::max<size_t>(index + 1, 2 * rowsByIndex.size()), 0);
    }
    uint32_t& slot = rowsByIndex[index];
    if (slot == 0 || slot == row || entities[slot] == entity) {
        slot = row;
        overflow.erase(entity);
    } else {
        overflow[entity] = row;
    }
}

void NodeManager::eraseRow(uint32_t entity, uint32_t row) {
    const uint32_t index = entity & kIndexMask;
    if (index < rowsByIndex.size() && rowsByIndex[index] == row) {
        rowsByIndex[index] = 0;
        // An entity of the same index waiting beside the table takes the place.
        for (auto it = overflow.begin(); it != overflow.end(); ++it) {
            if ((it->first & kIndexMask) == index) {
                rowsByIndex[index] = it->second;
                overflow.erase(it);
                break;
            }
        }
        return;
    }
    overflow.erase(entity);
}

uint32_t NodeManager::create(uint32_t entity) {
    if (entity == 0) {
        return 0;
    }
    if (const uint32_t present = getInstance(entity)) {
        return present;
    }
    const auto row = static_cast<uint32_t>(nodes.size());
    reserveRows(nodes.size() + 1);
    nodes.push_back(nullptr);
    parents.push_back(0);
    firstChildren.push_back(0);
    nexts.push_back(0);
    previouses.push_back(0);
    entities.push_back(entity);
    setRow(entity, row);
    return row;
}

uint32_t NodeManager::getInstance(uint32_t entity) const {
    if (entity == 0) {
        return 0;
    }
    const uint32_t index = entity & kIndexMask;
    if (index < rowsByIndex.size()) {
        const uint32_t row = rowsByIndex[index];
        if (row != 0 && entities[row] == entity) {
            return row;
        }
    }
    if (overflow.empty()) {
        return 0;
    }
    auto it = overflow.find(entity);
    return it == overflow.end() ? 0 : it->second;
}

void NodeManager::setNode(uint32_t instance, Node* node) {
    if (instance != 0 && instance < nodes.size()) {
        nodes[instance] = node;
    }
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

void NodeManager::destroy(uint32_t entity) {
    const uint32_t r = getInstance(entity);
    if (r == 0) {
        return;
    }
    unlink(r);
    for (uint32_t c = firstChildren[r]; c; c = nexts[c]) {
        parents[c] = 0;
    }
    const auto last = static_cast<uint32_t>(nodes.size() - 1);
    eraseRow(entity, r);
    if (last != r) {
        nodes[r] = nodes[last];
        parents[r] = parents[last];
        firstChildren[r] = firstChildren[last];
        nexts[r] = nexts[last];
        previouses[r] = previouses[last];
        entities[r] = entities[last];
        // The moved entity's key still names the last row: it now names this one.
        const uint32_t index = entities[r] & kIndexMask;
        if (index < rowsByIndex.size() && rowsByIndex[index] == last) {
            rowsByIndex[index] = r;
        } else {
            overflow[entities[r]] = r;
        }
    }
    nodes.pop_back();
    parents.pop_back();
    firstChildren.pop_back();
    nexts.pop_back();
    previouses.pop_back();
    entities.pop_back();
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

} // namespace Tulm
