/*
 * Keeps one machine's graph in step across the list of states, the map of transitions by link and
 * the id index over both. The project makes and destroys the objects; the code here enters and
 * takes out plain pointers to them. enterLink and leaveLink change the transition map together
 * with the connected sets of the states at both ends. Those states are looked up by id, so they
 * must be added before the transitions that join them.
 */
#include "Tulm/VisualFSM/FSM.h"

#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/Triggers.h"

#include <tsl/robin_set.h>

#include <algorithm>
#include <limits>

namespace Tulm::VisualFSM {

namespace {

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();

} // namespace

FSM::FSM(FSMProject* project) : Component(project, nullptr) {
    ids.max_load_factor(0.5f);
    ids.rehash(16);
}

State* FSM::addState(std::string_view name, const Uuid& uuid, int32_t id, FlagRegistry* registry) {
    State* state = project->createState(name, uuid, id, this);
    states.push_back(state);
    // An id already in use now names the new state; the earlier one stays in `states`.
    ids[state->id] = state;
    state->runnables.flagRegistry = registry ? registry : &project->flags;
    state->runnables.owner = this;
    return state;
}

Transition* FSM::addTransition(std::string_view name, const Uuid& uuid, int32_t id, const Link& link,
                               FlagRegistry* registry) {
    Transition* transition = project->createTransition(name, uuid, id, this);
    transition->link = link;
    transition->name = triggerDisplayName(name);
    if (link.isConnected()) {
        enterLink(transition);
    }
    // Unconnected transitions are entered here too, so they can be found by id and clear reaches
    // them.
    ids[transition->id] = transition;
    transition->flagRegistry = registry ? registry : &project->flags;
    transition->runnables.owner = this;
    return transition;
}

Transition* FSM::findTransitionAtOutput(int32_t stateId, int32_t pin) const {
    const State* state = findState(stateId);
    if (!state) {
        return nullptr;
    }
    // The open fields take the lowest value so that the probe does not skip a link that leaves
    // this pin. The set also holds links arriving at the state, so the hit counts only when its
    // start state and pin both match.
    const auto found = state->connected.lower_bound(Link{stateId, pin, kLowest, kLowest});
    if (found == state->connected.end()) {
        return nullptr;
    }
    const Link& link = (*found)->link;
    return (link.prevState == stateId && link.fromPin == pin) ? *found : nullptr;
}

Transition* FSM::findTransition(int32_t prevState, int32_t nextState) const {
    const auto found = transitions.lower_bound(Link{prevState, kLowest, nextState, kLowest});
    if (found == transitions.end()) {
        return nullptr;
    }
    return (found->first.prevState == prevState && found->first.nextState == nextState) ? found->second : nullptr;
}

Component* FSM::find(int32_t id) const {
    const auto found = ids.find(id);
    return found == ids.end() ? nullptr : found->second;
}

State* FSM::findState(int32_t id) const {
    Component* component = find(id);
    return component ? component->asState() : nullptr;
}

bool FSM::takeNextId(int32_t& id) {
    // Tested before the increment, since signed overflow is undefined. A fresh machine hands out
    // 101 first.
    if (incremental == std::numeric_limits<int32_t>::max()) {
        return false;
    }
    id = ++incremental;
    return true;
}

void FSM::clear() {
    // Everything this machine holds, each once: a state whose id another took is in `states` only.
    tsl::robin_set<Component*> owned;
    for (const auto& [id, component] : ids) {
        owned.insert(component);
    }
    owned.insert(states.begin(), states.end());
    for (const auto& [link, transition] : transitions) {
        owned.insert(transition);
    }
    // The machine's own pointers go before the objects they name are destroyed.
    initialState = nullptr;
    states.clear();
    transitions.clear();
    ids.clear();
    incremental = 100;
    for (Component* component : owned) {
        project->destroyComponent(component);
    }
}

bool FSM::copyTo(Component* target) {
    FSM* machine = target ? target->asFSM() : nullptr;
    // A machine copied into itself would be cleared first and lose everything.
    if (!machine || machine == this || !machine->project) {
        return false;
    }
    machine->clear();
    machine->incremental = incremental;
    FlagRegistry* registry = &machine->project->flags;
    // States go first: each transition added below looks up its two ends among them by id.
    for (State* state : states) {
        state->copyTo(machine->addState(state->name, Uuid{}, state->id, registry));
    }
    for (const auto& [link, transition] : transitions) {
        transition->copyTo(machine->addTransition(transition->name, Uuid{}, transition->id, link, registry));
    }
    // The source's pointer names a state of the source, so its copy is found by id.
    machine->initialState = initialState ? machine->findState(initialState->id) : nullptr;
    return true;
}

// The id entry from addState is left in place by detachState, so only the list and the state's own
// fields are restored here. With three states, index 1 inserts before the second, while -1 or 3
// appends and sets the index to 3.
void FSM::attachState(State* state, int64_t& index) {
    if (index >= 0 && index < int64_t(states.size())) {
        states.insert(states.begin() + index, state);
    } else {
        states.push_back(state);
        index = int64_t(states.size()) - 1;
    }
    state->fsm = this;
    state->editorFlags &= ~Removed;
}

void FSM::detachState(State* state, int64_t& index) {
    // An index that already points at the state saves the search; otherwise the place found is
    // written back for attachState.
    if (index >= 0 && index < int64_t(states.size()) && states[size_t(index)] == state) {
        states.erase(states.begin() + index);
    } else if (const auto found = std::find(states.begin(), states.end(), state); found != states.end()) {
        index = found - states.begin();
        states.erase(found);
    }
    state->fsm = nullptr;
    state->editorFlags |= Removed;
}

void FSM::attachTransition(Transition* transition) {
    ids[transition->id] = transition;
    if (transition->link.isConnected()) {
        enterLink(transition);
    }
    transition->fsm = this;
    transition->editorFlags &= ~Removed;
}

void FSM::detachTransition(Transition* transition) {
    // The id may have passed to another object, whose entry must stay.
    if (const auto found = ids.find(transition->id); found != ids.end() && found->second == transition) {
        ids.erase(found);
    }
    // The transition's link field itself is kept, so attachTransition can enter the same link
    // again.
    leaveLink(transition, transition->link);
    transition->fsm = nullptr;
    transition->editorFlags |= Removed;
}

// Call this with the old link before linkTransition overwrites the link field; the id entry stays
// throughout.
void FSM::unlinkTransition(Transition* transition, const Link& link) {
    leaveLink(transition, link);
}

void FSM::linkTransition(Transition* transition, const Link& link) {
    transition->link = link;
    enterLink(transition);
}

void FSM::enterLink(Transition* transition) {
    // A second transition with an equal link takes over this entry.
    transitions[transition->link] = transition;
    for (int32_t end : {transition->link.prevState, transition->link.nextState}) {
        if (State* state = findState(end)) {
            state->connect(transition);
        }
    }
}

void FSM::leaveLink(Transition* transition, const Link& link) {
    // Only the transition's own entries: a later transition with the same link keeps its place.
    if (const auto found = transitions.find(link); found != transitions.end() && found->second == transition) {
        transitions.erase(found);
    }
    for (int32_t end : {link.prevState, link.nextState}) {
        if (State* state = findState(end)) {
            state->disconnect(transition, link);
        }
    }
}

} // namespace Tulm::VisualFSM
