/*
 * Holds the parts that several object panels have in common: the disabling scope, the asset
 * section, the transform rows and the walk through an object's appendices. Pasted transforms reach
 * the undo history through PanelCommands, while asset choices and range edits are written
 * directly. For a paste, the button opens a confirm box, and the box's callback checks the result
 * and the item before ApplyItemPaste runs.
 */
#include "studio/panels/PanelSupport.h"

#include "studio/panels/ConfirmBoxDelegatorPasteTransform.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/panels/EditableBase.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Appendix.h"
#include "studio/panels/PanelRows.h"
#include "studio/widgets/ReferencePickers.h"
#include "studio/panels/TransformEditor.h"
#include "studio/commands/CommandItemTransform.h"
#include "studio/document/Asset.h"
#include "studio/document/Identifiable.h"
#include "studio/document/ItemAssetable.h"
#include "studio/document/TypeFactoryBase.h"

#include <imgui.h>

#include <cstdio>
#include <utility>

namespace Tulm::Studio::IntegrationUI {

PanelScope::PanelScope(const Statable* object) {
    // BeginDisabled is called even with false so that the destructor's EndDisabled has its
    // partner. A null object disables nothing, and a scope nested in a disabled one cannot enable
    // its widgets again.
    ImGui::BeginDisabled(object && (object->state & Statable::Uneditable) != 0);
}

PanelScope::~PanelScope() {
    ImGui::EndDisabled();
}

void RenderIdentitySection(const char* className, Identifiable* object) {
    if (TranslatedCollapsingHeader(className, true)) {
        RenderIdentityPanel(object, true);
    }
}

Identifiable* AsIdentifiable(TypeBase* object) {
    // The cast gives null both for a null object and for one that is not an Identifiable, so
    // callers need just one check.
    return dynamic_cast<Identifiable*>(object);
}

CommandManager& PanelCommands() {
    return CommandContext::Instance().manager;
}

void RenderAppendixPanels(Identifiable* object, bool flag) {
    if (!object) {
        return;
    }
    for (Appendix* appendix : object->appendices()) {
        RenderEditable(appendix, flag);
    }
}

void RenderAppendixMultiplePanels(Identifiable* first, TypeBase* project, bool flag) {
    if (!first) {
        return;
    }
    for (Appendix* appendix : first->appendices()) {
        // The first object's appendices decide which panels appear, but each panel is given the
        // project, not the appendix. A null appendix, a missing factory or a type without a
        // multiple panel is skipped.
        TypeFactoryBase* factory = appendix ? appendix->typeFactory() : nullptr;
        if (EditableMultipleBase* panel = factory ? factory->editableMultiple() : nullptr) {
            panel->render(project, flag);
        }
    }
}

bool DragFloatRangeRow(const char* key, float2& range, float speed, float min, float max, const char* format) {
    float low = range.x;
    float high = range.y;
    // The widget works on copies, so the range stays untouched without an edit. AlwaysClamp
    // applies the limits to typed values too.
    if (!ImGui::DragFloatRange2(TranslatedLabel(key), &low, &high, speed, min, max, format, format,
                                ImGuiSliderFlags_AlwaysClamp)) {
        return false;
    }
    // Crossed ends collapse onto the upper one: low 5 with high 3 is stored as (3, 3).
    if (low > high) {
        low = high;
    }
    range = float2(low, high);
    return true;
}

void RenderAssetSection(ItemAssetable* item, int assetType) {
    if (!item) {
        return;
    }
    RenderIdentityPanel(item, true);
    // The filter captures the type by value and refuses null candidates, candidates that are not
    // assets and assets of another type.
    const ReferenceFilter filter = [assetType](const Identifiable*, const Identifiable* candidate) {
        const Asset* asset = candidate ? candidate->asAsset() : nullptr;
        return asset && asset->assetType == assetType;
    };
    Asset* chosen = nullptr;
    const Asset* current = item->liveAsset();
    // Choosing the current asset again is ignored, so the item is touched only for a real change,
    // and only after the new reference is set.
    if (RenderAssetCombo(TranslatedLabel("Asset"), current, &chosen, filter, "-", true) && chosen != current) {
        item->asset.set(chosen);
        item->touch();
    }
    if (item->isBroken()) {
        RenderWarningBanner(TranslatedText("Unable to load asset"));
    }
}

void ApplyItemPaste(Item* item, const mat4& matrix) {
    if (item) {
        // The old transform is read when the paste is applied, not when the box opened, so edits
        // made in between are part of the state that undo returns to.
        PanelCommands().push<CommandItemTransform>(item, item->getTransform(), matrix)->redo();
    }
}

void RenderItemTransformRows(Item* item) {
    RenderTransformEditor(item);
    RenderPasteTransformButton([item](ConfirmBoxDelegatorPasteTransform* box, int result) {
        // The item may be gone by the time the box answers, so its presence is checked before the
        // captured pointer is used.
        if (result == 2 && Statable::checkPresent(item)) {
            ApplyItemPaste(item, box->matrix);
        }
    });
}

void RenderPasteTransformButton(std::function<void(ConfirmBoxDelegatorPasteTransform* box, int result)> callback) {
    char label[160];
    // The part after ### keeps the button's id the same in every language.
    std::snprintf(label, sizeof label, "%s  %s###button.paste.transform", kPasteGlyph, TranslatedText("Paste Transform"));
    if (ImGui::Button(label, ImVec2(-1.0f, 0.0f))) {
        // The box takes over the callback, so whatever it captures has to remain valid, or be
        // checked, until the box answers.
        ConfirmBoxManager::instance().open<ConfirmBoxDelegatorPasteTransform>(std::move(callback));
    }
}

} // namespace Tulm::Studio::IntegrationUI
