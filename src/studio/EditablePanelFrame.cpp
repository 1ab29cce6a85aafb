/*
 * Shared parts of the property panels: the scope that greys out uneditable objects, the identity
 * section, and the loops that draw the panels of an object's appendices for single and multiple
 * selections.
 */
#include "studio/EditablePanelFrame.h"

#include "studio/EditableBase.h"
#include "studio/PanelRows.h"
#include "studio/TranslatedLabel.h"
#include "studio/document/Appendix.h"
#include "studio/document/Identifiable.h"
#include "studio/document/Project.h"
#include "studio/document/TypeFactoryBase.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

// The state bit is read once and kept, so the begin and end calls stay paired even if the object's
// state changes while the panel draws. A null object counts as editable.
PanelEditScope::PanelEditScope(const Statable* object)
    : disabled(object && (object->state & Statable::Uneditable) != 0) {
    if (disabled) {
        ImGui::BeginDisabled(true);
    }
}

PanelEditScope::~PanelEditScope() {
    if (disabled) {
        ImGui::EndDisabled();
    }
}

void RenderIdentitySection(const char* className, Identifiable* object) {
    if (TranslatedCollapsingHeader(className, true)) {
        RenderIdentityPanel(object, true);
    }
}

void RenderAppendixPanels(Identifiable* object) {
    if (!object) {
        return;
    }
    for (Appendix* appendix : object->appendices()) {
        RenderEditable(appendix, false);
    }
}

void RenderAppendixPanelsMultiple(Identifiable* first, Project* project, bool flag) {
    if (!first) {
        return;
    }
    for (Appendix* appendix : first->appendices()) {
        // An appendix is skipped when it is null, has no type factory, or its factory has no
        // multiple panel. The panel receives the project, not the appendix.
        TypeFactoryBase* factory = appendix ? appendix->typeFactory() : nullptr;
        if (EditableMultipleBase* panel = factory ? factory->editableMultiple() : nullptr) {
            panel->render(project, flag);
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
