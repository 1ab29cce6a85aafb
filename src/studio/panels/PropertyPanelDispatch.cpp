/*
 * Chooses what the inspector draws in a frame from the tool mode and the selection. The
 * argumentless overload reads both from GlobalContext and passes them on. The checks run in
 * priority order and the first match ends the frame: idle project panel, tool panel hook,
 * expansions' tool panel, then the panels of the selection. The hooks live in the shared
 * InspectorToolPanels instance, which other code fills.
 */
#include "studio/panels/PropertyPanelDispatch.h"

#include "studio/panels/EditableBase.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Identifiable.h"
#include "studio/document/Project.h"
#include "studio/document/TypeFactoryBase.h"

namespace Tulm::Studio::IntegrationUI {

InspectorToolPanels& InspectorToolPanels::instance() {
    static InspectorToolPanels panels;
    return panels;
}

namespace {

// Modes 0 and 6 are left out, so with a selection they go on to the expansions and the object
// panels.
bool ownToolPanelMode(int32_t mode) {
    return (mode >= 1 && mode <= 5) || mode == 7 || mode == 8;
}

} // namespace

void RenderInspector(Project* project, int32_t toolMode, bool measureHelper) {
    if (!project) {
        return;
    }
    const std::vector<Identifiable*>& selected = project->selection().list();
    const size_t n = selected.size();
    InspectorToolPanels& panels = InspectorToolPanels::instance();
    if (n == 0 && toolMode == 0) {
        if (!measureHelper) {
            RenderEditable(project, false);
        } else if (TranslatedCollapsingHeader("Preference (Measure Helper)", true) && panels.measurePreferences) {
            panels.measurePreferences();
        }
        return;
    }
    // Returns even when no hook is installed, so a selected object's panel never shows in these
    // modes.
    if (ownToolPanelMode(toolMode)) {
        if (panels.toolPanel) {
            panels.toolPanel(toolMode);
        }
        return;
    }
    ExpansionRegistry& expansions = ExpansionRegistry::instance();
    if (expansions.renderToolPanel()) {
        return;
    }
    if (n >= 2) {
        // The first selected object's class decides; objects of other classes are not shown by its panel.
        TypeFactoryBase* factory = selected.front()->typeFactory();
        // A class without a multiple panel draws nothing here, yet the expansions' hook below
        // still runs.
        if (EditableMultipleBase* panel = factory ? factory->editableMultiple() : nullptr) {
            panel->render(project, false);
        }
        expansions.renderEditableMultiple(selected, nullptr);
    } else if (n == 1) {
        RenderEditable(selected.front(), false);
        expansions.renderEditable(selected.front(), nullptr);
    }
}

void RenderInspector() {
    GlobalContext* global = GlobalContext::Instance();
    RenderInspector(global->project, global->interactionMode, global->GetFlag("helper.measure", false));
}

} // namespace Tulm::Studio::IntegrationUI
