/*
 * Adds or removes the joint between two graph nodes, which each node holds as an entry for the
 * other in its joints map. The template parameter decides whether redo joins and undo splits, or
 * the reverse. The weights are read when the command is made, so that a join after a split puts
 * back what the entries held.
 */
#include "studio/editing/CommandGraphNodeJoint.h"

#include "studio/commands/CommandText.h"
#include "studio/document/GraphNodeItem.h"

namespace Tulm::Studio::IntegrationUI {

template <int Unlink>
CommandGraphNodeLinkOrUnlinkJoint<Unlink>::CommandGraphNodeLinkOrUnlinkJoint(GraphNodeItem* a, GraphNodeItem* b)
    : a(a), b(b) {
    if (a && b) {
        auto ab = a->joints.find(b);
        auto ba = b->joints.find(a);
        // Both directions have to be present; if only one node names the other, both weights stay
        // 1.
        if (ab != a->joints.end() && ba != b->joints.end()) {
            weightAB = ab->second;
            weightBA = ba->second;
        }
    }
}

template <int Unlink> const char* CommandGraphNodeLinkOrUnlinkJoint<Unlink>::name() const {
    return commandText(Unlink ? "Graph Node - Unlink Geometry" : "Graph Node - Link Joint");
}

template <int Unlink> const char* CommandGraphNodeLinkOrUnlinkJoint<Unlink>::icon() const {
    return Unlink ? CommandIcon::Remove : CommandIcon::Add;
}

template <int Unlink> void CommandGraphNodeLinkOrUnlinkJoint<Unlink>::join() {
    // A node is not joined to itself. Entries already there are overwritten with the recorded
    // weights.
    if (a && b && a != b) {
        a->joints.insert_or_assign(b, weightAB);
        b->joints.insert_or_assign(a, weightBA);
        a->pendingFlags |= GraphNodeItem::JointsChanged;
        b->pendingFlags |= GraphNodeItem::JointsChanged;
    }
}

template <int Unlink> void CommandGraphNodeLinkOrUnlinkJoint<Unlink>::split() {
    if (a && b) {
        a->joints.erase(b);
        b->joints.erase(a);
        a->pendingFlags |= GraphNodeItem::JointsChanged;
        b->pendingFlags |= GraphNodeItem::JointsChanged;
    }
}

template <int Unlink> bool CommandGraphNodeLinkOrUnlinkJoint<Unlink>::redo() {
    Unlink ? split() : join();
    return true;
}

template <int Unlink> bool CommandGraphNodeLinkOrUnlinkJoint<Unlink>::undo() {
    Unlink ? join() : split();
    return true;
}

// The member bodies are in this file, so both variants the header declares extern are instantiated
// here.
template class CommandGraphNodeLinkOrUnlinkJoint<0>;
template class CommandGraphNodeLinkOrUnlinkJoint<1>;

} // namespace Tulm::Studio::IntegrationUI
