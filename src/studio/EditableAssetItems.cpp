/*
 * Draws the property panels of model, image and vector map items. Each panel casts the object to
 * its own class, remembers it in `last`, opens an edit scope and then draws the asset section, the
 * transform, its own fields and the appendices. Widgets write directly into the item, and most of
 * the item-specific fields also set a bit in its pending flags.
 */
#include "studio/EditableAssetItems.h"

#include "studio/EditablePanelFrame.h"
#include "studio/PanelRows.h"
#include "studio/ReferencePickers.h"
#include "studio/TransformEditor.h"
#include "studio/TranslatedLabel.h"
#include "studio/document/Asset.h"
#include "studio/document/ImageItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/VectorMapItem.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kAutoRotateNames[kAutoRotateCount] = {"None", "Y Axis", "Z Axis", "Camera"};

// Identity and asset of an asset item, under the class's header.
void renderAssetSection(ItemAssetable& item, const char* className, int32_t assetType) {
    // A collapsed header skips the whole section, including the warning about an asset that did
    // not load.
    if (!TranslatedCollapsingHeader(className, true)) {
        return;
    }
    RenderIdentityPanel(&item, true);
    const auto* current = dynamic_cast<const Asset*>(item.asset.target());
    Asset* picked = nullptr;
    // Offers only assets of the type the item can show, so an image item lists textures and no
    // models. A candidate that is not an asset fails the cast and is left out.
    const ReferenceFilter sameType = [assetType](const Identifiable*, const Identifiable* candidate) {
        const auto* asset = dynamic_cast<const Asset*>(candidate);
        return asset && asset->assetType == assetType;
    };
    // `picked` starts null, so a true return without a pick passes null to the reference if an
    // asset was set. Choosing the current asset again changes nothing.
    if (RenderAssetCombo(TranslatedLabel("Asset"), current, &picked, sameType, "-", true) && picked != current) {
        item.asset.set(picked);
    }
    // Checked after the combo, so a new pick is already in place when the item is asked.
    if (item.isBroken()) {
        RenderWarningBanner(TranslatedText("Unable to load asset"));
    }
}

// ImGui reports true only in the frame of the click, so the bit is set once per toggle. It is
// OR-ed in to keep changes that are still pending.
bool checkbox(const char* key, bool& value, ItemAssetable& item, uint32_t bit) {
    if (ImGui::Checkbox(TranslatedLabel(key), &value)) {
        item.pendingFlags |= bit;
        return true;
    }
    return false;
}

} // namespace

const char* const* AutoRotateNames() {
    return kAutoRotateNames;
}

void EditableModelItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<ModelItem*>(object);
    if (!item) {
        return;
    }
    last = item;
    // Must be a named local: it lives to the end of the function and so covers every section
    // below, whereas an unnamed temporary would end at this semicolon.
    PanelEditScope scope(item);
    renderAssetSection(*item, "ModelItem", Asset::Model);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(item);
        // Guards the name lookup against a stored mode outside the table. With -1 the preview is
        // blank and no row is marked, yet the user can still choose a valid mode.
        const bool known = item->autoRotate >= 0 && item->autoRotate < kAutoRotateCount;
        if (ImGui::BeginCombo(TranslatedLabel("Auto Rotate"),
                              known ? TranslatedText(kAutoRotateNames[item->autoRotate]) : "")) {
            for (int mode = 0; mode < kAutoRotateCount; ++mode) {
                // ImGui derives a row's ID from its label, so the index keeps rows apart even if
                // two translated names are the same.
                ImGui::PushID(mode);
                if (ImGui::Selectable(TranslatedText(kAutoRotateNames[mode]), mode == item->autoRotate)) {
                    item->autoRotate = mode;
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        checkbox("IsShadowCaster", item->isShadowCaster, *item, ModelItem::ShadowCasterChanged);
        checkbox("IsShadowReceiver", item->isShadowReceiver, *item, ModelItem::ShadowReceiverChanged);
        checkbox("isInteractable", item->isInteractable, *item, ModelItem::InteractableChanged);
    }
    RenderAppendixPanels(item);
}

void EditableImageItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<ImageItem*>(object);
    if (!item) {
        return;
    }
    last = item;
    PanelEditScope scope(item);
    renderAssetSection(*item, "ImageItem", Asset::Texture);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(item);
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        // One pixel of drag moves the value by 0.01, so 0 to 1 takes about 100 pixels. The clamp
        // flag also holds typed values to that range, which the bounds alone do for dragging only.
        if (ImGui::DragFloat(TranslatedLabel("Opacity"), &item->opacity, 0.01f, 0.0f, 1.0f, "%.3f",
                             ImGuiSliderFlags_AlwaysClamp)) {
            item->pendingFlags |= ImageItem::OpacityChanged;
        }
    }
    RenderAppendixPanels(item);
}

void EditableVectorMapItem::render(TypeBase* object, bool) {
    auto* item = dynamic_cast<VectorMapItem*>(object);
    if (!item) {
        return;
    }
    last = item;
    PanelEditScope scope(item);
    renderAssetSection(*item, "VectorMapItem", Asset::VectorMap);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(item);
    }
    if (TranslatedCollapsingHeader("Preference", true)) {
        if (ColorEditFieldRGBA(TranslatedLabel("Color"), &item->color[0])) {
            item->pendingFlags |= VectorMapItem::ColorChanged;
        }
    }
    RenderAppendixPanels(item);
}

} // namespace Tulm::Studio::IntegrationUI
