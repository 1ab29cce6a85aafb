#pragma once

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class Project;

// The editor's seven tool windows with their stable ids; the part of a window label after "###".
namespace EditorWindowId {
inline constexpr const char* Hierarchy = "window.stage";
inline constexpr const char* Table = "window.table";
inline constexpr const char* Editable = "window.editable";
inline constexpr const char* History = "window.history";
inline constexpr const char* Message = "window.message";
inline constexpr const char* Asset = "window.asset";
inline constexpr const char* StreetViewer = "window.viewer.street";
} // namespace EditorWindowId

// A window's content: the view the editor part that owns it installs. Views of windows without one draw a small
// stand-in; the street viewer's view opens its window itself, under `label`, only while it has something to
// show.
using EditorWindowView = std::function<void(const char* label)>;
void SetEditorWindowView(const char* windowId, EditorWindowView view);

// What the project-bound stand-in views hold: the project they show and how often they were reset for a new one.
struct ProjectViewState {
    Project* project = nullptr;
    int resets = 0;
    std::string folder;
    bool refresh = false;
    // Takes the current project when it changed; true then.
    bool sync(Project* current);
};
ProjectViewState& HierarchyViewState();
ProjectViewState& TableViewState();
ProjectViewState& AssetViewState();

// The start-up step: the type tables, the icon font, the bars, the window registry and the seven windows.
void InitializeComponents();
// The label of a window: its icon, two blanks (three for the street viewer), its title in the current language,
// "###" and its id.
std::string EditorWindowLabel(const char* windowId);
// Once a UI frame after the bars: the windows, the expansions' windows, the type editors.
void RenderEditorWindows();
// Once a UI frame, also over the sign-in forms: the confirm boxes and toasts, and while a file dialog is pending
// a dimming cover over the whole display.
void RenderFrameOverlays();
// Runs the pending file dialog, outside the UI frame.
void RunPendingFileDialog();

} // namespace Tulm::Studio::IntegrationUI
