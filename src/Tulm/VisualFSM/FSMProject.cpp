/*
 * Owns each component it makes through a map keyed by address, and keeps lookup tables of plain
 * pointers beside it. Making a component enters it by uuid; a machine is also entered in `FSMs`
 * and the name index. removeFSM takes a machine out of those two but leaves it owned, so addFSM
 * can put it back, while destroyComponent frees the object after clearing the project's references
 * to it.
 */
#include "Tulm/VisualFSM/FSMProject.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"

#include <type_traits>
#include <vector>

namespace Tulm::VisualFSM {

namespace {

// The hash containers' shape: 16 buckets to start, at most half full.
template <typename T> void shape(T& container) {
    container.max_load_factor(0.5f);
    container.rehash(16);
}

} // namespace

FSMProject::FSMProject() {
    shape(selection);
    shape(components);
    shape(uuids);
    shape(FSMs);
}

FSMProject::~FSMProject() {
    // The containers below hold plain pointers into the components: empty them first.
    selection.clear();
    uuids.clear();
    FSMs.clear();
    names.clear();
    current = nullptr;
    components.clear();
}

template <typename T> T* FSMProject::make(std::string_view name, const Uuid& uuid, int32_t id, FSM* parent) {
    std::unique_ptr<T> made;
    if constexpr (std::is_same_v<T, FSM>) {
        made = std::make_unique<T>(this);
    } else {
        made = std::make_unique<T>(this, parent);
    }
    T* component = made.get();
    // Only ownership moves into the map; the object stays put and the raw pointer remains good.
    components.emplace(component, std::move(made));
    // A uuid another component holds already (a file edited by hand) would make the indexes name two objects.
    component->uuid = (uuid.isNil() || uuids.contains(uuid)) ? Uuid::random() : uuid;
    // The counter starts at 0, so the first id given is 1; ids passed in do not advance it.
    component->id = id == -1 ? ++idCounter : id;
    component->name = name;
    uuids[component->uuid] = component;
    return component;
}

FSM* FSMProject::createFSM(std::string_view name, const Uuid& uuid, int32_t id) {
    FSM* fsm = make<FSM>(name, uuid, id, nullptr);
    fsm->flagRegistry = &flags;
    // The component's uuid is used, not the argument, because make may have replaced it.
    FSMs[fsm->uuid] = fsm;
    names.emplace(fsm->name, fsm->uuid);
    return fsm;
}

State* FSMProject::createState(std::string_view name, const Uuid& uuid, int32_t id, FSM* fsm) {
    return make<State>(name, uuid, id, fsm);
}

Transition* FSMProject::createTransition(std::string_view name, const Uuid& uuid, int32_t id, FSM* fsm) {
    return make<Transition>(name, uuid, id, fsm);
}

bool FSMProject::destroyComponent(Component* component) {
    const auto owned = components.find(component);
    if (owned == components.end()) {
        return false;
    }
    if (const auto found = uuids.find(component->uuid); found != uuids.end() && found->second == component) {
        uuids.erase(found);
    }
    // Nothing keeps pointing at it: the selection, the current machine and, for a machine, its entries.
    selection.erase(component);
    if (current == component) {
        current = nullptr;
    }
    // A machine already taken out has a null project and no entries left to remove.
    if (FSM* fsm = component->asFSM(); fsm && fsm->project == this) {
        removeFSM(fsm);
    }
    // Frees the component, so it comes after the lines that read it.
    components.erase(owned);
    return true;
}

FSM* FSMProject::currentFSM(std::string_view name) {
    // A machine taken out of the project (no longer its project) is no longer current.
    if (current && !(current->editorFlags & Component::Removed) && current->project == this) {
        return current;
    }
    current = nullptr;
    for (const auto& [uuid, fsm] : FSMs) {
        if (!fsm) {
            continue;
        }
        // Without a name the preset, whose id is -1, is passed over; with one, the match is exact
        // and may pick the preset.
        if (name.empty() ? fsm->id >= 0 : fsm->name == name) {
            current = fsm;
            break;
        }
    }
    return current;
}

Component* FSMProject::findComponent(const Uuid& uuid) const {
    const auto found = uuids.find(uuid);
    return found == uuids.end() ? nullptr : found->second;
}

FSM* FSMProject::findFSM(const Uuid& uuid) const {
    const auto found = FSMs.find(uuid);
    return found == FSMs.end() ? nullptr : found->second;
}

namespace {

Runnable presetRunnable(int32_t method, bool enabled, float amount) {
    Runnable runnable;
    runnable.setMethod(method);
    runnable.parameters.enabled = enabled;
    runnable.parameters.amount = amount;
    return runnable;
}

} // namespace

FSM* FSMProject::presetFSM() {
    for (const auto& [uuid, fsm] : FSMs) {
        if (fsm && fsm->name == kPresetName) {
            // A machine of the user's with that name keeps the preset out.
            return fsm->id < 0 ? fsm : nullptr;
        }
    }
    FSM* preset = createFSM(kPresetName, Uuid{}, -1);
    // createFSM took -1 as a request for the project's next id, so the preset's mark is set again
    // here.
    preset->id = -1;
    // Start holds 101, so the loop below numbers Idle 102, Appearance 103, Looping 104 and
    // Disappearance 105, the ids the transition table refers to. The six transitions then take 106
    // to 111.
    preset->incremental = 101;
    preset->initialState = preset->addState("Start", Uuid{}, 101, nullptr);
    const struct {
        const char* name;
        std::vector<Runnable> runnables;
    } states[] = {
        {"Idle", {presetRunnable(Runnable::SetOpacity, false, 0.0f), presetRunnable(Runnable::SetActive, false, 0)}},
        {"Appearance", {presetRunnable(Runnable::SetActive, true, 0), presetRunnable(Runnable::Fade, true, 2.0f)}},
        {"Looping", {presetRunnable(Runnable::SetActive, true, 0), presetRunnable(Runnable::SetOpacity, false, 1.0f)}},
        {"Disappearance", {presetRunnable(Runnable::Fade, false, 2.0f)}},
    };
    for (const auto& made : states) {
        State* state = preset->addState(made.name, Uuid{}, ++preset->incremental, nullptr);
        for (const Runnable& runnable : made.runnables) {
            state->runnables.append() = runnable;
            // The assigned runnable was built without a registry, so it is set afterwards.
            state->runnables.items.back().flagRegistry = state->runnables.flagRegistry;
        }
    }
    const struct {
        int32_t from;
        int32_t pin;
        int32_t to;
        const char* trigger;
        bool timed;
    } transitions[] = {
        {101, 0, 102, "Beginning", false},
        {102, 0, 103, "Entered Rendering Range", false},
        {103, 0, 104, "Wait For Seconds", true},
        // The older id of "Exited Rendering Range", as the preset has always held it.
        {103, 1, 105, "exiting_rendering_range", false},
        {104, 0, 105, "Exited Rendering Range", false},
        {105, 0, 102, "Wait For Seconds", true},
    };
    for (const auto& made : transitions) {
        Transition* transition = preset->addTransition(
            "", Uuid{}, ++preset->incremental, Link{made.from, made.pin, made.to, Link::kInputPin}, nullptr);
        // Set directly so the trigger keeps the spelling in the table; a name given to
        // addTransition would go through triggerDisplayName.
        transition->name = made.trigger;
        transition->isAuto = made.timed;
        if (made.timed) {
            transition->autoSetting = AutoSetting{true, 2.0f};
        }
    }
    return preset;
}

// The index is keyed by name, so the machine leaves under its old name and returns under the new
// one. removeFSM does not touch `current`, so a current machine stays current. One outside the
// project only has its name changed.
void FSMProject::renameFSM(FSM* fsm, std::string_view name) {
    const bool indexed = fsm->project == this && FSMs.contains(fsm->uuid);
    if (indexed) {
        removeFSM(fsm);
    }
    fsm->name = name;
    if (indexed) {
        addFSM(fsm);
    }
}

// The machine must not be entered already: the name index allows duplicates and would get a second
// entry.
void FSMProject::addFSM(FSM* fsm) {
    fsm->project = this;
    FSMs[fsm->uuid] = fsm;
    names.emplace(fsm->name, fsm->uuid);
}

void FSMProject::removeFSM(FSM* fsm) {
    // Under its name; a machine renamed since it was entered is found by its uuid.
    auto erased = [&](NameIndex::iterator first, NameIndex::iterator last) {
        for (auto it = first; it != last; ++it) {
            if (it->second == fsm->uuid) {
                names.erase(it);
                // Returning at once matters, as the erase has made the iterator invalid.
                return true;
            }
        }
        return false;
    };
    const auto [first, last] = names.equal_range(fsm->name);
    if (!erased(first, last)) {
        erased(names.begin(), names.end());
    }
    if (const auto found = FSMs.find(fsm->uuid); found != FSMs.end() && found->second == fsm) {
        FSMs.erase(found);
    }
    // currentFSM and destroyComponent read the null project as a sign that the machine is out.
    fsm->project = nullptr;
}

} // namespace Tulm::VisualFSM
