#pragma once

#include "studio/windows/EditorWindowViews.h"

#include <string>

namespace Tulm::Studio::IntegrationUI {

class Project;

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
// In place of the UI library's begin and end for an editor window the window registry draws: through the main
// window's dock layer (so that it docks, and takes the registry's placement), or plainly in a temporary window.
// `EndEditorWindow` must follow every `BeginEditorWindow`, whatever it returned.
bool BeginEditorWindow(const char* label, bool* open = nullptr, int flags = 0);
void EndEditorWindow();
// Once a UI frame after the bars: the windows, the expansions' windows, the type editors.
void RenderEditorWindows();
// Once a UI frame, also over the sign-in forms: the confirm boxes and toasts.
void RenderFrameOverlays();
// Once a UI frame, after everything else: while a file dialog is pending or open, a dimming cover over the whole
// display.
void RenderFileDialogCover();
// Shows the pending file dialog, or hands the open one's answer to its caller, outside the UI frame; while one is
// open the studio's windows take no input.
void RunPendingFileDialog();

} // namespace Tulm::Studio::IntegrationUI
