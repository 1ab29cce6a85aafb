/*
 * Starts the hierarchy window's state with the template registry's default name for new stages.
 */
#include "studio/HierarchyView.h"

#include "studio/StageTemplateRegistry.h"

namespace Tulm::Studio::IntegrationUI {

HierarchyView::HierarchyView() : filter(""), newStageTemplate(StageTemplateRegistry::kDefaultName) {}

} // namespace Tulm::Studio::IntegrationUI
