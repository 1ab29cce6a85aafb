#pragma once

#include "studio/editing/LinkInteractionVisitor.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;

// Joins route-graph nodes: with a graph node first in the selection, every other visible node of the Route layers
// that can join it is a candidate (mark 3, or 4 when already joined both ways); a tap toggles its joint with each
// selected graph node as one history entry.
class LinkInteractionJointVisitor : public LinkInteractionVisitor {
public:
    using LinkInteractionVisitor::LinkInteractionVisitor;

    bool visitProject(Project& project) override;
    bool visitLayer(Layer& layer) override;
    void visitItem(Item& item) override;
    void link() override;
    void draw(Tulm::SceneVisitor* visitor) override;
    void reset() override { candidates.clear(); }

    // Joined when each names the other and they are two nodes.
    static bool joinedBothWays(GraphNodeItem* a, GraphNodeItem* b);

    std::vector<GraphNodeItem*> candidates;

private:
    Project* walked = nullptr;
    GraphNodeItem* selectedNode = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
