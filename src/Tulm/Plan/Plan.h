#pragma once

#include "Tulm/Core/PointerHash.h"
#include "Tulm/Plan/ClonePool.h"
#include "Tulm/Plan/ViewRecord.h"
#include "Tulm/Scene/InteractableNode.h"

#include <tsl/robin_map.h>

#include <memory>
#include <vector>

namespace Tulm {
class Screen;
}

namespace Tulm::Plan {

class Delegator;
class Object;
class Renderer;
class StateHandler;
struct ViewPass;

// The 2D top-down editing layer: one interactable node in the scene the main screen's views share. It draws
// nothing itself: it owns a delegator (input: picking and editing), a state handler (the editor's tool and keys)
// and a renderer, and drives them once a frame. It keeps the objects each attached view shows (refilled by the
// delegator every frame) and the working copies of dragged objects. Main thread only.
class Plan : public InteractableNode {
public:
    using CloneMap = tsl::robin_map<const Object*, Object*, PointerHash>;

    static Plan* create(Context* context);
    explicit Plan(Context* context);
    ~Plan() override;

    // Each takes ownership of the new part and then deletes the one installed before.
    void setDelegator(Delegator* part);
    void setRenderer(Renderer* part);
    void setStateHandler(StateHandler* part);

    // A view that shows the plan, with an empty record (a view attached again loses what its record held).
    void attachView(Screen* screen);
    // Null for a view that is not attached.
    ViewRecord* viewRecord(const Screen* screen);
    // Forgets every view's objects and every working copy, and resets the delegator; the views stay attached.
    void reset();
    // Every working copy destroyed and the clone map emptied.
    void clearCopies();

    // A pass for every attached view that is active and whose scene's draw list is: its draw list, its frustum
    // (from the camera moved back one unit along its viewing axis) and its pixel scale.
    std::vector<ViewPass> collectViewPasses() const;
    // The frame: the delegator's prepare, the state handler, the view passes, process, per view the renderer's
    // begin and the delegator's draw, the delegator's finish and the renderer's end.
    void update() override;
    uint32_t contentChecksum(uint32_t seed) override;
    // Covers every view, so the pick handler always asks it.
    ScreenRect screenBounds(const filament::math::mat4& toScreen, const filament::math::mat4* box) const override;
    bool pick(PickQuery& query, const filament::math::mat4* box, float* distance) override;

    tsl::robin_map<const Screen*, ViewRecord, PointerHash> views;
    std::unique_ptr<StateHandler> stateHandler;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Delegator> delegator;
    CloneMap clones;
    ClonePool clonePool;

protected:
    void onHoverEnter(PickContext& context) override;
    void onHoverMove(PickContext& context) override;
    void onHover(PickContext& context) override;
    void onHoverLeave(PickContext& context) override;
    void onHoverCancel(PickContext& context) override;
    void onPress(PickContext& context) override;
    void onDrag(PickContext& context) override;
    void onHold(PickContext& context) override;
    void onRelease(PickContext& context) override;
    void onPressCancel(PickContext& context) override;
    void onTap(PickContext& context) override;
};

} // namespace Tulm::Plan
