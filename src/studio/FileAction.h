#pragma once

#include <functional>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The project file actions behind MOD+N, MOD+O, MOD+S, MOD+SHIFT+S and MOD+Q. New, Open and Quit first ask whether
// to save a project changed since it was last saved or loaded. The project-file layer installs the operations.
// Main thread only.
namespace FileAction {
enum Answer : int { Save = 0, Discard = 1, Cancel = 2 };

struct Operations {
    std::function<void()> create;                 // queues a new empty project
    std::function<void(const std::string&)> load; // loads the chosen file
    std::function<bool(const std::string&)> save; // "" saves under the project's own path
    // Asks "Save", "Discard" or "Cancel"; the answer goes to the callback. Unset answers Cancel: nothing is lost.
    std::function<void(std::function<void(Answer)>)> askUnsaved;
};
Operations& operations();

// Whether the current project changed since `MarkSaved`.
bool HasUnsavedWork();
void MarkSaved();
// Runs `proceed` at once without unsaved work; otherwise after the user saved (successfully) or discarded.
void AskUnsavedThen(const std::function<void()>& proceed);

void NewProject();
void LoadProject();
bool SaveProject();
void SaveAsProject();
void Quit();
} // namespace FileAction

} // namespace Tulm::Studio::IntegrationUI
