/*
 * Draws the inspectors of a stage and of a stage group, section by section, inside a PanelScope
 * that disables the widgets while the object is uneditable. Field edits are written into the stage
 * at once and raise a bit in pendingFlags that names what changed. A pasted transform takes
 * another path: the button's callback hands the matrix to ApplyStagePaste, which goes through the
 * command manager.
 */
#include "studio/panels/EditableStage.h"

#include "studio/editing/CommandStageTransform.h"
#include "studio/panels/ConfirmBoxDelegatorPasteTransform.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandManager.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

void ApplyStagePaste(Stage* stage, const mat4& matrix) {
    if (stage) {
        // The command runs through the pointer that push returns, so the first application and a
        // later redo take the same path.
        PanelCommands().push<CommandStageTransform>(stage, matrix)->redo();
    }
}

void EditableStage::render(TypeBase* object, bool) {
    Identifiable* identifiable = AsIdentifiable(object);
    Stage* stage = identifiable ? identifiable->asStage() : nullptr;
    // A null object or one of another kind draws nothing and leaves `last` at the previous stage.
    if (!stage) {
        return;
    }
    last = stage;
    PanelScope scope(stage);
    if (TranslatedCollapsingHeader("Stage", true)) {
        RenderIdentityPanel(stage, true);
    }
    if (TranslatedCollapsingHeader("Label", true)) {
        ImGui::PushID("label");
        // The editor answers with one bit per locale; any nonzero mask raises the single
        // LabelChanged flag, so the flag does not tell which locale was edited.
        if (RenderLocaleStringEditor(stage->label, 1) != 0) {
            stage->pendingFlags |= Stage::LabelChanged;
        }
        ImGui::PopID();
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        // The row changes clipRangeY only on an edit and stores it with x not above y, so the flag
        // goes with an ordered range.
        if (DragFloatRangeRow("ClipRangeY", stage->clipRangeY, 0.5f, -300.0f, 300.0f, "%.3f")) {
            stage->pendingFlags |= Stage::ClipRangeChanged;
        }
        if (ImGui::DragFloat(TranslatedLabel("Elevation (Virtual)"), &stage->elevation, 0.5f, -300.0f, 300.0f,
                             "%.3f")) {
            stage->pendingFlags |= Stage::ElevationChanged;
        }
        if (ImGui::DragFloat(TranslatedLabel("Height (Physical)"), &stage->height, 0.5f, -300.0f, 300.0f, "%.3f")) {
            stage->pendingFlags |= Stage::HeightChanged;
        }
    }
    if (TranslatedCollapsingHeader("Batch", true)) {
        RenderPasteTransformButton([stage](ConfirmBoxDelegatorPasteTransform* box, int result) {
            // The callback holds a raw pointer and may run after the stage has left the document,
            // so checkPresent comes before any use of it. Results other than 2 change nothing.
            if (result == 2 && Statable::checkPresent(stage)) {
                ApplyStagePaste(stage, box->matrix);
            }
        });
    }
    RenderAppendixPanels(stage, false);
}

void EditableStageGroup::render(TypeBase* object, bool) {
    Identifiable* identifiable = AsIdentifiable(object);
    StageGroup* group = identifiable ? identifiable->asStageGroup() : nullptr;
    if (!group) {
        return;
    }
    last = group;
    PanelScope scope(group);
    if (TranslatedCollapsingHeader("StageGroup", true)) {
        RenderIdentityPanel(group, true);
    }
    RenderAppendixPanels(group, false);
}

} // namespace Tulm::Studio::IntegrationUI
