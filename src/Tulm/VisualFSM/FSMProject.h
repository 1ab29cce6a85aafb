#pragma once

#include "Tulm/VisualFSM/FlagRegistry.h"
#include "Tulm/VisualFSM/Uuid.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Tulm::VisualFSM {

class Component;
class FSM;
class State;
class Transition;

// A project of named state machines with one set of named flags: what an AR project stores under "fsm" and the
// state-machine editor edits. It owns every FSM, state and transition it made, removed ones too (undo puts them
// back), and finds them by uuid. Main thread only.
class FSMProject {
public:
    using Components = tsl::robin_set<Component*>;
    // Each component, keyed by its address, owned by the value.
    using Owned = tsl::robin_map<Component*, std::unique_ptr<Component>>;
    using UuidIndex = tsl::robin_map<Uuid, Component*, UuidHash>;
    using FSMMap = tsl::robin_map<Uuid, FSM*, UuidHash>;
    // Several machines may share a name.
    using NameIndex = std::multimap<std::string, Uuid, CaseInsensitiveLess>;

    static constexpr const char* kPresetName = "Preset: Fade In/Out";

    FSMProject();
    // Deletes every component once.
    ~FSMProject();
    FSMProject(const FSMProject&) = delete;
    FSMProject& operator=(const FSMProject&) = delete;

    // A nil uuid takes a fresh random one; id -1 takes the project's next id.
    FSM* createFSM(std::string_view name, const Uuid& uuid, int32_t id);
    // Made and registered, but not yet part of the FSM (FSM::addState and FSM::addTransition do that).
    State* createState(std::string_view name, const Uuid& uuid, int32_t id, FSM* fsm);
    Transition* createTransition(std::string_view name, const Uuid& uuid, int32_t id, FSM* fsm);
    bool destroyComponent(Component* component);

    // The current FSM, unless it was removed; then, and when there is none, the first FSM with that name (any
    // name: the first with an id of 0 or more), which becomes current.
    FSM* currentFSM(std::string_view name);
    Component* findComponent(const Uuid& uuid) const;
    FSM* findFSM(const Uuid& uuid) const;

    // The ready-made fade-in / fade-out machine every project gets on first request; null when a machine of the
    // user's (an id of 0 or more) already has its name.
    FSM* presetFSM();
    // Renames a machine and keeps the name index in step.
    void renameFSM(FSM* fsm, std::string_view name);
    // The FSM picker: a drop-down over the project's machines (the preset first, never the others' list) that
    // edits a uuid naming one; true when the uuid was changed. A uuid that names no machine is kept, shown as
    // missing, until another is chosen.
    bool renderFSMPicker(const char* labelId, Uuid& uuid);

    // What the FSM commands do: enter the machine in `FSMs` and the name index, and take it out again.
    void addFSM(FSM* fsm);
    void removeFSM(FSM* fsm);

    FlagRegistry flags;
    FSM* current = nullptr;
    // What the canvas has selected, rebuilt every canvas frame.
    Components selection;
    int32_t idCounter = 0;
    // Made because no document was there; the editor offers to load a project file instead.
    bool noDocument = false;
    Owned components;
    UuidIndex uuids;
    // Iterated in no defined order; the JSON writer and `currentFSM` follow it.
    FSMMap FSMs;
    NameIndex names;

private:
    // Makes, owns and registers a component.
    template <typename T> T* make(std::string_view name, const Uuid& uuid, int32_t id, FSM* parent);
};

} // namespace Tulm::VisualFSM
