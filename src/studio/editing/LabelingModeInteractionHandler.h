#pragma once

#include "studio/editing/InteractionHandler.h"

#include <math/vec3.h>

namespace Tulm {
class DrawList;
}

namespace Tulm::Studio::IntegrationUI {

class Layer;

// The labeling tool: while tool 8 is current and space is up, the view under the pointer shows a cursor where the
// pointer meets the ground and the box the new label would take; a press and release (of any drag length) makes
// one label there, in the current stage's layer for annotations, from the project's current label template.
// Main thread only.
class LabelingModeInteractionHandler : public InteractionHandler {
public:
    explicit LabelingModeInteractionHandler(Tulm::Context* context);
    ~LabelingModeInteractionHandler() override;

    void accept(Tulm::SceneVisitor& visitor, float dt) override;

    // The cursor: a red point when no layer takes labels, else a lightened circle, point and axis marks.
    void drawCursor(Tulm::DrawList& list, const Layer* layer, const filament::math::double3& point) const;
    // The box the label will fill, in the layer's colour at a quarter of its alpha.
    void drawPreview(Tulm::DrawList& list, const Layer& layer, const filament::math::double3& point) const;
    // Whether any drag state (begun, moved, held, ended) is set this frame.
    bool dragging() const;

    filament::math::double3 hoverPoint{0.0};
    filament::math::double3 dragPoint{0.0};
    bool hoverValid = false;
    bool dragValid = false;

protected:
    void onHoverEnter(Tulm::PickContext& context) override { hover(context); }
    void onHoverMove(Tulm::PickContext& context) override { hover(context); }
    void onHoverLeave(Tulm::PickContext& context) override { hover(context); }
    void onPress(Tulm::PickContext& context) override { drag(context); }
    void onDrag(Tulm::PickContext& context) override { drag(context); }
    void onRelease(Tulm::PickContext& context) override { drag(context); }

private:
    void hover(Tulm::PickContext& context);
    void drag(Tulm::PickContext& context);
};

} // namespace Tulm::Studio::IntegrationUI
