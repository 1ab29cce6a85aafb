#pragma once

#include "Tulm/VisualFSM/Runnable.h"

#include <vector>

namespace Tulm::VisualFSM {

class FSM;
class FlagRegistry;

// The actions of a state or a transition, in order, with the flag registry that new ones take (the project's
// flags for a state, none for a transition) and the FSM that owns them. Main thread only.
class RunnableList {
public:
    // A new runnable at the end: no method, zero parameters, the list's registry.
    Runnable& append();
    // The "Runnables" section of a state's property panel: one collapsible entry per runnable with its editor and
    // remove button, then the add button. Removal and addition apply after the list is drawn.
    void render();

    std::vector<Runnable> items;
    FlagRegistry* flagRegistry = nullptr;
    FSM* owner = nullptr;
};

} // namespace Tulm::VisualFSM
