#pragma once

#include <string>

namespace Tulm::VisualFSM {

class SaveLoadEditor;

// The state-machine editor's File menu: New (after a question, only the preset is left), Open (a project file's
// machines, or a state-machine JSON file's), Import (machines ticked from such a file, added with fresh uuids),
// Export (a state-machine JSON file, written aside and renamed into place) and the no-document box. A file that
// does not read, or cannot be written, says so in a FATAL line and a toast and changes nothing. Main thread only.
struct FileAction {
    static void New(SaveLoadEditor& editor);
    static void Open(SaveLoadEditor& editor);
    static void Import(SaveLoadEditor& editor);
    static void Export(SaveLoadEditor& editor, int version);
    static void NewVLPROJ(SaveLoadEditor& editor);

    // What the dialogs' callbacks do with the chosen path; false when nothing changed.
    static bool openFile(SaveLoadEditor& editor, const std::string& path);
    static bool importFile(SaveLoadEditor& editor, const std::string& path);
    static bool exportFile(SaveLoadEditor& editor, const std::string& path, int version);
    // New, once confirmed: the machines go (they stay owned for as long as the project lives), the preset comes,
    // and the history goes with what it referred to.
    static void startOver(SaveLoadEditor& editor);
};

} // namespace Tulm::VisualFSM
