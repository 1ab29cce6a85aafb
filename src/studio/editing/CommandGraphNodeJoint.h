#pragma once

#include "studio/commands/CommandBase.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class GraphNodeItem;

// Joining two route-graph nodes both ways (0) or taking the joint away (1); undo does the other. The record keeps
// the two weights: 1 each unless the nodes already named each other. Main thread only.
template <int Unlink> class CommandGraphNodeLinkOrUnlinkJoint : public CommandBase {
public:
    CommandGraphNodeLinkOrUnlinkJoint(GraphNodeItem* a, GraphNodeItem* b);
    ~CommandGraphNodeLinkOrUnlinkJoint() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    GraphNodeItem* a;
    GraphNodeItem* b;
    float weightAB = 1.0f;
    float weightBA = 1.0f;

private:
    void join();
    void split();
};

extern template class CommandGraphNodeLinkOrUnlinkJoint<0>;
extern template class CommandGraphNodeLinkOrUnlinkJoint<1>;

} // namespace Tulm::Studio::IntegrationUI
