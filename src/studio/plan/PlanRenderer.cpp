/*
 * Turns the layer that owns a drawn object into style pushes on the draw list. begin resets the
 * layer stack and reads the project's selection, so it has to run before the objects of a pass. An
 * object push on top of the same layer only raises a counter, and the style leaves the draw list
 * when that counter is back at zero. Without a draw list the layer style calls do nothing and
 * return 0.
 */
#include "studio/plan/PlanRenderer.h"

#include "studio/core/GlobalContext.h"
#include "studio/core/Preference.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include "Tulm/Core/Color.h"
#include "Tulm/Draw/DrawList.h"

#include <bit>

namespace Tulm::Studio::IntegrationUI {

namespace {

using S = Tulm::DrawListStyle;
// Must equal the number of pushes in pushLayerStyle, three for text and outline plus four colour
// slots, because popLayerStyle removes this fixed number.
constexpr int kLayerStyleValues = 7;

} // namespace

PlanRenderer::PlanRenderer(Tulm::Plan::Plan* plan) : RendererImpl(plan), global(GlobalContext::Instance()) {}

PlanRenderer::~PlanRenderer() = default;

void PlanRenderer::begin(const Tulm::Plan::ViewPass& pass) {
    RendererImpl::begin(pass);
    const Project* project = global ? global->project : nullptr;
    const uint32_t bits = project ? project->selection().typeBits() : 0;
    // True for exactly one set bit: type bits 0100 qualify, 0110 and an empty selection do not.
    singleTypeSelection = bits != 0 && std::has_single_bit(bits);
    layerStack.clear();
}

int PlanRenderer::pushObjectStyle(const Tulm::Plan::Object& object) {
    const Item* item = ownerItem(&object);
    const Layer* layer = item ? item->layer() : nullptr;
    if (!layer) {
        return 0;
    }
    // Pushing layer A twice gives one entry with count 2 and one style push. The first pop lowers
    // it to 1 and returns 0; the second removes the entry and the style.
    if (!layerStack.empty() && layerStack.back().layer == layer) {
        ++layerStack.back().count;
        return 0;
    }
    layerStack.push_back({layer, 1});
    return pushLayerStyle(layer, 0.0f);
}

int PlanRenderer::popObjectStyle() {
    if (layerStack.empty() || --layerStack.back().count > 0) {
        return 0;
    }
    layerStack.pop_back();
    return popLayerStyle();
}

int PlanRenderer::pushLayerStyle(const Layer* layer, float shade) {
    if (!drawList || !layer) {
        return 0;
    }
    Tulm::DrawList& l = *drawList;
    uint32_t c = toRGBA8(layer->color.x, layer->color.y, layer->color.z);
    if (shade != 0.0f) {
        c = offsetRGBA8(c, shade);
    }
    const Project* project = global ? global->project : nullptr;
    const bool currentStage = project && layer->stage == project->selection().currentStage();
    int pushed = 0;
    // The current stage pushes its present values again unchanged, so both branches make the same
    // number of pushes. Without a project no stage is current, and the layer is drawn faded.
    if (currentStage) {
        pushed += l.pushStyleColor(S::TEXT_COLOR, l.style().getColor(S::TEXT_COLOR));
        pushed += l.pushStyleColor(S::OUTLINE_COLOR, l.style().getColor(S::OUTLINE_COLOR));
        pushed += l.pushStyleFloat(S::OUTLINE_WIDTH, l.style().getFloat(S::OUTLINE_WIDTH));
    } else {
        pushed += l.pushStyleColor(S::TEXT_COLOR, scaleAlphaRGBA8(l.style().getColor(S::TEXT_COLOR), 0.15f));
        pushed += l.pushStyleColor(S::OUTLINE_COLOR, withAlphaRGBA8(l.style().getColor(S::OUTLINE_COLOR), 0));
        pushed += l.pushStyleFloat(S::OUTLINE_WIDTH, 0.0f);
        const float off = global && global->preference ? global->preference->planStageOffAlpha : 0.5f;
        c = scaleAlphaRGBA8(c, off);
    }
    for (int slot : {S::POINT_COLOR, S::POINT_BORDER_COLOR, S::FILL_COLOR, S::LINE_COLOR}) {
        pushed += l.pushStyleColor(slot, c);
    }
    return pushed;
}

int PlanRenderer::popLayerStyle() {
    return drawList ? int(drawList->popStyle(kLayerStyleValues)) : 0;
}

} // namespace Tulm::Studio::IntegrationUI
