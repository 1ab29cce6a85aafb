#pragma once

#include "studio/editing/InteractionHandler.h"

#include <math/vec3.h>

namespace Tulm {
class DrawList;
}

namespace Tulm::Studio::IntegrationUI {

class Layer;

// The panel-stamping tool (tool 101): while it is current and space is up, a mark follows the pointer over the
// current stage's floor, and a drag that ends over the floor makes one info panel there, at floor height 0, in the
// layer new models go to, as one undoable addition. Taps make nothing. Main thread only.
class PanelStampingModeInteractionHandler : public InteractionHandler {
public:
    // The pointer and drag kinds; no taps, no presses.
    static constexpr uint32_t AcceptedKinds = 0x0F9F;

    explicit PanelStampingModeInteractionHandler(Tulm::Context* context);
    ~PanelStampingModeInteractionHandler() override;

    // A drag that ended over the floor this frame stamps its panel.
    void update() override;
    void accept(Tulm::SceneVisitor& visitor, float dt) override;

    // The ring, dot and axis strokes in a lighter tint of the layer's colour; a large red dot without a layer.
    void drawMark(Tulm::DrawList& list, const Layer* layer, const filament::math::double3& point, bool dragging) const;
    // The layer a stamped panel goes to in the current stage: where new models go; null without one.
    static Layer* targetLayer();
    // The tool's panel in the properties window: what a drag does, and why none can stamp here (no current
    // stage, no layer that takes panels).
    static void renderPanel();

    filament::math::double3 hoverPoint{0.0};
    filament::math::double3 dragPoint{0.0};
    bool hoverValid = false;
    bool dragValid = false;

protected:
    void onHoverEnter(Tulm::PickContext& context) override { hover(context); }
    void onHoverMove(Tulm::PickContext& context) override { hover(context); }
    void onPress(Tulm::PickContext& context) override { drag(context); }
    void onDrag(Tulm::PickContext& context) override { drag(context); }
    void onRelease(Tulm::PickContext& context) override { drag(context); }

private:
    void hover(Tulm::PickContext& context);
    void drag(Tulm::PickContext& context);
};

} // namespace Tulm::Studio::IntegrationUI
