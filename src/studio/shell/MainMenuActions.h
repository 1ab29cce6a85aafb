#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Stage;

// The menu entries whose actions belong to other editor parts (import and export, assets, project tools). Each
// part installs its action at start-up; an action not installed leaves its entry doing nothing.
struct MainMenuActions {
    static MainMenuActions& instance();

    std::function<void()> importProject;
    std::function<void()> exportGeoJSON;
    // Opens the GeoJSON import dialog for the chosen target layers; nothing for an empty list.
    std::function<void(std::vector<Identifiable*>& layers)> importGeoJSON;
    // One submenu per stage whose entries append a target layer to the list.
    std::function<void(std::vector<Identifiable*>& layers, Stage* stage)> renderImportTargetMenu;
    std::function<void()> importAsset;
    std::function<void()> importAssetFolder;
    std::function<void()> renumberIds;
};

// Puts the import, export, asset and project-tool actions of the studio into the menu's entries.
void InstallMainMenuActions();

// The documentation page of `locale` ("ko_KR", "en_US") under the documentation site's base address, a setting
// (`VELMORA_DOCUMENTATION_URL` in the environment, else the default site).
std::string DocumentationAddress(const char* locale);
// Hands the page to the desktop's opener (no shell); false when it was refused or could not be started.
bool OpenDocumentation(const char* locale);

} // namespace Tulm::Studio::IntegrationUI
