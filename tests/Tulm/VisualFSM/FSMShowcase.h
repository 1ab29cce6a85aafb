#pragma once

// Two machines that between them use every key of the state-machine document: a copy of the editor's fade preset
// and a door with flag checks, a looping and a one-off animation, a Fade of 0 seconds, time-based transitions
// with a smart, a manual and no setting, an older trigger id and runnables on a transition. Fixed uuids, so that
// the written document can be compared with tests/data/visualfsm/showcase-v3.json and -v4.json.
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"

#include <initializer_list>
#include <memory>
#include <string_view>

namespace showcase {

using namespace Tulm::VisualFSM;

// The uuid whose bytes are all `n`.
inline Uuid uuid(uint8_t n) {
    Uuid u;
    u.bytes.fill(n);
    return u;
}

inline Runnable runnable(int32_t method, bool enabled = false, float amount = 0.0f, std::string_view text = {},
                         std::initializer_list<float> position = {}) {
    Runnable r;
    r.setMethod(method);
    r.parameters.enabled = enabled;
    r.parameters.amount = amount;
    r.setText(text);
    int i = 0;
    for (float p : position) {
        r.parameters.position[i++] = p;
    }
    return r;
}

inline State* state(FSM& fsm, int32_t id, const char* name, uint8_t u, float x, float y,
                    std::initializer_list<Runnable> runnables) {
    State* s = fsm.addState(name, uuid(u), id, nullptr);
    s->position = {x, y};
    for (const Runnable& r : runnables) {
        s->runnables.append() = r;
        s->runnables.items.back().flagRegistry = s->runnables.flagRegistry;
    }
    return s;
}

inline Transition* transition(FSM& fsm, int32_t id, const char* name, uint8_t u, Link link, bool isAuto) {
    Transition* t = fsm.addTransition(name, uuid(u), id, link, nullptr);
    t->isAuto = isAuto;
    return t;
}

inline Link link(int32_t from, int32_t pin, int32_t to) {
    return Link{from, pin, to, Link::kInputPin};
}

inline FSM* addPreset(FSMProject& project) {
    FSM* fsm = project.createFSM("Preset: Fade In/Out", uuid(1), -1);
    fsm->id = -1;
    fsm->initialState = state(*fsm, 101, "Start", 2, 0.1f, -20.5f, {});
    state(*fsm, 102, "Idle", 3, 200, 0, {runnable(Runnable::SetOpacity, false, 0.0f), runnable(Runnable::SetActive)});
    state(*fsm, 103, "Appearance", 4, 400, 0,
          {runnable(Runnable::SetActive, true), runnable(Runnable::Fade, true, 2.0f)});
    state(*fsm, 104, "Looping", 5, 600, 0,
          {runnable(Runnable::SetActive, true), runnable(Runnable::SetOpacity, false, 1.0f)});
    state(*fsm, 105, "Disappearance", 6, 400, 200, {runnable(Runnable::Fade, false, 2.0f)});
    transition(*fsm, 106, "Beginning", 7, link(101, 0, 102), false);
    transition(*fsm, 107, "Entered Rendering Range", 8, link(102, 0, 103), false);
    transition(*fsm, 108, "Wait For Seconds", 9, link(103, 0, 104), true)->autoSetting = AutoSetting{true, 2.0f};
    // The older id, set as the preset sets it (without the creation map).
    transition(*fsm, 109, "", 10, link(103, 1, 105), false)->name = "exiting_rendering_range";
    transition(*fsm, 110, "Exited Rendering Range", 11, link(104, 0, 105), false);
    transition(*fsm, 111, "Wait For Seconds", 12, link(105, 0, 102), true)->autoSetting = AutoSetting{true, 2.0f};
    fsm->incremental = 111;
    return fsm;
}

inline FSM* addDoor(FSMProject& project) {
    FSM* fsm = project.createFSM("Door", uuid(20), 3);
    fsm->initialState = state(*fsm, 101, "Closed", 21, 0, 0,
                              {runnable(Runnable::PlayAnimation, false, 0, "Idle"),
                               runnable(Runnable::SetFlag, false, 0, "Door")});
    state(*fsm, 102, "Open", 22, 300, 0,
          {runnable(Runnable::PlayAnimation, true, 0, "Action"), runnable(Runnable::Fade, false, 0.0f),
           runnable(Runnable::NavigateTo, false, 0, "Lobby", {1, 2, 3}), runnable(Runnable::UnsetFlag, false, 0, "Alarm")});
    state(*fsm, 103, "Gone", 23, 150.25f, 300, {});
    Transition* check = transition(*fsm, 104, "check_flags", 24, link(101, 0, 102), false);
    check->flagCheck = {FlagCheck{FlagCheck::None, FlagCheck::None, "Door"},
                        FlagCheck{FlagCheck::And, FlagCheck::Not, "Alarm"}};
    check->runnables.append() = runnable(Runnable::SetActive, true);
    transition(*fsm, 105, "auto", 25, link(102, 0, 101), true);
    transition(*fsm, 106, "Wait For Seconds", 26, link(101, 1, 103), true)->autoSetting = AutoSetting{false, 2.5f};
    transition(*fsm, 107, "on_tapped", 27, link(103, 0, 101), false);
    fsm->incremental = 107;
    return fsm;
}

inline std::unique_ptr<FSMProject> makeProject() {
    auto project = std::make_unique<FSMProject>();
    project->flags.add("Door");
    project->flags.add("Alarm");
    addPreset(*project);
    addDoor(*project);
    return project;
}

} // namespace showcase
