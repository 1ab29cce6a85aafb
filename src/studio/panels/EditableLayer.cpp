/*
 * Draws the inspector of one layer and writes a picked hint through Layer::setHint(). The stored
 * hint is an index into a fixed name table, which serves both the preview and the rows. An object
 * that is not a Layer draws nothing.
 */
#include "studio/panels/EditableLayer.h"

#include "studio/panels/PanelSupport.h"
#include "studio/panels/PanelRows.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/core/TypeTables.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The position is the stored value, so "Block" is 2; reordering the names would change what
// existing hints show.
constexpr const char* kHintNames[] = {"None",     "Ground", "Block", "Sector", "Object",
                                      "Facility", "POI",    "Route", "Misc",   "Furniture"};
constexpr int kHintCount = static_cast<int>(sizeof(kHintNames) / sizeof(kHintNames[0]));

} // namespace

void EditableLayer::render(TypeBase* object, bool) {
    auto* layer = dynamic_cast<Layer*>(object);
    if (!layer) {
        return;
    }
    last = layer;
    PanelScope scope(layer);
    RenderIdentitySection("Layer", layer);
    if (TranslatedCollapsingHeader("Properties", true)) {
        RenderValueRow(TranslatedText("Layer Type"), GetLayerTypeName(layer->layerType));
        // A hint outside the table gives an empty preview and no selected row, and stays as it is
        // until a row is picked.
        const bool known = layer->hint >= 0 && layer->hint < kHintCount;
        if (ImGui::BeginCombo(TranslatedLabel("Hint"), known ? TranslatedText(kHintNames[layer->hint]) : "")) {
            for (int hint = 0; hint < kHintCount; ++hint) {
                ImGui::PushID(hint);
                if (ImGui::Selectable(TranslatedText(kHintNames[hint]), hint == layer->hint)) {
                    layer->setHint(hint);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    RenderAppendixPanels(layer, false);
}

} // namespace Tulm::Studio::IntegrationUI
