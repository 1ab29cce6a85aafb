#pragma once

namespace Tulm {
class Base;
class Event;
class Node;
} // namespace Tulm

namespace Tulm::Studio {

class GlobalContext;

namespace IntegrationUI {
class Identifiable;
class Project;
} // namespace IntegrationUI

// What a tap in the main screen does to the current project's selection: empty space clears it, Shift adds or
// removes the tapped object, anything else selects only it. While "layer.lock" is set only objects of the current
// layer count (a stage only while no layer is current). Main thread only.
namespace PickListener {

// The document object a picked node stands for: the item of an item node, the item of a street-view node's item
// node; null for gizmos and every other node.
IntegrationUI::Identifiable* CandidateOf(Node* node);

// Whether the layer lock lets `candidate` be picked in `project`.
bool PassesLayerLock(const IntegrationUI::Project& project, const IntegrationUI::Identifiable* candidate);

// Applies one pick: `picked` is the tapped node (null for empty space).
void Apply(IntegrationUI::Project* project, Node* picked, bool shift, bool layerLock);

// The handler of the engine's tap event: reads the gesture's primary bit and the held Shift key.
void OnTap(Base* target, Event* event);

// Registers `OnTap` for the tap events of the main screen.
void Install(GlobalContext& global);

} // namespace PickListener

} // namespace Tulm::Studio
