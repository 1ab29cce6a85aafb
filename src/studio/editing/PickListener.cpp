// The pick listener: taps in the 3D views select what they hit.
#include "studio/editing/PickListener.h"

#include "studio/core/GlobalContext.h"
#include "studio/document/Item.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Selection.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Event/Event.h"
#include "Tulm/Event/EventManager.h"
#include "Tulm/Input/Gesture.h"
#include "Tulm/Plan/Delegator.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Scene/PickHandler.h"
#include "Tulm/Scene/Screen.h"

#include <SDL2/SDL_keyboard.h>

namespace Tulm::Studio::PickListener {

using IntegrationUI::Identifiable;
using IntegrationUI::Project;

namespace {

IntegrationUI::Item* itemOfNode(Node* node) {
    auto* itemNode = dynamic_cast<IntegrationUI::ItemNode*>(node);
    return itemNode && itemNode->item ? static_cast<IntegrationUI::Item*>(itemNode->item) : nullptr;
}

} // namespace

Identifiable* CandidateOf(Node* node) {
    if (!node || dynamic_cast<Gizmo*>(node)) {
        return nullptr;
    }
    // A click the plan took selects the item of what its tap picked.
    if (auto* plan = dynamic_cast<Tulm::Plan::Plan*>(node)) {
        const Tulm::Plan::Object* object = plan->delegator ? plan->delegator->tap.primary.object : nullptr;
        return IntegrationUI::ownerItem(object);
    }
    if (IntegrationUI::Item* item = itemOfNode(node)) {
        return item;
    }
    // A street view picks through a node of its own, hung below its item's node (through the node that turns the
    // capture's axes): the tap selects the item that owns it.
    for (Node* up = node->getParent(); up; up = up->getParent()) {
        if (IntegrationUI::Item* owner = itemOfNode(up)) {
            return owner->isStreetViewItem() ? owner : nullptr;
        }
    }
    return nullptr;
}

bool PassesLayerLock(const Project& project, const Identifiable* candidate) {
    const IntegrationUI::Selection& selection = project.selection();
    if (candidate->isStage()) {
        return selection.currentLayer() == nullptr;
    }
    return selection.InCurrentLayer(candidate);
}

void Apply(Project* project, Node* picked, bool shift, bool layerLock) {
    if (!project) {
        return;
    }
    IntegrationUI::Selection& selection = project->selection();
    if (!picked) {
        selection.Clear();
        return;
    }
    Identifiable* candidate = CandidateOf(picked);
    if (!candidate && dynamic_cast<Tulm::Plan::Plan*>(picked)) {
        // The plan took the click over empty ground: nothing is selected.
        selection.Clear();
        return;
    }
    if (!candidate || (layerLock && !PassesLayerLock(*project, candidate))) {
        return;
    }
    if (shift) {
        selection.Toggle(candidate);
    } else {
        selection.SelectOnly(candidate);
    }
}

void OnTap(Base*, Event* event) {
    if (!event) {
        return;
    }
    const auto* gesture = static_cast<const Gesture*>(event->getPayload());
    if (!gesture || (gesture->mask & 0x1) == 0) {
        return;
    }
    GlobalContext* global = GlobalContext::Instance();
    const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
    Apply(global->project, dynamic_cast<Node*>(event->source), shift, global->GetFlag("layer.lock", false));
}

void Install(GlobalContext& global) {
    if (!global.context || !global.mainScreen) {
        return;
    }
    EventManager* events = global.context->getEventManager();
    if (!events) {
        return;
    }
    EventManager::EventHandler* handler = EventManager::EventHandlerPool::acquire();
    handler->setCallable(&OnTap);
    events->addHandler(handler, 0, global.mainScreen, PickHandler::EVENT_TAP);
}

} // namespace Tulm::Studio::PickListener
