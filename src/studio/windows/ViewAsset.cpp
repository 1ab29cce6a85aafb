/*
 * Draws a project's assets either as a list grouped by type or as a row of folder columns from the
 * dictionary's root down to its current folder. The header comes first in each frame: it takes
 * search and mode input, rebuilds the filtered list when needed and so settles which view follows.
 * Both views share the selection, the drag payload and the asset menu, and record what the pointer
 * is over. Imports chosen in the columns are queued until the columns are done. A project has to
 * be set before anything is drawn.
 */
#include "studio/windows/ViewAsset.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "studio/interchange/AssetImport.h"
#include "studio/editing/AssetPlacement.h"
#include "studio/core/GlobalContext.h"
#include "studio/windows/HierarchyView.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/core/TypeTables.h"
#include "studio/document/Asset.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/files/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPayload = "asset.deploy";
constexpr const char* kListGlyph = Icons::ListView;
constexpr const char* kBrowserGlyph = Icons::GridView;
constexpr const char* kFolderGlyph = Icons::Folder;
constexpr const char* kOpenFolderGlyph = Icons::FolderOpen;
constexpr const char* kFileGlyph = Icons::File;
constexpr const char* kBrokenGlyph = Icons::Warning;
constexpr const char* kDeployGlyph = Icons::Export;
constexpr const char* kImportFolderGlyph = Icons::ImportFolder;
constexpr const char* kImportFileGlyph = Icons::Import;
constexpr const char* kLayerGlyph = Icons::Layer;
// White at falling opacity: 0x33, 0x26 and 0x1A of 255 are about 20, 15 and 10 percent.
// renderColumn uses the same three alphas for its rows.
constexpr ImU32 kActiveBackground = 0x33FFFFFFu;
constexpr ImU32 kHoveredBackground = 0x26FFFFFFu;
constexpr ImU32 kSelectedBackground = 0x1AFFFFFFu;

// A context menu drawn with the compact spacing of the frame height while it is open.
struct CompactPopup {
    bool pushed = false;
    bool open = false;

    explicit CompactPopup(const char* id) {
        // The spacing has to be in place before BeginPopup, so the open state is asked for first.
        // `pushed` and `open` are kept apart because each decides about its own clean-up.
        if (ImGui::IsPopupOpen(id)) {
            Widgets::PushCompactSpacing(ImGui::GetFrameHeight());
            pushed = true;
        }
        open = ImGui::BeginPopup(id);
    }
    ~CompactPopup() {
        // ImGui wants EndPopup only after a BeginPopup that returned true. The popup ends before
        // the style is popped, the reverse of the constructor's order.
        if (open) {
            ImGui::EndPopup();
        }
        if (pushed) {
            Widgets::PopStyleVars2();
        }
    }
    CompactPopup(const CompactPopup&) = delete;
    CompactPopup& operator=(const CompactPopup&) = delete;
};
const ImVec4 kBrokenColor(1.0f, 1.0f, 0.0f, 1.0f);

template <typename... Args> const char* format(const char* pattern, Args... args) {
    // The text lives in a buffer that ScratchText hands out, so the caller must not free it.
    // Output that does not fit in Capacity is cut.
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, pattern, args...);
    return text;
}

bool isSelected(const Asset* asset) {
    return (asset->state & Statable::Selected) != 0;
}

// The path's elements below `base`; empty when the path is `base` or not below it.
std::vector<fs::path> componentsBelow(const fs::path& path, const fs::path& base) {
    std::vector<fs::path> parts;
    // Works on the path text alone, without touching the disk. "/a/b/c" against "/a" gives "b/c",
    // hence two parts; "/x" against "/a" gives "../x", which the leading ".." rules out.
    const fs::path relative = path.lexically_relative(base);
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        return parts;
    }
    for (const fs::path& part : relative) {
        parts.push_back(part);
    }
    return parts;
}

void dragSource(const Asset* asset) {
    // Has to be called right after the item to be dragged, because ImGui takes the last item as
    // the source. The flag is needed for the list's cells, which are Dummy items and have no ID.
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
        // ImGui copies the bytes of the pointer, not the asset, so a drop target reads back an
        // `Asset*` and depends on the asset still being there.
        ImGui::SetDragDropPayload(kPayload, &asset, sizeof(asset));
        ImGui::Text("%s %s", GetAssetTypeIcon(asset->assetType), asset->displayName());
        ImGui::EndDragDropSource();
    }
}

// A section header of a browser column, open by default; `key` keeps its state whatever the text.
bool sectionHeader(const char* glyph, const char* text, const char* key) {
    return ImGui::CollapsingHeader(format("%s  %s###%s", glyph, text, key), ImGuiTreeNodeFlags_DefaultOpen);
}

} // namespace

int ViewAsset::ColumnCount(float windowWidth) {
    // Adding 0.5 before the cast rounds to the nearest count: a window 2.6 cells wide gets 3
    // columns, one of 2.4 gets 2. One narrower than half a cell would get 0, which the lower bound
    // raises to 1.
    return std::max(1, static_cast<int>(windowWidth / kCellWidth + 0.5f));
}

void ViewAsset::setProject(Project* current) {
    if (current == project) {
        return;
    }
    project = current;
    // The dictionary belongs to the project, so the two pointers have to change together.
    dictionary = current ? &current->assetDictionary() : nullptr;
    // The listed assets are still the previous project's; this makes the next header rebuild them
    // before the list is drawn.
    refresh = true;
}

void ViewAsset::setFilter(const char* text) {
    // Null clears the filter, and text longer than ImGui's fixed input buffer is cut.
    std::snprintf(filter.InputBuf, sizeof(filter.InputBuf), "%s", text ? text : "");
    // PassFilter tests the terms that Build parses, not the buffer, so writing the buffer alone
    // would have no effect.
    filter.Build();
    filterChanged = true;
}

void ViewAsset::render() {
    // Hover and column counts describe the current frame, so they are reset even when nothing gets
    // drawn.
    hoveredAsset = nullptr;
    hoveredEntry.clear();
    shownColumns = 0;
    shownBrowserColumns = 0;
    if (!project || !dictionary) {
        return;
    }
    const bool filtered = renderHeader();
    // An active filter shows the list even in browser mode. `mode` itself is left alone, so the
    // columns return once the filter is emptied.
    if (mode == 1 && !filtered) {
        renderBrowser();
    } else {
        renderList();
    }
}

bool ViewAsset::renderHeader() {
    // Both requests are taken and cleared here, so one request leads to one rebuild.
    bool rebuildNeeded = refresh || filterChanged;
    refresh = false;
    filterChanged = false;
    // Without a filter, a changed number of assets is enough to rebuild, with no call to this
    // view.
    if (!filter.IsActive() && project->assets.size() != listedFrom) {
        rebuildNeeded = true;
    }
    const float square = ImGui::GetFrameHeight();
    const ImVec2 start = ImGui::GetCursorPos();
    if (SearchBox(filter, 2.0f * square)) {
        rebuildNeeded = true;
    }
    // The mode buttons go back up to the search box's row, at the right edge. The position below
    // the box is kept and restored so that the view starts under the header.
    const ImVec2 below = ImGui::GetCursorPos();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMax().x - 2.0f * square, start.y));
    if (ImGui::Selectable(format("%s###button.mode.list", kListGlyph), mode == 0, 0, ImVec2(square, square))) {
        mode = 0;
    }
    ImGui::SameLine();
    if (ImGui::Selectable(format("%s###button.mode.browser", kBrowserGlyph), mode == 1, 0, ImVec2(square, square))) {
        mode = 1;
    }
    ImGui::PopStyleVar();
    ImGui::SetCursorPos(below);
    // Waits until the search box has been handled, so text typed in this frame already filters
    // this frame's list.
    if (rebuildNeeded) {
        rebuild();
    }
    return filter.IsActive();
}

void ViewAsset::rebuild() {
    assets.clear();
    // The full count, with absent assets included, since renderHeader compares it with the same
    // total. The size of the reduced list would differ from it and cause a rebuild in each frame.
    listedFrom = project->assets.size();
    for (Asset* asset : project->assets) {
        if (!Statable::checkPresent(asset)) {
            continue;
        }
        if (!filter.IsActive() || filter.PassFilter(asset->name.c_str())) {
            assets.push_back(asset);
        }
    }
    // renderTypeGroup relies on assets of one type being adjacent. The stable sort keeps the
    // project's order within a type.
    std::stable_sort(assets.begin(), assets.end(),
                     [](const Asset* a, const Asset* b) { return a->assetType < b->assetType; });
}

void ViewAsset::renderList() {
    const int columns = ColumnCount(ImGui::GetWindowWidth());
    shownColumns = columns;
    ImGui::BeginChild("##asset.table", ImVec2(0, 0), false, 0);
    size_t next = 0;
    // Each call draws one group and moves `next` past it; the result says whether another follows.
    // An empty list ends the loop at the first call.
    while (renderTypeGroup(next, columns)) {
    }
    ImGui::EndChild();
}

bool ViewAsset::renderTypeGroup(size_t& next, int columns) {
    if (next >= assets.size()) {
        return false;
    }
    const int32_t type = assets[next]->assetType;
    // With the types 1, 1, 3 the first call finds `end` 2 and shows a count of 2; the second
    // starts at index 2 and finds `end` 3, which is the last group.
    size_t end = next;
    while (end < assets.size() && assets[end]->assetType == type) {
        ++end;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, style.ButtonTextAlign.y));
    // Both style values are popped after the `open` block, so a collapsed group leaves the style
    // stack balanced too.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    // ImGui builds the ID from "###" onward, so a changed count or translation does not reset
    // whether the group is open.
    const bool open = ImGui::CollapsingHeader(format("%s   %s (%d)###assets.group.%d", GetAssetTypeIcon(type),
                                                     TranslatedText(GetAssetTypeName(type)), int(end - next), type),
                                              ImGuiTreeNodeFlags_DefaultOpen);
    if (open) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetFrameHeight() - 2.0f * style.FramePadding.x);
        if (ImGui::BeginTable(format("##assets.%d", type), columns, ImGuiTableFlags_NoSavedSettings)) {
            for (size_t i = next; i < end; ++i) {
                ImGui::TableNextColumn();
                if (renderAssetCell(assets[i])) {
                    select(assets[i]);
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::PopStyleVar(2);
    next = end;
    return next < assets.size();
}

void ViewAsset::select(Asset* asset) {
    Selection& selection = project->selection();
    // Shift adds the asset to the selection or takes it out; a plain click replaces the whole
    // selection.
    if (ImGui::GetIO().KeyShift) {
        selection.Toggle(asset);
    } else {
        selection.SelectOnly(asset);
    }
}

bool ViewAsset::renderAssetCell(Asset* asset) {
    // The address keeps cells apart even when two assets have the same name.
    ImGui::PushID(asset);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetFrameHeight();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // An invisible item as large as the cell takes the pointer input. Its hover state and
    // rectangle are read at once, before another item becomes the last one; icon and name are
    // drawn over it further down.
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, height));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 end = ImGui::GetItemRectMax();
    // Counting the release rather than the press leaves the selection alone while a drag is being
    // started.
    const bool clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    ImU32 background = 0;
    if (hovered && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        background = kActiveBackground;
    } else if (hovered) {
        background = kHoveredBackground;
    } else if (isSelected(asset)) {
        background = kSelectedBackground;
    }
    if (background) {
        ImGui::GetWindowDrawList()->AddRectFilled(start, end, background);
    }
    if (hovered) {
        hoveredAsset = asset;
    }
    dragSource(asset);
    const char* popup = format("%p", static_cast<const void*>(asset));
    if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        // The popup has to be opened and begun under the same ID stack, so both happen between
        // PushID and PopID.
        ImGui::OpenPopup(popup);
    }
    // `menu` lives until the end of this statement, where its destructor closes the popup and
    // restores the spacing.
    if (CompactPopup menu(popup); menu.open) {
        renderAssetMenu(asset);
    }
    const float inset = 2.0f * style.FramePadding.x;
    // Returns to the cell's corner, since the Dummy has moved the cursor past the cell.
    ImGui::SetCursorScreenPos(ImVec2(start.x + inset, start.y + style.FramePadding.y));
    if (asset->isBroken()) {
        ImGui::TextColored(kBrokenColor, "%s", kBrokenGlyph);
    } else {
        ImGui::TextUnformatted(GetAssetTypeIcon(asset->assetType));
    }
    ImGui::SameLine(0.0f, inset);
    ImGui::TextUnformatted(asset->displayName());
    ImGui::EndGroup();
    ImGui::PopID();
    return clicked;
}

void ViewAsset::renderBrowser() {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::BeginChild("##asset.browser", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysHorizontalScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    // A folder change sets this to 2. The next frame lowers it to 1 and lays out the new column;
    // the frame after that reaches 0 and scrolls, because only then does ImGui's scroll range
    // include the column.
    if (scrollCountdown > 0 && --scrollCountdown == 0) {
        ImGui::SetScrollX(ImGui::GetScrollMaxX());
    }
    const fs::path root(dictionary->root());
    // With root "/a" and current folder "/a/b/c" the parts are b and c, `last` is 2, and the
    // columns show "/a", "/a/b" and "/a/b/c". The parts are a copy, so a click that changes the
    // current folder does not alter the columns of this frame.
    const std::vector<fs::path> parts = componentsBelow(fs::path(dictionary->current()), root);
    const int last = static_cast<int>(parts.size());
    bool changed = false;
    fs::path folder = root;
    for (int k = 0; k <= last; ++k) {
        if (k > 0) {
            folder /= parts[static_cast<size_t>(k - 1)];
        }
        changed |= renderColumn(k, folder, dictionary->listing(folder, false), last);
    }
    shownBrowserColumns = last + 1;
    if (changed) {
        scrollCountdown = 2;
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    if (afterColumns) {
        // Moved out and cleared before the call, so it runs once and an action queued meanwhile is
        // kept for a later frame.
        const std::function<void()> action = std::move(afterColumns);
        afterColumns = nullptr;
        action();
    }
}

bool ViewAsset::renderColumn(int index, const fs::path& folder, std::vector<AssetDictionary::Entry>& listing,
                             int last) {
    if (index > 0) {
        ImGui::SameLine();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // The deepest column, which shows the current folder, gets double width.
    const float width = index == last ? 2.0f * kCellWidth : kCellWidth;
    ImGui::BeginChild(format("##asset.browser.column.%d", index), ImVec2(width, 0), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    const std::vector<fs::path> below = componentsBelow(fs::path(dictionary->current()), folder);
    // The child of this folder that leads to the current one; its row is drawn as open. In the
    // last column there is none.
    const fs::path next = below.empty() ? fs::path() : below.front();

    bool changed = false;
    bool open = true;
    int section = -2; // -1 folders, 0.. registered assets by type, the last one unregistered files
    constexpr int kFiles = 1 << 20;
    for (const AssetDictionary::Entry& entry : listing) {
        const int kind = entry.isFolder ? -1 : entry.asset ? entry.asset->assetType : kFiles;
        // A header is drawn wherever the kind changes, so the listing has to come grouped by kind;
        // otherwise a section would appear twice with the same key. The start value -2 matches no
        // kind, so the first entry gets its header.
        if (kind != section) {
            section = kind;
            if (kind == -1) {
                open = sectionHeader(kFolderGlyph, TranslatedText("Folder"), "section.folder");
            } else if (kind == kFiles) {
                open = sectionHeader(kFileGlyph, TranslatedText("File"), "section.file");
            } else {
                open = sectionHeader(GetAssetTypeIcon(kind), GetAssetTypeName(kind), format("section.%d", kind));
            }
        }
        if (!open) {
            continue;
        }
        // The row's ID and its popup's name come from the entry's address, so an open menu is
        // found again only while the listing stays in place.
        ImGui::PushID(&entry);
        const bool onPath = entry.isFolder && !next.empty() && entry.name == next;
        const bool selected = onPath || (entry.asset && isSelected(entry.asset));
        ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(1, 1, 1, float(0x1A) / 255.0f));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(1, 1, 1, float(0x26) / 255.0f));
        ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(1, 1, 1, float(0x33) / 255.0f));
        // The row spans the column with an empty label; icon and name are drawn on top of it
        // afterwards.
        const bool clicked = ImGui::Selectable("##selectable", selected, ImGuiSelectableFlags_AllowItemOverlap,
                                               ImVec2(0, ImGui::GetFrameHeight()));
        ImGui::PopStyleColor(3);
        const fs::path full = folder / entry.name;
        if (ImGui::IsItemHovered()) {
            hoveredEntry = full;
        }
        if (clicked) {
            // Clicking a folder that is already open closes it by making its parent current: in
            // "/a/b/c", a click on b leads back to "/a". Clicking its sibling d leads to "/a/d"
            // and drops the deeper columns.
            if (onPath) {
                dictionary->setCurrent(folder);
                changed = true;
            } else if (entry.isFolder) {
                dictionary->setCurrent(full);
                changed = true;
            } else if (entry.asset) {
                select(entry.asset);
            }
        }
        if (entry.asset) {
            dragSource(entry.asset);
        }
        const char* popup = format("%p", static_cast<const void*>(&entry));
        if (ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
            ImGui::OpenPopup(popup);
        }
        if (CompactPopup menu(popup); menu.open) {
            if (entry.asset) {
                renderAssetMenu(entry.asset);
            } else {
                renderEntryMenu(entry, full);
            }
        }
        ImGui::SameLine(ImGui::GetFrameHeight());
        const bool unregistered = !entry.isFolder && !entry.asset;
        if (unregistered) {
            ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        }
        if (entry.isFolder) {
            ImGui::TextUnformatted(onPath ? kOpenFolderGlyph : kFolderGlyph);
        } else if (!entry.asset) {
            ImGui::TextUnformatted(kFileGlyph);
        } else if (entry.asset->isBroken()) {
            ImGui::TextColored(kBrokenColor, "%s", kBrokenGlyph);
        } else {
            ImGui::TextUnformatted(GetAssetTypeIcon(entry.asset->assetType));
        }
        ImGui::SameLine(0.0f, style.FramePadding.x);
        // Normalized for display only; `full` keeps the name as it was listed.
        const std::string name = FileSystem::normalizeUTF8(entry.name.string());
        ImGui::TextUnformatted(name.c_str());
        if (unregistered) {
            ImGui::PopStyleColor();
        }
        // Comes before the break below, which would otherwise leave the ID on the stack.
        ImGui::PopID();
        if (changed) {
            // The listing of a deeper column may go with the new current folder.
            break;
        }
    }
    ImGui::EndChild();
    return changed;
}

void ViewAsset::renderAssetMenu(Asset* asset) {
    Selection& selection = project->selection();
    // Export takes no asset, so the clicked one has to be in the selection. If it already is, the
    // other selected assets are kept.
    if (!isSelected(asset)) {
        selection.SelectOnly(asset);
    }
    if (!AssetAction::SelectionHasAssets(selection.typeBits())) {
        return;
    }
    // With no layer both entries are disabled, with exactly one both are enabled, and with two or
    // more only the plain export is.
    const size_t layers = AssetAction::ExportLayerCount();
    if (ImGui::MenuItem(TranslatedLabel(kDeployGlyph, "Export", "export"), nullptr, false,
                        layers > 0)) {
        AssetAction::Export();
    }
    if (ImGui::BeginMenu(TranslatedLabel(kDeployGlyph, "Export To", "export.to"), layers == 1)) {
        if (Stage* stage = selection.currentStage()) {
            for (Layer* layer : stage->layers) {
                // The type tested is that of the asset whose menu is open, not those of the whole
                // selection.
                if (!Statable::checkPresent(layer) || !Layer::AcceptsAssetType(layer, asset->assetType)) {
                    continue;
                }
                // Layers may share a display name, so the address keeps their entries apart.
                ImGui::PushID(layer);
                if (ImGui::MenuItem(format("%s  %s", kLayerGlyph, layer->displayName()))) {
                    AssetAction::ExportTo(layer);
                }
                ImGui::PopID();
            }
        }
        ImGui::EndMenu();
    }
}

void ViewAsset::renderEntryMenu(const AssetDictionary::Entry& entry, const fs::path& full) {
    // An import brings the dictionary up to date, which drops the listing being drawn: it runs after the frame's
    // columns.
    if (entry.isFolder) {
        if (ImGui::MenuItem(TranslatedLabel(kImportFolderGlyph, "Import Asset Folder", "import.asset.folder"))) {
            // Captures a copy of the path, because `entry` and `full` may be gone by the time the
            // action runs.
            afterColumns = [folder = full.string()] { AssetAction::ImportFolder(folder); };
        }
    } else if (ImGui::MenuItem(TranslatedLabel(kImportFileGlyph, "Import Asset", "import.asset.file"))) {
        // The project is captured as well, so the import goes to the one shown when the entry was
        // chosen.
        afterColumns = [target = project, file = full.string()] { AssetAction::AddAsset(target, file, 0); };
    }
}

ViewAsset& AssetWindowView() {
    // One view for the whole process: filter, mode and project set through this function are those
    // the window draws.
    static ViewAsset view;
    return view;
}

void RenderAssetWindow() {
    ViewAsset& view = AssetWindowView();
    // Cheap to repeat in each frame, as an unchanged project returns at once. With a null project
    // render draws nothing.
    view.setProject(GlobalContext::Instance()->project);
    view.render();
}

} // namespace Tulm::Studio::IntegrationUI
