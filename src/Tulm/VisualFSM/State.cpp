/*
 * Keeps a state's transitions in a set ordered by link, and copies a state's contents onto another
 * state. The comparisons all go through PinOrder, so a transition and a bare link sort alike. A
 * link must not change while its transition is in the set: leave under the old link first, then
 * enter again.
 */
#include "Tulm/VisualFSM/State.h"

#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/Transition.h"

namespace Tulm::VisualFSM {

bool ConnectedOrder::operator()(const Transition* a, const Transition* b) const {
    return PinOrder()(a->link, b->link);
}

bool ConnectedOrder::operator()(const Transition* a, const Link& b) const {
    return PinOrder()(a->link, b);
}

bool ConnectedOrder::operator()(const Link& a, const Transition* b) const {
    return PinOrder()(a, b->link);
}

State::State(FSMProject* project, Component* parent) : Component(project, parent) {}

bool State::copyTo(Component* target) {
    State* state = target ? target->asState() : nullptr;
    if (!state) {
        return false;
    }
    state->position = position;
    FlagRegistry* registry = state->project ? &state->project->flags : nullptr;
    state->runnables.items = runnables.items;
    // The copied records still point to the source's registry; they must use that of the target's
    // project.
    for (Runnable& runnable : state->runnables.items) {
        runnable.flagRegistry = registry;
    }
    state->animation = animation;
    state->duration = duration;
    return true;
}

void State::connect(Transition* transition) {
    const auto found = connected.find(transition->link);
    if (found != connected.end()) {
        if (*found == transition) {
            return;
        }
        // A set does not replace an equal key on insert, so the old entry has to go first.
        connected.erase(found);
    }
    connected.insert(transition);
}

void State::disconnect(Transition* transition, const Link& link) {
    const auto found = connected.find(link);
    if (found != connected.end() && *found == transition) {
        connected.erase(found);
    }
}

} // namespace Tulm::VisualFSM
