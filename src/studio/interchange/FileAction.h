#pragma once

#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;

// The editor's file commands, called by the menu bar, the shortcuts, the recent-projects menu and the server's
// project list. Dialogs are requests that the file-dialog runner shows in a later frame; their callbacks run the
// action. A failed open or save leaves the current project, its path, checksum and title and the recent list as
// they were. Main thread only.
class FileAction {
public:
    // A new project from the Indoor Template at the end of the frame.
    static void NewProject();
    // Asks for a project file and opens it.
    static void LoadProject();
    // Opens the file as the current project: false (with a FATAL line and an error toast) when it cannot be read
    // or does not hold a project.
    static bool OpenProject(const std::string& path);
    // Saves the current project, or asks for a path when it has none.
    static void SaveProject();
    // Asks for a path and saves there.
    static void SaveAsProject();
    // Asks the main window to end its run loop.
    static void Quit();
    // Asks for a project file and a merge mode, then merges its stages into the current project.
    static void ImportProject();
    // Asks for a GeoJSON file and reads it into the targets (stages and layers of the current project); nothing
    // without targets.
    static void ImportGeoJSON(const std::vector<Identifiable*>& targets);
    // Asks what to export, then where, and writes GeoJSON files.
    static void ExportGeoJSON();
};

// The Indoor Template as the current project, in the preference's locale.
Project* CreateDefaultProject();

} // namespace Tulm::Studio::IntegrationUI
