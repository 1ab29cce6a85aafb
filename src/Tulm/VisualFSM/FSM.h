#pragma once

#include "Tulm/VisualFSM/Component.h"
#include "Tulm/VisualFSM/Link.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace Tulm::VisualFSM {

class FlagRegistry;
class State;
class Transition;

// A named finite state machine: its states in drawing and saving order, its transitions ordered by link, and one
// id space for both, in which new objects get `incremental` + 1. The editing commands take objects out and put
// them back through the attach and detach operations here, which never destroy anything. Main thread only.
class FSM : public Component {
public:
    using Transitions = std::map<Link, Transition*, LinkOrder>;
    using Ids = tsl::robin_map<int32_t, Component*>;

    explicit FSM(FSMProject* project);

    bool isFSM() const override { return true; }
    FSM* asFSM() override { return this; }
    const FSM* asFSM() const override { return this; }
    // A deep copy: the target is cleared, then gets every state and transition under new uuids with their ids,
    // this FSM's `incremental` and its initial state's id; it keeps its own name, uuid and id.
    bool copyTo(Component* target) override;
    int32_t kind() const override { return 0; }
    // The canvas view and the property panel (the node canvas must be current).
    void renderNode() override;
    void renderProperties() override;

    // A null registry means the project's flags.
    State* addState(std::string_view name, const Uuid& uuid, int32_t id, FlagRegistry* registry);
    // The name goes through the trigger creation map; only a connected link enters `transitions`.
    Transition* addTransition(std::string_view name, const Uuid& uuid, int32_t id, const Link& link,
                              FlagRegistry* registry);
    Transition* findTransitionAtOutput(int32_t stateId, int32_t pin) const;
    // A transition from the first state to the second through any pins.
    Transition* findTransition(int32_t prevState, int32_t nextState) const;
    Component* find(int32_t id) const;
    State* findState(int32_t id) const;
    // The next id for a new state or transition (`incremental` advanced); false, with nothing changed, when the
    // id space is used up.
    bool takeNextId(int32_t& id);
    // Destroys every state and transition and starts afresh.
    void clear();

    // What the editing commands do. A state goes back to `index` of `states` (appended, and the index set, when
    // it is past the end); leaving records where it was when the index does not already say so.
    void attachState(State* state, int64_t& index);
    void detachState(State* state, int64_t& index);
    void attachTransition(Transition* transition);
    void detachTransition(Transition* transition);
    // Moves a transition between links without taking it out of the FSM.
    void unlinkTransition(Transition* transition, const Link& link);
    void linkTransition(Transition* transition, const Link& link);

    int32_t incremental = 100;
    State* initialState = nullptr;
    std::vector<State*> states;
    Transitions transitions;
    Ids ids;
    FlagRegistry* flagRegistry = nullptr;

private:
    // Enters the transition under its link in `transitions` and in the sets of the states the link joins.
    void enterLink(Transition* transition);
    void leaveLink(Transition* transition, const Link& link);
};

} // namespace Tulm::VisualFSM
