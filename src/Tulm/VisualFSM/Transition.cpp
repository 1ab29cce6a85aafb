/*
 * Translates flag operator codes to names and back, copies one transition's settings onto another
 * and decides whether a transition can be used. Copying changes the link through the owning
 * machine when there is one. The validity check asks the trigger list first and the flag registry
 * second.
 */
#include "Tulm/VisualFSM/Transition.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FlagRegistry.h"
#include "Tulm/VisualFSM/Triggers.h"

#include <algorithm>

namespace Tulm::VisualFSM {

namespace {

// Indexed by FlagCheck::Operator, so the order must follow Not = 0, And = 1, Or = 2.
constexpr const char* kOperatorNames[] = {"NOT", "AND", "OR"};

} // namespace

const char* flagOperatorName(int32_t code) {
    return (code >= 0 && code < int32_t(std::size(kOperatorNames))) ? kOperatorNames[code] : "-";
}

int32_t flagOperatorCode(std::string_view name) {
    for (int32_t code = 0; code < int32_t(std::size(kOperatorNames)); ++code) {
        if (name == kOperatorNames[code]) {
            return code;
        }
    }
    // "-" is not in the table and ends here, so None survives a round trip.
    return FlagCheck::None;
}

Transition::Transition(FSMProject* project, Component* parent) : Component(project, parent) {}

bool Transition::copyTo(Component* target) {
    Transition* transition = target ? target->asTransition() : nullptr;
    if (!transition) {
        return false;
    }
    transition->name = name;
    transition->isAuto = isAuto;
    if (transition->link != link) {
        // The target's own sets are ordered by its link: a target that is part of a machine moves with it.
        if (FSM* owner = transition->fsm) {
            owner->unlinkTransition(transition, transition->link);
            owner->linkTransition(transition, link);
        } else {
            transition->link = link;
        }
    }
    transition->autoSetting = autoSetting;
    if (transition != this) {
        transition->runnables.items = runnables.items;
        transition->flagCheck = flagCheck;
    }
    return true;
}

bool Transition::isInvalid() const {
    if (triggerIndex(name) == -1) {
        return true;
    }
    // Without a registry the flags cannot be checked, and the condition passes.
    if (name != kTriggerCheckFlags || !flagRegistry) {
        return false;
    }
    // One unknown flag is enough; an empty list passes.
    return std::any_of(flagCheck.begin(), flagCheck.end(),
                       [this](const FlagCheck& term) { return !flagRegistry->contains(term.flag); });
}

} // namespace Tulm::VisualFSM
