/*
 * Edits the transform, the auto-rotate mode and three switches of all selected models together.
 * render() compares the project and the selection hash with the stored ones and calls rebuild()
 * when either differs, which collects the models and resets the widgets. The transform editor is
 * then synced once, and later edits go straight to the models in the list.
 */
#include "studio/panels/EditableModelItemMultiple.h"

#include "studio/panels/EditableAssetItems.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Selection.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Only this panel marks a changed mode; the single panel writes it alone.
constexpr uint32_t kAutoRotateChanged = 0x10;

// Writes `value` to every model whose field differs, marking its pending bit.
void writeDiffering(std::vector<ModelItem*>& models, bool ModelItem::*field, bool value, uint32_t bit) {
    for (ModelItem* model : models) {
        // The list outlives the frame that filled it, so each model is checked for presence before
        // its field is read.
        if (Statable::checkPresent(model) && model->*field != value) {
            model->*field = value;
            model->pendingFlags |= bit;
        }
    }
}

bool checkbox(const char* key, bool& value) {
    return ImGui::Checkbox(TranslatedLabel(key), &value);
}

} // namespace

// Stores the project and hash that render() compares against, so the widget state lasts until one
// of them changes. The cast drops selected objects that are not models, and null entries with
// them.
void EditableModelItemMultiple::rebuild(Project& current) {
    project = &current;
    selectionHash = current.selection().hash();
    models.clear();
    for (Identifiable* object : current.selection().list()) {
        if (auto* model = dynamic_cast<ModelItem*>(object)) {
            models.push_back(model);
        }
    }
    transform.reset();
    // Requests one transform.sync() from render(), which runs later in the same frame and clears
    // the flag.
    resync = true;
    isShadowCaster = false;
    isShadowReceiver = false;
    isInteractable = false;
    autoRotateIndex = 0;
}

void EditableModelItemMultiple::render(TypeBase* object, bool flag) {
    auto* current = dynamic_cast<Project*>(object);
    if (!current) {
        return;
    }
    if (current != project || current->selection().hash() != selectionHash) {
        rebuild(*current);
    }
    if (resync) {
        transform.sync(current, true);
        resync = false;
    }
    char* header = ScratchText::next();
    std::snprintf(header, ScratchText::Capacity, "%s (%d)###ModelItem", "ModelItem", static_cast<int>(models.size()));
    ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditorMultiple(transform);
        const char* const* names = AutoRotateNames();
        // Index 0 has no entry in the name table, so it is handled before the subtraction; index 1
        // reads names[0].
        const char* preview = autoRotateIndex == 0 ? "*" : TranslatedText(names[autoRotateIndex - 1]);
        if (ImGui::BeginCombo(TranslatedLabel("Auto Rotate"), preview)) {
            for (int index = 0; index <= kAutoRotateCount; ++index) {
                ImGui::PushID(index);
                const char* text = index == 0 ? "*" : TranslatedText(names[index - 1]);
                if (ImGui::Selectable(text, index == autoRotateIndex)) {
                    autoRotateIndex = index;
                    // Picking "*" moves the combo back but leaves the models' modes alone.
                    if (index > 0) {
                        for (ModelItem* model : models) {
                            if (Statable::checkPresent(model) && model->autoRotate != index - 1) {
                                model->autoRotate = index - 1;
                                model->pendingFlags |= kAutoRotateChanged;
                            }
                        }
                    }
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        // The checkbox flips the panel's own flag, and the models are written just in the frame of
        // the click. The member pointer tells the shared helper which switch to compare and set.
        if (checkbox("IsShadowCaster", isShadowCaster)) {
            writeDiffering(models, &ModelItem::isShadowCaster, isShadowCaster, ModelItem::ShadowCasterChanged);
        }
        if (checkbox("IsShadowReceiver", isShadowReceiver)) {
            writeDiffering(models, &ModelItem::isShadowReceiver, isShadowReceiver,
                           ModelItem::ShadowReceiverChanged);
        }
        if (checkbox("IsInteractable", isInteractable)) {
            writeDiffering(models, &ModelItem::isInteractable, isInteractable, ModelItem::InteractableChanged);
        }
    }
    // With no model in the selection the appendix panels still run, with a null first item.
    RenderAppendixMultiplePanels(models.empty() ? nullptr : models.front(), current, flag);
}

} // namespace Tulm::Studio::IntegrationUI
