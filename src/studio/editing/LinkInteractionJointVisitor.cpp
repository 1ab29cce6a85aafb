/*
 * Marks the graph nodes that the first selected node can join and toggles joints on a tap.
 * visitProject has to run before visitItem, as it fixes the reference node that candidates are
 * tested against. The marks are judged against that first node alone, while link() decides anew
 * for each selected node.
 */
#include "studio/editing/LinkInteractionJointVisitor.h"

#include "studio/core/ActionSupport.h"
#include "studio/editing/CommandGraphNodeJoint.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/Layer.h"
#include "studio/document/Locatable.h"
#include "studio/document/Selection.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Mark states of a candidate, and the hovered bit.
constexpr uint32_t kCanLink = 3;
constexpr uint32_t kLinked = 4;
// This bit lies above the mark values, so both fit in one number: a hovered node that is already
// linked gets 0x01000004.
constexpr uint32_t kHovered = 1u << 24;

GraphNodeItem* firstSelectedNode(const Project& project) {
    Identifiable* first = project.selection().first();
    return first ? first->asGraphNodeItem() : nullptr;
}

} // namespace

bool LinkInteractionJointVisitor::joinedBothWays(GraphNodeItem* a, GraphNodeItem* b) {
    if (!a || !b) {
        return false;
    }
    // With only one of the two links present the pair counts as not joined, so a tap issues the
    // <0> command for it.
    const GraphNodeItem::Link link = a->findLink(b);
    return link.a && link.b && link.a != link.b;
}

bool LinkInteractionJointVisitor::visitProject(Project& project) {
    walked = &project;
    selectedNode = firstSelectedNode(project);
    return selectedNode != nullptr;
}

bool LinkInteractionJointVisitor::visitLayer(Layer& layer) {
    return layer.layerType == LayerType::Route;
}

void LinkInteractionJointVisitor::visitItem(Item& item) {
    GraphNodeItem* node = item.asGraphNodeItem();
    // Selected nodes are left out, which keeps a node from becoming the target of its own joint.
    if (!node || !selectedNode || walked->selection().selected().count(node) != 0) {
        return;
    }
    const ScreenView view{mat4(handler->pickState.ray().projectionView), handler->viewIndex(),
                          handler->pickState.screen};
    if (!node->isOnScreen(view) || !selectedNode->canJoin(node)) {
        return;
    }
    // Both lists need the node: candidates feeds draw(), and hoverables feeds the handler's hit
    // test.
    candidates.push_back(node);
    handler->hoverables.insert(node);
}

void LinkInteractionJointVisitor::draw(Tulm::SceneVisitor* visitor) {
    if (!handler->pickState.screen || !visitor) {
        return;
    }
    for (GraphNodeItem* candidate : candidates) {
        uint32_t mode = joinedBothWays(candidate, selectedNode) ? kLinked : kCanLink;
        if (static_cast<Locatable*>(candidate) == handler->hovered) {
            mode |= kHovered;
        }
        candidate->renderLinkIndicator(visitor, mode);
    }
}

void LinkInteractionJointVisitor::link() {
    Project* project = GlobalContext::Instance()->project;
    Locatable* target = handler->target;
    GraphNodeItem* targetNode = target ? target->asGraphNodeItem() : nullptr;
    static const uint32_t nodeBit = TypeFactoryRegistry::instance().typeBitByName("GraphNodeItem");
    // A selection without graph nodes stops here, before an empty group is opened.
    if (!project || !targetNode || (project->selection().typeBits() & nodeBit) == 0) {
        return;
    }
    // A copy: the commands run later, but the selection may change before the group closes.
    const std::vector<Identifiable*> selected(project->selection().selected().begin(),
                                              project->selection().selected().end());
    // The group lives to the end of the function, so the commands of the whole loop fall inside
    // it.
    CommandGroup entry(MapCommands(), nullptr, nullptr);
    for (Identifiable* object : selected) {
        GraphNodeItem* node = object->asGraphNodeItem();
        if (!node) {
            continue;
        }
        // With A joined to the target and B not, one tap unlinks A and links B.
        if (joinedBothWays(node, targetNode)) {
            MapCommands().execute<CommandGraphNodeLinkOrUnlinkJoint<1>>(node, targetNode);
        } else {
            MapCommands().execute<CommandGraphNodeLinkOrUnlinkJoint<0>>(node, targetNode);
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
