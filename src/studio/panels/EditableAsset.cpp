/*
 * Draws the inspector of one asset and lets the user point it at another file or have the same
 * file checked again. The file row is drawn first and its button clicks are acted on afterwards.
 * Choosing a file is asynchronous: the request returns at once and a callback sets the path in a
 * later frame, after checking that the asset still belongs to the open project.
 */
#include "studio/panels/EditableAsset.h"

#include "studio/panels/PanelSupport.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/panels/PanelRows.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/core/TypeTables.h"
#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"

#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

namespace fs = std::filesystem;

// Removed, load failed, file missing, reload requested.
constexpr uint32_t kUnloadableBits = 0x80000000u | Asset::LoadFailed | Asset::FileMissing | Asset::ReloadRequested;

// base stays empty for an asset without a project or a project without a file path. With a project
// file /maps/a.proj it is /maps, the folder handed to resolveString along with the asset's path.
std::string shownPath(const Asset& asset) {
    std::string base;
    if (const Project* project = asset.project(); project && !project->filePath.empty()) {
        base = fs::path(project->filePath).parent_path().string();
    }
    return FileSystem::normalizeUTF8(FileSystem::resolveString(asset.filePath(), base));
}

// The chosen file becomes the asset's when the asset is still one of the current project's: the dialog answers
// frames later, when the project may have been closed.
void modifyFilepath(Asset* asset) {
    NFD::FileBrowser::Options options;
    options.message = TranslatedText("Modify Filepath");
    options.filterList = ModifyFilepathFilter(*asset);
    Project* project = asset->project();
    NFD::FileBrowser::instance().request(
        NFD::FileBrowser::OPEN, std::move(options),
        [project, asset](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
            if (result != NFD::FileBrowser::ACCEPTED || paths.empty() || !paths[0]) {
                return;
            }
            // The captured project is only compared, and the asset is not dereferenced until it is
            // found in the current project's list. The null test matters when the asset had no
            // project: null would equal null, and the list would be read through a null pointer.
            Project* current = GlobalContext::Instance()->project;
            if (current != project || !current ||
                std::find(current->assets.begin(), current->assets.end(), asset) == current->assets.end()) {
                return;
            }
            asset->setFilePath(paths[0], false);
        });
}

} // namespace

std::string ModifyFilepathFilter(const Asset& asset) {
    std::string extension = FileSystem::lowerExtensionString(asset.filePath());
    if (extension.empty()) {
        extension = FileSystem::lowerExtensionString(asset.name);
    }
    return extension;
}

// The links are told last, once updateChecksum has returned.
void RefreshAssetFile(Asset& asset) {
    asset.pendingFlags |= Asset::RecheckFile;
    asset.updateChecksum();
    asset.notifyLinks();
}

void EditableAsset::render(TypeBase* object, bool) {
    auto* asset = dynamic_cast<Asset*>(object);
    if (!asset) {
        return;
    }
    last = asset;
    PanelScope scope(asset);
    RenderIdentitySection("Asset", asset);
    if (TranslatedCollapsingHeader("Information", true)) {
        ImGui::LabelText(TranslatedLabel("Type"), "%s", GetAssetTypeName(asset->assetType));
    }
    if (TranslatedCollapsingHeader("File", true)) {
        std::string path = shownPath(*asset);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
        // ImGui takes the id from the part after ###, so the button's identity does not depend on
        // the icon.
        const bool modify = ImGui::Button((std::string(Icons::FolderOpen) + "###button.modify").c_str());
        ImGui::SameLine();
        const bool refresh = ImGui::Button((std::string(Icons::Refresh) + "###button.refresh").c_str());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        // The size counts the terminating null that std::string keeps after its characters. The
        // field is read-only, so ImGui shows this local copy without editing it.
        ImGui::InputText("##input.filepath", path.data(), path.size() + 1, ImGuiInputTextFlags_ReadOnly);
        ImGui::PopStyleVar();
        // Runs before state is read; any one of the unloadable bits is enough for the banner.
        asset->refreshState();
        if (asset->state & kUnloadableBits) {
            RenderWarningBanner(TranslatedText("Unable to load file"));
        }
        if (modify) {
            modifyFilepath(asset);
        }
        // Handled before the hash row, so checksum() is read after the refresh in the same frame.
        if (refresh) {
            RefreshAssetFile(*asset);
        }
        ImGui::LabelText(TranslatedLabel("Hash"), "%u", asset->checksum());
    }
    RenderAppendixPanels(asset, false);
}

} // namespace Tulm::Studio::IntegrationUI
