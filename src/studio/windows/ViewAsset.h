#pragma once

#include "studio/document/AssetDictionary.h"

#include <imgui.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Asset;
class Project;

// The asset window's view: the project's assets grouped by type in a grid of cells (mode 0), or the project
// folder as a column browser, one column per folder level down to the current folder (mode 1). A search text shows
// the matching assets as the grid whatever the mode. Assets are selected, dragged into the scene ("asset.deploy")
// and placed through their context menu; files and folders not yet registered are imported from theirs. One view
// lives for the whole run. Main thread only, inside a UI frame.
class ViewAsset {
public:
    static constexpr float kCellWidth = 200.0f;

    // Takes the project and its asset dictionary; a different project rebuilds the list.
    void setProject(Project* current);
    // The window's contents; nothing without a project.
    void render();
    // Replaces the search text; the list follows on the next frame.
    void setFilter(const char* text);

    // Cells per row of the grid at a window width.
    static int ColumnCount(float windowWidth);

    Project* project = nullptr;
    AssetDictionary* dictionary = nullptr;
    bool refresh = false;
    std::vector<Asset*> assets;
    ImGuiTextFilter filter;
    int mode = 0;
    int scrollCountdown = 0;

    // What the last frame showed: the grid's cells per row (0 when the browser was shown), the browser's columns
    // (0 when the grid was), and the asset or folder entry under the pointer (status line, tool tips).
    int shownColumns = 0;
    int shownBrowserColumns = 0;
    const Asset* hoveredAsset = nullptr;
    std::filesystem::path hoveredEntry;

private:
    bool renderHeader();
    void rebuild();
    void renderBrowser();
    void renderList();
    // Draws the run of assets of one type from `next`; false once every asset is drawn.
    bool renderTypeGroup(size_t& next, int columns);
    bool renderAssetCell(Asset* asset);
    // True when a click changed the current folder.
    bool renderColumn(int index, const std::filesystem::path& folder, std::vector<AssetDictionary::Entry>& listing,
                      int last);
    void renderAssetMenu(Asset* asset);
    void renderEntryMenu(const AssetDictionary::Entry& entry, const std::filesystem::path& full);
    void select(Asset* asset);

    size_t listedFrom = 0;
    bool filterChanged = false;
    std::function<void()> afterColumns;
};

// The asset window's contents over the current project, from the one view of the run.
void RenderAssetWindow();
ViewAsset& AssetWindowView();

} // namespace Tulm::Studio::IntegrationUI
