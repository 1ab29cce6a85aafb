#pragma once

#include <string>

namespace Tulm::Studio::IntegrationUI {

class Project;

// Writes a project as its `.vlproj` file. The new text goes to a file beside the path, is flushed and then renamed
// over it, so a failed write leaves the previous file as it was; only a write that succeeded changes the
// project's path, checksum, the recent list or the window title. Main thread only.
class Saver {
public:
    // Saves under the project's path: false when it has none (nothing else happens) or when the file cannot be
    // written (a FATAL line and an error toast name the path).
    static bool Save(Project* project);
    // Saves under the path with its extension made ".vlproj"; false for a folder (silently), a failed write, or
    // an existing file that only the new extension names (the dialog asked about another), which leave the
    // project's path and the recent list as they were.
    static bool SaveAs(Project* project, const std::string& path);
};

} // namespace Tulm::Studio::IntegrationUI
