#pragma once

#include <imgui.h>

#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;

// The state of the hierarchy window and of its "New Stage" and "New Layer" popups.
class HierarchyView {
public:
    HierarchyView();

    Project* project = nullptr;
    // Whose subtree is listed; null lists the whole project.
    Identifiable* shownRoot = nullptr;
    std::vector<Identifiable*> filteredRows;
    ImGuiTextFilter filter;
    bool projectChanged = false;
    std::string newStageName;
    std::string newStageTemplate;
    std::string newLayerName;
};

} // namespace Tulm::Studio::IntegrationUI
