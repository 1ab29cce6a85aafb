/*
 * Sets the view's starting values and finds drawn rows.
 */
#include "studio/windows/HierarchyView.h"

#include "studio/core/StageTemplateRegistry.h"

namespace Tulm::Studio::IntegrationUI {

HierarchyView::HierarchyView() : filter(""), newStageTemplate(StageTemplateRegistry::kDefaultName) {}

const HierarchyView::DrawnRow* HierarchyView::drawnRow(const Identifiable* object) const {
    // The result points into the vector, so it holds only until the next render clears it.
    for (const DrawnRow& row : drawnRows) {
        if (row.object == object) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace Tulm::Studio::IntegrationUI
