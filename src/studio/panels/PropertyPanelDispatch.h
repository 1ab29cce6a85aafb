#pragma once

#include <cstdint>
#include <functional>

namespace Tulm::Studio::IntegrationUI {

class Project;

// What the inspector shows besides the panels: the tool panels of tool modes 1 to 5, 7 and 8, and the measure
// preferences under their header. Set by the owners of those panels; empty draws nothing.
struct InspectorToolPanels {
    std::function<void(int32_t mode)> toolPanel;
    std::function<void()> measurePreferences;

    static InspectorToolPanels& instance();
};

// One frame of the inspector ("Editable" window): with nothing selected in select mode, the project panel (or
// the measure preferences while "helper.measure" is set); in the shape and helper tool modes their tool panel;
// otherwise the expansions' tool panel, else the multiple panel of the first selected object's class, else the
// single panel of the one selected object, each followed by the expansions' hooks.
void RenderInspector(Project* project, int32_t toolMode, bool measureHelper);
// The same for the GlobalContext's current project, tool mode and "helper.measure" flag.
void RenderInspector();

} // namespace Tulm::Studio::IntegrationUI
