/*
 * Takes `fsm` from the parent's `asFSM`, or null without a parent.
 */
#include "Tulm/VisualFSM/Component.h"

namespace Tulm::VisualFSM {

Component::Component(FSMProject* project, Component* parent)
    : parent(parent), project(project), fsm(parent ? parent->asFSM() : nullptr) {}

} // namespace Tulm::VisualFSM
