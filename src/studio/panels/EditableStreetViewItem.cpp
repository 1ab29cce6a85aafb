/*
 * Draws the inspector of a street view item: asset, axis convention, arrow sizes, facts of the
 * loaded dataset, transform and appendices. Changes to the convention and the arrow sizes are
 * written into the item and flagged in pendingFlags. The dataset's facts are only read.
 */
#include "studio/panels/EditableStreetViewItem.h"

#include "studio/widgets/NumberText.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Asset.h"
#include "studio/document/StreetViewItem.h"
#include "studio/streetview/StreetViewNodeMaker.h"
#include "studio/streetview/StreetViewObject.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

void EditableStreetViewItem::render(TypeBase* object, bool) {
    Identifiable* identifiable = AsIdentifiable(object);
    StreetViewItem* item = identifiable ? identifiable->asStreetViewItem() : nullptr;
    if (!item) {
        return;
    }
    last = item;
    PanelScope scope(item);
    if (TranslatedCollapsingHeader("StreetViewItem", true)) {
        RenderAssetSection(item, Asset::StreetView);
    }
    if (TranslatedCollapsingHeader("Coordinate System", true)) {
        // The null third argument leaves out the "none" entry, so a choice here is always 0 to 7;
        // a stored index outside that range shows an empty preview.
        if (RenderAxisConventionCombo(TranslatedText("Origin"), &item->coordinate, nullptr)) {
            item->pendingFlags |= StreetViewItem::CoordinateChanged;
        }
    }
    if (TranslatedCollapsingHeader("Properties", true)) {
        // Equal limits mean no bounds to ImGui's drag widgets. At a speed of 0.0001 per pixel, ten
        // pixels of plain dragging move the last shown digit by one, 0.001.
        if (DragFloatRangeRow("ArrowSize", item->arrowSize, 0.0001f, 0.0f, 0.0f, "%.3f")) {
            item->pendingFlags |= StreetViewItem::ArrowSizeChanged;
        }
    }
    if (TranslatedCollapsingHeader("Pick", true)) {
        const Studio::StreetView* view = StreetViewOf(item);
        // Either the view or its dataset may be null, and the section then stays empty under its
        // header.
        if (const Studio::StreetView::Object* dataset = view ? view->dataset() : nullptr) {
            char text[64];
            RenderValueRow(TranslatedText("Timestamp"), dataset->timestampName.c_str());
            RenderValueRow(TranslatedText("Camera"), dataset->cameraName.c_str());
            const double values[4] = {dataset->fx, dataset->fy, dataset->cx, dataset->cy};
            const char* const keys[4] = {"fx", "fy", "cx", "cy"};
            for (int i = 0; i < 4; ++i) {
                // One buffer serves all four numbers because each row is drawn before the next
                // value is formatted.
                FormatNumbers(text, sizeof text, "%f", values[i]);
                RenderValueRow(TranslatedText(keys[i]), text);
            }
        }
    }
    if (TranslatedCollapsingHeader("Transform", false)) {
        RenderItemTransformRows(item);
    }
    RenderAppendixPanels(item, false);
}

} // namespace Tulm::Studio::IntegrationUI
