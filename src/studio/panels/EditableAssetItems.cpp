/*
 * Draws the inspectors of model, image and vector map items through one shared template. The
 * template checks the class, remembers the item and draws the common sections, while each render
 * method passes its asset type and two callbacks: one for extra rows inside the transform section,
 * one for sections of its own. The callbacks write into the item directly, and most edits also set
 * a bit in pendingFlags.
 */
#include "studio/panels/EditableAssetItems.h"

#include "studio/panels/PanelSupport.h"
#include "studio/panels/PanelRows.h"
#include "studio/widgets/ReferencePickers.h"
#include "studio/panels/TransformEditor.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Asset.h"
#include "studio/document/ImageItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/VectorMapItem.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The position in this table is the value stored in autoRotate, so reordering the names would
// change what stored values mean.
constexpr const char* kAutoRotateNames[kAutoRotateCount] = {"None", "Y Axis", "Z Axis", "Camera"};

// Identity and asset of an asset item, under the class's header.
void renderAssetSection(ItemAssetable& item, const char* className, int32_t assetType) {
    if (TranslatedCollapsingHeader(className, true)) {
        RenderAssetSection(&item, assetType);
    }
}

// The frame of every asset-item panel: the asset section, the "Transform" section (the item's own rows after the
// transform editor), the item's own sections, then the appendices.
template <typename T, typename TransformRows, typename Sections>
void renderAssetItem(TypeBase* object, T*& last, const char* className, int32_t assetType,
                     TransformRows&& transformRows, Sections&& sections) {
    // T is deduced from the panel's last field, so that field's type decides which class the cast
    // accepts. A null or foreign object returns here, before the scope opens and before last
    // changes.
    auto* item = dynamic_cast<T*>(object);
    if (!item) {
        return;
    }
    last = item;
    PanelScope scope(item);
    renderAssetSection(*item, className, assetType);
    if (TranslatedCollapsingHeader("Transform", true)) {
        RenderTransformEditor(item);
        // Runs only while the transform section is open, whereas sections below runs regardless
        // and has to draw its own headers.
        transformRows(*item);
    }
    sections(*item);
    RenderAppendixPanels(item, false);
}

// The checkbox writes through the reference, and the bit is set only in a frame in which the value
// was toggled.
void checkbox(const char* key, bool& value, ItemAssetable& item, uint32_t bit) {
    if (ImGui::Checkbox(TranslatedLabel(key), &value)) {
        item.pendingFlags |= bit;
    }
}

} // namespace

const char* const* AutoRotateNames() {
    return kAutoRotateNames;
}

void EditableModelItem::render(TypeBase* object, bool) {
    renderAssetItem(
        object, last, "ModelItem", Asset::Model,
        [](ModelItem& item) {
            // The stored mode is range-checked before it indexes the name table. A value such as 7
            // gives an empty preview, yet the list still opens and a valid mode can be picked.
            const bool known = item.autoRotate >= 0 && item.autoRotate < kAutoRotateCount;
            if (ImGui::BeginCombo(TranslatedLabel("Auto Rotate"),
                                  known ? TranslatedText(kAutoRotateNames[item.autoRotate]) : "")) {
                for (int mode = 0; mode < kAutoRotateCount; ++mode) {
                    ImGui::PushID(mode);
                    if (ImGui::Selectable(TranslatedText(kAutoRotateNames[mode]), mode == item.autoRotate)) {
                        item.autoRotate = mode;
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
        },
        [](ModelItem& item) {
            if (TranslatedCollapsingHeader("Properties", true)) {
                // The three settings have separate bits, so toggling one does not mark the others
                // as changed.
                checkbox("IsShadowCaster", item.isShadowCaster, item, ModelItem::ShadowCasterChanged);
                checkbox("IsShadowReceiver", item.isShadowReceiver, item, ModelItem::ShadowReceiverChanged);
                checkbox("isInteractable", item.isInteractable, item, ModelItem::InteractableChanged);
            }
        });
}

void EditableImageItem::render(TypeBase* object, bool) {
    renderAssetItem(
        object, last, "ImageItem", Asset::Texture, [](ImageItem&) {},
        [](ImageItem& item) {
            // The && keeps the slider from being drawn while the section is closed. AlwaysClamp
            // also covers values typed with the keyboard: entering 1.5 stores 1.0, so an edit here
            // leaves opacity within 0 to 1.
            if (TranslatedCollapsingHeader("Properties", true) &&
                ImGui::DragFloat(TranslatedLabel("Opacity"), &item.opacity, 0.01f, 0.0f, 1.0f, "%.3f",
                                 ImGuiSliderFlags_AlwaysClamp)) {
                item.pendingFlags |= ImageItem::OpacityChanged;
            }
        });
}

void EditableVectorMapItem::render(TypeBase* object, bool) {
    renderAssetItem(
        object, last, "VectorMapItem", Asset::VectorMap, [](VectorMapItem&) {},
        [](VectorMapItem& item) {
            if (TranslatedCollapsingHeader("Preference", true) &&
                ColorEditFieldRGBA(TranslatedLabel("Color"), &item.color[0])) {
                item.pendingFlags |= VectorMapItem::ColorChanged;
            }
        });
}

} // namespace Tulm::Studio::IntegrationUI
