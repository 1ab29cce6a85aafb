#pragma once

#include "Tulm/VisualFSM/Component.h"
#include "Tulm/VisualFSM/Link.h"
#include "Tulm/VisualFSM/RunnableList.h"

#include <math/vec2.h>

#include <set>
#include <string>

namespace Tulm::VisualFSM {

class Transition;

// Orders a state's transitions by their links (output pin first); a link looks them up.
struct ConnectedOrder {
    using is_transparent = void;
    bool operator()(const Transition* a, const Transition* b) const;
    bool operator()(const Transition* a, const Link& b) const;
    bool operator()(const Link& a, const Transition* b) const;
};

// A node of a state machine: where it sits on the canvas and the actions it runs. It knows every transition that
// starts or ends at it, one per link. Main thread only.
class State : public Component {
public:
    using Connected = std::set<Transition*, ConnectedOrder>;

    State(FSMProject* project, Component* parent);

    bool isState() const override { return true; }
    State* asState() override { return this; }
    const State* asState() const override { return this; }
    bool copyTo(Component* target) override;
    int32_t kind() const override { return 1; }
    // The canvas view and the property panel (the node canvas must be current).
    void renderNode() override;
    void renderProperties() override;

    // Enters the transition under its link, in place of one that holds an equal link: the later of two
    // transitions with one link is the one that counts, as in the FSM's map.
    void connect(Transition* transition);
    // Leaves the entry under `link` only when it is this transition's.
    void disconnect(Transition* transition, const Link& link);

    // Grid position of the node on the canvas.
    filament::math::float2 position{0.0f, 0.0f};
    RunnableList runnables;
    // Set by the JSON writer from this state's runnables and read back when it writes the transitions leaving it.
    std::string animation;
    float duration = 0.0f;
    Connected connected;
};

} // namespace Tulm::VisualFSM
