/*
 * Fills the callback slots of one process-wide record with calls into the file, asset and project
 * code, which the menu bar then invokes when entries are chosen. Installing must come before the
 * menu is used, since an empty slot does nothing; installing again just replaces the callbacks.
 * The documentation page's address is built here too and handed to the platform opener.
 */
#include "studio/shell/MainMenuActions.h"

#include "studio/interchange/AssetImport.h"
#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/interchange/ImportTargets.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/files/PlatformServices.h"

#include <cstdlib>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kDefaultDocumentationSite = "https://docs.velmora.dev";

} // namespace

MainMenuActions& MainMenuActions::instance() {
    static MainMenuActions actions;
    return actions;
}

std::string DocumentationAddress(const char* locale) {
    const char* base = std::getenv("VELMORA_DOCUMENTATION_URL");
    std::string address = (base && *base) ? base : kDefaultDocumentationSite;
    // The join below adds its own slash: a base ending in "docs//" with en_US ends up as
    // "docs/Velmora/Velmora-en_US.html".
    while (!address.empty() && address.back() == '/') {
        address.pop_back();
    }
    return address + "/Velmora/Velmora-" + locale + ".html";
}

bool OpenDocumentation(const char* locale) { return TulmStudio_OpenPath(DocumentationAddress(locale).c_str()) == 0; }

void InstallMainMenuActions() {
    MainMenuActions& actions = MainMenuActions::instance();
    actions.importProject = [] { FileAction::ImportProject(); };
    actions.exportGeoJSON = [] { FileAction::ExportGeoJSON(); };
    actions.importGeoJSON = [](std::vector<Identifiable*>& layers) { FileAction::ImportGeoJSON(layers); };
    actions.renderImportTargetMenu = [](std::vector<Identifiable*>& layers, Stage* stage) {
        if (stage && !stage->isRemoved()) {
            ImportTargets record;
            record.targets = &layers;
            RenderImportTargetMenu(record, stage);
        }
    };
    actions.importAsset = [] { AssetAction::ImportAsset(); };
    actions.importAssetFolder = [] { AssetAction::ImportAssetFolder(); };
    actions.renumberIds = [] {
        // Read when the entry is chosen, not at installation, so it acts on the project open at
        // that moment.
        if (Project* project = GlobalContext::Instance()->project) {
            project->RenumberIds();
        }
    };
}

} // namespace Tulm::Studio::IntegrationUI
