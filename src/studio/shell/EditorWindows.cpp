#include "studio/shell/EditorWindows.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Text/FontRegistry.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "Tulm/Window/WindowManager.h"
#include "studio/panels/AssetPanelRegistration.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/windows/DataTableContext.h"
#include "studio/core/DockLayout.h"
#include "studio/panels/EditablePOIItem.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GlobalContext.h"
#include "studio/shell/MainMenuActions.h"
#include "studio/core/Notification.h"
#include "studio/panels/ObjectPanels.h"
#include "studio/shell/SceneBackdrop.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/core/TypeTables.h"
#include "studio/windows/ViewStreetViewer.h"
#include "studio/shell/WindowMigrator.h"
#include "studio/commands/HistoryTable.h"
#include "studio/document/Project.h"

#include <imgui.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace Tulm::Studio::IntegrationUI {

namespace {

// One editor window. The callbacks registered in InitializeComponents keep pointers to the rows,
// so the table must live as long as the program.
struct WindowRow {
    const char* id;
    const char* title;
    const char* icon;
    // The default dock place: side, slot, window; side -1 floats.
    int side;
    // `slot` indexes the dock slots of the side, and `window` the windows inside that slot. Asset,
    // with 0 and 1, goes to the second window of the first slot at the bottom, next to Message
    // with 0 and 0.
    int slot;
    int window;
};

constexpr WindowRow kWindows[] = {
    {EditorWindowId::Hierarchy, "Hierarchy", Icons::HierarchyWindow, DockLayout::LEFT, 0, 0},
    {EditorWindowId::Table, "Table", Icons::TableWindow, DockLayout::LEFT, 0, 0},
    {EditorWindowId::Editable, "Editable", Icons::Edit, DockLayout::RIGHT, 0, 0},
    {EditorWindowId::History, "History", Icons::History, DockLayout::RIGHT, 0, 0},
    {EditorWindowId::Message, "Message", Icons::MessageWindow, DockLayout::DOWN, 0, 0},
    {EditorWindowId::Asset, "Asset", Icons::AssetWindow, DockLayout::DOWN, 0, 1},
    {EditorWindowId::StreetViewer, "Street Viewer", Icons::StreetView, -1, 0, 0},
};

const WindowRow* rowOf(const char* windowId) {
    for (const WindowRow& row : kWindows) {
        // Compared as text because the id may come from any caller. Elsewhere in the file a row's
        // id is compared by address, which works because the rows take their ids from the
        // EditorWindowId constants.
        if (std::string_view(row.id) == windowId) {
            return &row;
        }
    }
    return nullptr;
}

// Finds the dock window a row belongs to by default. It gives no value for a floating row, or when
// the current layout has fewer slots or windows than the row asks for.
std::optional<uint32_t> dockTarget(const WindowRow& row) {
    // Has to come first: cast to size_t, a side of -1 would index far past the end of dockSlots.
    if (row.side < 0) {
        return std::nullopt;
    }
    const auto& slots = GlobalContext::Instance()->dockSlots[static_cast<size_t>(row.side)];
    if (static_cast<size_t>(row.slot) >= slots.size()) {
        return std::nullopt;
    }
    const auto& windows = slots[static_cast<size_t>(row.slot)].windows;
    if (static_cast<size_t>(row.window) >= windows.size()) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(windows[static_cast<size_t>(row.window)]);
}

// The dock layer is the main window's: in a temporary window the windows float.
DockLayout* dockLayer() {
    return WindowMigrator::instance().isDrawingTemporaryWindow() ? nullptr
                                                                   : GlobalContext::Instance()->dockLayout.get();
}


// Tells the state of a project-bound window which project is current, in place of the view that is
// not registered. Other windows have no such state and are left alone.
void syncStandIn(const WindowRow& row) {
    Project* project = GlobalContext::Instance()->project;
    ProjectViewState* state = nullptr;
    if (row.id == EditorWindowId::Hierarchy) {
        state = &HierarchyViewState();
    } else if (row.id == EditorWindowId::Table) {
        state = &TableViewState();
    } else if (row.id == EditorWindowId::Asset) {
        state = &AssetViewState();
        // True only when the project has changed, so a folder the user has opened since then is
        // not reset in each frame. A project file "work/mall/plan" gives the folder "work/mall";
        // no project or no file path gives an empty one. The sync further down then finds nothing
        // new.
        if (state->sync(project)) {
            state->folder = project && !project->filePath.empty()
                                ? std::filesystem::path(project->filePath).parent_path().string()
                                : std::string();
            state->refresh = true;
        }
    }
    if (state) {
        state->sync(project);
    }
}

// What a window shows without a registered view: History gets its full table, and the three
// project-bound windows get a note while no project is open. In the remaining cases the window
// stays empty.
void standInView(const WindowRow& row) {
    Project* project = GlobalContext::Instance()->project;
    const bool projectBound =
        row.id == EditorWindowId::Hierarchy || row.id == EditorWindowId::Table || row.id == EditorWindowId::Asset;
    if (row.id == EditorWindowId::History) {
        HistoryTable table;
        table.render();
        return;
    }
    if (!project && projectBound) {
        // The translated text goes through "%s" so that a percent sign in it is not read as a
        // format.
        ImGui::TextDisabled("%s", TranslatedText("No project"));
    }
}

void renderWindow(const WindowRow& row) {
    const std::string label = EditorWindowLabel(row.id);
    const EditorWindowView* view = EditorWindowViewOf(row.id);
    if (row.id == EditorWindowId::StreetViewer) {
        // The viewer opens its window itself, and only while it has a street view to show.
        if (view) {
            (*view)(label.c_str());
        }
        return;
    }
    // Project-bound views take a new project even while their tab is hidden.
    const bool begun = BeginEditorWindow(label.c_str());
    if (!view) {
        syncStandIn(row);
    }
    if (begun) {
        if (view) {
            // Project-bound views still learn of a new project from the state they share.
            (*view)(label.c_str());
        } else {
            standInView(row);
        }
    }
    // Called even when the window is collapsed or its tab hidden, since ImGui requires an end for
    // each begin whatever begin returned.
    EndEditorWindow();
}

} // namespace

// Compares addresses, and a change to or from null counts too. Only the first caller after a
// change gets true; others that share the state can notice it by comparing `resets` with the
// number they last saw.
bool ProjectViewState::sync(Project* current) {
    if (current == project) {
        return false;
    }
    project = current;
    ++resets;
    return true;
}

// Like the two below it, one object made at the first call and shared by all callers, so a view
// and the code around it see the same project and resets.
ProjectViewState& HierarchyViewState() {
    static ProjectViewState state;
    return state;
}

ProjectViewState& TableViewState() {
    static ProjectViewState state;
    return state;
}

ProjectViewState& AssetViewState() {
    static ProjectViewState state;
    return state;
}

bool BeginEditorWindow(const char* label, bool* open, int flags) {
    DockLayout* layout = dockLayer();
    return layout ? layout->begin(label, open, flags) : ImGui::Begin(label, open, flags);
}

// Asks for the dock layer again instead of remembering it, so the migrator must not switch between
// the main and a temporary window between a begin and its end.
void EndEditorWindow() {
    DockLayout* layout = dockLayer();
    if (layout) {
        layout->end();
    } else {
        ImGui::End();
    }
}

// Builds icon, translated title, "###" and id. ImGui identifies a window by the part from ### on,
// so a change of language alters the visible title but not the window or its dock place. An
// unknown id gives a label with no visible text.
std::string EditorWindowLabel(const char* windowId) {
    const WindowRow* row = rowOf(windowId);
    if (!row) {
        return std::string("###") + (windowId ? windowId : "");
    }
    std::string label = row->icon;
    label += row->id == EditorWindowId::StreetViewer ? "   " : "  ";
    label += TranslatedText(row->title);
    label += "###";
    label += row->id;
    return label;
}

// Run once, before the first call of RenderEditorWindows. The migrator is initialized before it
// receives the windows.
void InitializeComponents() {
    RegisterAssetTypes();
    RegisterItemTypes();
    RegisterLayerTypes();
    RegisterAssetPanels();
    RegisterObjectPanels();
    RegisterPOIPanels();
    RegisterDataTables();
    ViewStreetViewer::install();
    GlobalContext* global = GlobalContext::Instance();
    if (global->context) {
        // A failing load leaves the icons as missing glyphs.
        FontRegistry::remixIconFont(*global->context);
    }
    if (ImGui::GetCurrentContext()) {
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    }
    Widgets::setText(0, Icons::Search);
    global->InstallBars();
    InstallMainMenuActions();

    WindowMigrator& migrator = WindowMigrator::instance();
    migrator.init(global->context);
    migrator.addHostScreen(global->uiScreen);
    migrator.setUIScale(global->uiScale);
    for (const WindowRow& row : kWindows) {
        // Points into the static table, not at the loop variable, so the callbacks can use it long
        // after the loop has ended.
        const WindowRow* at = &row;
        WindowMigrator::DockTargetCallback target;
        if (row.side >= 0) {
            // Evaluated when the migrator asks, so it sees the dock slots of that moment. Floating
            // rows leave the callback empty.
            target = [at] { return dockTarget(*at); };
        }
        WindowMigrator::OpenStateCallback openState;
        if (row.id == EditorWindowId::StreetViewer) {
            // The viewer's entry is ticked while it shows a shot; unticking closes it as its close button does.
            openState = [](bool* open) {
                ViewStreetViewer& viewer = ViewStreetViewer::instance();
                // A null pointer only asks for the state; otherwise the given value is stored
                // first, and the answer already reflects it.
                if (open) {
                    viewer.open = *open;
                }
                return viewer.shows();
            };
        }
        migrator.registerWindow([at](UI::ScreenUI*, int64_t) { renderWindow(*at); }, EditorWindowLabel(row.id),
                                std::move(target), std::move(openState));
    }
}

void RenderEditorWindows() {
    WindowMigrator::instance().render(GlobalContext::Instance()->uiScreen);
    ExpansionRegistry::instance().render();
    // Static because a drag of an asset lasts over many frames.
    static AssetDropState drop;
    SceneBackdrop::render(drop);
}

void RenderFrameOverlays() {
    ConfirmBoxManager::instance().renderAll();
    Notification::render();
}

void RenderFileDialogCover() {
    const NFD::FileBrowser& browser = NFD::FileBrowser::instance();
    // Covers both a dialog that has been asked for but not yet run and one that is showing, so the
    // picture is already dark when the dialog appears.
    if ((browser.kind != NFD::FileBrowser::NONE && browser.callback) || browser.isShowing()) {
        // The foreground list is drawn over all windows. The high byte, 0xC0, is the alpha: 192 of
        // 255, black at about 75 percent.
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, 0xC0000000u);
    }
}

void RunPendingFileDialog() {
    NFD::FileBrowser& browser = NFD::FileBrowser::instance();
    browser.run();
    const GlobalContext* global = GlobalContext::Instance();
    if (Tulm::WindowManager* manager = global->context ? global->context->getWindowManager() : nullptr) {
        // The dialog is modal: what the user does to the studio's windows meanwhile is dropped.
        manager->holdInput(browser.isShowing());
    }
}

} // namespace Tulm::Studio::IntegrationUI
