/*
 * Asks for the parameters of a buffer operation and, once confirmed, passes them with the selected
 * objects to ShapeAction::Buffer. The drawing code edits the parameters in place, and they carry
 * over from an earlier box to a new one while the context does not. Because time passes between
 * opening and confirming, the target layer is checked again before it is used.
 */
#include "studio/editing/ConfirmBoxDelegatorBufferOp.h"

#include "studio/widgets/ConfirmBoxFlags.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/ShapeAction.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/GeometryIcons.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"

#include <imgui.h>

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Stored values run from 1 to 3 and ImGui's index from 0 to 2, so value 2 shows choices[1]. A
// value out of range is clamped, 0 to 1 and 7 to 3, and written back even when the user changes
// nothing.
bool combo(const char* label, const char* id, int32_t& value, const char* const (&choices)[3]) {
    ImGui::TextUnformatted(commandText(label));
    int index = std::clamp(value, 1, 3) - 1;
    ImGui::SetNextItemWidth(-1.0f);
    const bool changed = ImGui::Combo(id, &index, choices, 3);
    value = index + 1;
    return changed;
}

} // namespace

ConfirmBoxDelegatorBufferOp::ConfirmBoxDelegatorBufferOp(int32_t id, uint32_t flags,
                                                         const ShapeOperationContext& context)
    // Kept after closing, so that the next opening finds what was entered.
    : ConfirmBoxDelegatorBase(id, flags | KeepOnClose), context(context) {}

ConfirmBoxDelegatorBufferOp* ConfirmBoxDelegatorBufferOp::Open(const ShapeOperationContext& context) {
    // The new box carries this opener's context: an earlier one may name a layer of a project closed since.
    return ConfirmBoxManager::instance().open<ConfirmBoxDelegatorBufferOp>(context);
}

ConfirmBoxDelegatorBufferOp* ConfirmBoxDelegatorBufferOp::Find() {
    // Null when no box is registered under the id, as a dynamic_cast of null gives null.
    return dynamic_cast<ConfirmBoxDelegatorBufferOp*>(
        ConfirmBoxManager::instance().find(ConfirmBoxManager::idOf<ConfirmBoxDelegatorBufferOp>()));
}

void ConfirmBoxDelegatorBufferOp::keepStateOf(ConfirmBoxDelegatorBase& earlier) {
    if (auto* before = dynamic_cast<ConfirmBoxDelegatorBufferOp*>(&earlier)) {
        // The context is left out on purpose of the copy: it stays the one this box was opened
        // with.
        parameters = before->parameters;
    }
}

const char* ConfirmBoxDelegatorBufferOp::title() {
    return commandText("Buffer Operation");
}

const char* ConfirmBoxDelegatorBufferOp::icon() {
    return GeometryIcon::Buffer;
}

void ConfirmBoxDelegatorBufferOp::onRender() {
    static constexpr const char* kCaps[3] = {"END_CAP_ROUND", "END_CAP_BUTT", "END_CAP_SQUARE"};
    static constexpr const char* kJoints[3] = {"JOINT_ROUND", "JOINT_MITER", "JOINT_BEVEL"};
    static constexpr const char* kQualities[3] = {"SEGMENT_QUALITY_LOW", "SEGMENT_QUALITY_MEDIUM",
                                                  "SEGMENT_QUALITY_HIGH"};
    ImGui::TextUnformatted(commandText("Distance"));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::DragFloat("##input.distance", &parameters.distance, 0.1f, -32.0f, 32.0f, "%.3f");
    // The limits given to DragFloat bound the dragging, but a number typed into the field can go
    // past them; a typed 50 becomes 32 here.
    parameters.distance = std::clamp(parameters.distance, -32.0f, 32.0f);
    combo("End Cap Style", "##input.end-cap-style", parameters.endCapStyle, kCaps);
    combo("Joint Style", "##input.joint-style", parameters.jointStyle, kJoints);
    combo("Segment Quality", "##input.segment-quality", parameters.segmentQuality, kQualities);
    ImGui::Checkbox(commandText("Outline"), &parameters.outline);
    ImGui::Checkbox(commandText("Single-Sided"), &parameters.singleSided);
}

void ConfirmBoxDelegatorBufferOp::onClose(int result) {
    if (result != ConfirmBoxConfirmed) {
        return;
    }
    // The layer was named when the box opened and may have gone since. It has to pass the alive
    // check before its project is asked for, as that call already uses the layer.
    Layer* layer = context.targetLayer;
    // Only a live layer of the project still open.
    if (!layer || !Statable::checkAlive(layer) || !layer->project()) {
        return;
    }
    // Without a current project this comparison is skipped, and having a project of its own is
    // enough for the layer.
    const Project* current = GlobalContext::Instance()->project;
    if (current && layer->project() != current) {
        return;
    }
    const auto& selected = layer->project()->selection().selected();
    // The objects are those selected at confirmation, not at opening. They are copied so that a
    // selection changed during the operation does not alter the list being worked on.
    const std::vector<Identifiable*> objects(selected.begin(), selected.end());
    ShapeAction::Buffer(context, objects, parameters);
}

} // namespace Tulm::Studio::IntegrationUI
