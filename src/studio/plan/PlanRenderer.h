#pragma once

#include "Tulm/Plan/RendererImpl.h"

#include <cstdint>
#include <vector>

namespace Tulm::Studio {
class GlobalContext;
}

namespace Tulm::Studio::IntegrationUI {

class Layer;

// The editor's plan renderer: objects take their layer's colour, those of other stages than the current one are
// faded by "plan.stage.off.alpha" and lose their text outline, and the overlay learns whether the selection holds
// a single object type. Consecutive objects of one layer share one push of its style. Main thread only.
class PlanRenderer : public Tulm::Plan::RendererImpl {
public:
    explicit PlanRenderer(Tulm::Plan::Plan* plan);
    ~PlanRenderer() override;

    void begin(const Tulm::Plan::ViewPass& pass) override;
    // The style of the object's item's layer, pushed only when the layer differs from the one on top.
    int pushObjectStyle(const Tulm::Plan::Object& object) override;
    int popObjectStyle() override;
    // Seven pushes: the text colours and outline (faded off the current stage), then the point, point outline,
    // fill and line colours, all the layer's colour brightened by `shade`.
    int pushLayerStyle(const Layer* layer, float shade);
    int popLayerStyle();

    GlobalContext* global;
    bool singleTypeSelection = true;
    struct LayerEntry {
        const Layer* layer;
        int32_t count;
    };
    std::vector<LayerEntry> layerStack;
};

} // namespace Tulm::Studio::IntegrationUI
