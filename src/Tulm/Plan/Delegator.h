#pragma once

#include "Tulm/Plan/SnapGeometry.h"
#include "Tulm/Scene/PickContext.h"

#include <math/mat4.h>
#include <math/vec3.h>

#include <cstdint>
#include <vector>

namespace Tulm {
struct PickQuery;
}

namespace Tulm::Plan {

class GraphEdge;
class GraphNode;
class Label;
class Object;
class Plan;
class Renderer;
class Shape;
class StateHandler;
struct ViewPass;

// The input side of the plan node. The node copies every pointer, drag and tap event's pick record into one of
// four channels; once a frame the delegator turns the node's interaction states into gesture flags, marks the
// objects the gestures act on, lets the editor pick, select, drag and draw, and forgets what the frame's gestures
// left. This class holds the data and declares the operations; `DelegatorImpl` gives them their default
// behaviour, and the editor derives its own from it. Main thread only.
class Delegator {
public:
    // The object a gesture acts on, seen as each kind, with the element the picks found.
    struct Target {
        bool hasElement() const { return vertex >= 0 || segment >= 0 || body >= 0; }
        // The first element index that is set, or -1.
        int element() const { return vertex >= 0 ? vertex : (segment >= 0 ? segment : body); }
        // Takes the mark off the object and forgets the object and its element.
        void clear();
        // Marks the object and takes its casts again; without an object the indices are cleared.
        void refresh();

        Object* object = nullptr;
        Shape* shape = nullptr;
        Label* label = nullptr;
        GraphNode* node = nullptr;
        GraphEdge* edge = nullptr;
        int32_t vertex = -1;
        int32_t segment = -1;
        int32_t body = -1;
        uint32_t mark = 0;
    };
    // One input state: the event's whole pick record and the points the editor's pick works out.
    struct Snapshot {
        PickContext pick;
        filament::math::double3 hitPoint{0.0};
        filament::math::double3 rawPoint{0.0};
        filament::math::double3 snapPoint{0.0};
        filament::math::double3 pointerPoint{0.0};
        filament::math::double3 delta{0.0};
    };
    // The editor's constrained and snapped editing of one channel.
    struct EditState {
        // Everything back to zero, the snap geometry emptied with its storage given back.
        void reset();

        filament::math::double3 axis{0.0};
        filament::math::double3 grabOffset{0.0};
        SnapGeometry points;
        SnapResult snap;
        int32_t constraints = 0;
        bool active = false;
    };
    struct Channel {
        static constexpr int INCOMING = 0;
        static constexpr int FIRST = 1;
        static constexpr int PREVIOUS = 2;
        static constexpr int CURRENT = 3;

        explicit Channel(uint32_t markBit);
        Snapshot& incoming() { return snapshots[INCOMING]; }
        Snapshot& first() { return snapshots[FIRST]; }
        Snapshot& current() { return snapshots[CURRENT]; }
        const Snapshot& current() const { return snapshots[CURRENT]; }
        void refresh();
        // Targets and their marks cleared, snapshots back to the default, the edit state emptied.
        void reset();

        Target primary;
        Snapshot snapshots[4];
        EditState edit;
        Target secondary;
        double pickRadius = 8.0;
    };
    // The frame's gestures, decoded from the plan node's interaction states.
    struct GestureFlags {
        bool dragBegan = false;
        bool dragMoved = false;
        bool dragHeld = false;
        bool dragEnded = false;
        bool dragState5 = false;
        bool dragging = false;
        bool dragLive = false;
        bool pointerEntered = false;
        bool pointerMoved = false;
        bool pointerState3 = false;
        bool pointerLeft = false;
        bool pointerState5 = false;
        bool hovering = false;
        bool pointerLive = false;
        bool tapped = false;
        bool anyGesture = false;
    };

    explicit Delegator(Plan* plan);
    virtual ~Delegator();

    // At the start of the plan's update: decodes the gestures and refreshes or resets the channels.
    virtual void prepare() = 0;
    // Once a frame after every view was drawn.
    virtual void finish() = 0;
    // From the plan's reset.
    virtual void reset() = 0;
    // Once a frame with the frame's view passes, before any view is drawn.
    virtual void process(const std::vector<ViewPass>& passes) = 0;
    // From the plan node's pick: true when the plan should take the event.
    virtual bool pick(PickQuery& query, const filament::math::mat4* box, float* distance) = 0;
    // Once per view and frame, between the renderer's `begin` and the view's detach.
    virtual void draw(const ViewPass& pass) = 0;
    // CRC-32 of the four primary targets' objects and elements, chained from `seed`.
    virtual uint32_t checksum(uint32_t seed) = 0;

    StateHandler* stateHandler() const;
    Renderer* renderer() const;
    // The drag channel while it holds an element (or a drag is on and the pointer is over none), else hover.
    Channel& activeChannel();

    Plan* plan;
    Channel focus;
    Channel drag;
    Channel hover;
    Channel tap;
    GestureFlags gesture;
};

} // namespace Tulm::Plan
